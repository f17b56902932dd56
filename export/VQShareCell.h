#pragma once
// The share sheet's cells: an item tile (a document, folder or page with its
// tick) and a page-size chip. Both come from their layouts ("VQShareCell",
// "VQSharePageCell", "VQPageStyleCell") with their outlets bound by name.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

class VQShareCell : public uikit::CollectionViewCell {
public:
    std::string className() const override { return "VQShareCell"; }
    std::shared_ptr<uikit::ImageView> imageView, selectImageView, bgImageView, starImageView;
    std::shared_ptr<uikit::Label> nameLbl;
    // Fills the tile from a document, folder or page.
    void setObject(const std::shared_ptr<coredata::ManagedObject>& item);
    void setTicked(bool ticked);
    bool ticked() const { return ticked_; }

    // A tile made from its layout, or null when the layout is missing.
    static std::shared_ptr<VQShareCell> make(const std::string& layout);

private:
    bool ticked_ = false;
};

class VQPageStyleCell : public uikit::CollectionViewCell {
public:
    std::string className() const override { return "VQPageStyleCell"; }
    std::shared_ptr<uikit::View> bgView;
    std::shared_ptr<uikit::Label> nameLbl, sizeLbl;
    // Name and size text of the page size at this index (0 A3 ... 5 BC).
    void setPageStyle(std::uint64_t index);
    // Selected: main colour, white texts, no border; plain: clear, black texts, grey border.
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    // Name and measures side by side when every size's pair fits a chip this
    // wide, else (on every chip alike) the name over the measures.
    void layoutSubviews() override;
    // The height a chip this wide needs for its lines, in the app's
    // language, to sit inside its border with a margin; at least `least`.
    static double heightFor(double width, double least);

    static std::shared_ptr<VQPageStyleCell> make();

private:
    bool chosen_ = false;
    std::optional<std::pair<uikit::Font, uikit::Font>> sideBySideFonts_;  // the layout's, name and measures
};

// Lets the layouts name the two cell classes.
void registerShareCellClasses();
