#pragma once
// Empty states: every table and collection view shows an image with a line of
// text under it whenever it is reloaded with no rows or items, and drops it
// when a reload finds content. A screen only chooses the text, image and
// text colour of its lists; a list with no text gets the default look
// ("No more data." under the bundle's placeholder image).
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

// The empty-state view: an aspect-fit image and a centred label under it.
class DefaultView : public uikit::View {
public:
    // The default look, laid out by frames from the bounds.
    explicit DefaultView(const uikit::Rect& frame);
    // The chosen look, laid out by constraints.
    DefaultView(const uikit::Rect& frame, const std::string& text, uikit::ImagePtr image,
                std::optional<uikit::Color> color);
    std::string className() const override { return "DefaultView"; }

    std::shared_ptr<uikit::ImageView> imageView;
    std::shared_ptr<uikit::Label> titleLabel;
};

class PlaceHolderView {
public:
    // Routes every reload of every table and collection view through the
    // counting reload. Called once at launch; a second call changes nothing.
    static void install();

    // The three per-list values (nothing until a screen sets them).
    static void setDefaultNoDataText(uikit::View& list, std::optional<std::string> text);
    static void setDefaultNoDataImage(uikit::View& list, uikit::ImagePtr image);
    static void setDefaultNoDataColor(uikit::View& list, std::optional<uikit::Color> color);
    static std::optional<std::string> defaultNoDataText(const uikit::View& list);
    static uikit::ImagePtr defaultNoDataImage(const uikit::View& list);
    static std::optional<uikit::Color> defaultNoDataColor(const uikit::View& list);

    // The counting step of the reload: with no rows (items) the list gets a
    // new empty-state view, else a plain background.
    static void yh_reloadData(uikit::TableView& table);
    static void yh_reloadData(uikit::CollectionView& collection);
    // A new empty-state view of the list's bounds, installed as its background view.
    static std::shared_ptr<DefaultView> yh_PlaceHolderView(uikit::TableView& table);
    static std::shared_ptr<DefaultView> yh_PlaceHolderView(uikit::CollectionView& collection);

    // The empty-state view now on the list, if any.
    static std::shared_ptr<DefaultView> currentPlaceHolder(const uikit::View& list);

    static constexpr const char* kDefaultText = "No more data.";
    static constexpr const char* kDefaultImage = "NoDataPlaceholder.bundle/无数据";
};
