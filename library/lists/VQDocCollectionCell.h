#pragma once
// The one cell of every library list: a document (thumbnail, name, page
// count, date line, star) or a folder (picture, name, contents), as a card in
// the grid form or a row in the list form, with a select button that reports
// to the screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/Date.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

class VqDoc;
class VqFolder;
class VQDocCollectionCell;

class VQDocCollectionCellDelegate {
public:
    virtual ~VQDocCollectionCellDelegate() = default;
    // kind 0: a document, 1: a folder.
    virtual void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                                       VQDocCollectionCell& cell) = 0;
};

class VQDocCollectionCell : public uikit::CollectionViewCell {
public:
    // The nib names of the two forms.
    static constexpr const char* kGrids = "VQDocCollectionCell_grids";
    static constexpr const char* kList = "VQDocCollectionCell_list";
    explicit VQDocCollectionCell(bool listForm);
    std::string className() const override { return "VQDocCollectionCell"; }
    // Registers the two forms as layouts, and each (with the "_star" ids) on a collection view.
    static void registerLayouts();
    static void registerOn(uikit::CollectionView& view);

    bool isSelect() const { return isSelect_; }
    void setIsSelect(bool on);
    // The list form; while unset it answers whether the cell is as wide as the screen.
    bool isList();
    void setIsList(bool on) { isList_ = on; }
    bool docIsSelected() const { return docIsSelected_; }
    void setDocIsSelected(bool on);

    const std::shared_ptr<VqDoc>& vqDoc() const { return vqDoc_; }
    void setVqDoc(const std::shared_ptr<VqDoc>& doc);
    const std::shared_ptr<VqFolder>& vqFolder() const { return vqFolder_; }
    void setVqFolder(const std::shared_ptr<VqFolder>& folder);
    const std::vector<std::shared_ptr<VqDoc>>& starDocArray() const { return starDocArray_; }
    void setStarDocArray(const std::vector<std::shared_ptr<VqDoc>>& docs);

    std::weak_ptr<VQDocCollectionCellDelegate> delegate;
    std::weak_ptr<uikit::ViewController> baseVC;

    void SelectAction();

    // Views of the nib.
    uikit::ViewPtr shadowView, bgView, segView;
    std::shared_ptr<uikit::ImageView> docImage, bgImageView, starIcon;
    std::shared_ptr<uikit::Label> NameLbl, DateLbl, folderDetailsLbl;
    std::shared_ptr<uikit::Button> docCount, SelectBtn;
    double SelectBtnWidth = 26;

    // The date line of a document: "Created today 09:05", "Modified yesterday 18:40",
    // "Modified Mar 02 10:00", "Modified 2022/11/30 08:15" (12-hour on a 12-hour device).
    // `beforeTime` goes between the day and the time.
    static std::string dateLine(const std::optional<foundation::Date>& create,
                                const std::optional<foundation::Date>& modify, const std::string& beforeTime = " ");
    // What a grid card adds below its thumbnail for a date line on two lines.
    static constexpr double kGridFootExtra = 14;
    // The size of a grid card `width` wide whose thumbnail area is `thumbRatio`
    // of its width high: every grid of document cards, on each device, leaves
    // the card's foot room for a date line on two lines.
    static uikit::Size gridItemSize(double width, double thumbRatio) {
        return {width, width * thumbRatio + kGridFootExtra};
    }
    // The contents text of a folder: "2 Folders & 1 Doc", "0 item" / "空" when empty.
    static std::string folderDetails(size_t subFolders, size_t docs);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    bool gridForm() const { return !listForm_; }
    bool inSelectionScreen() const;
    void applyCardLook();
    // Rounds the thumbnail's chosen corners; remembered so the mask follows
    // the thumbnail's frame (a cell filled before its first layout has none).
    void roundImageCorners(double radius, unsigned corners);
    std::optional<std::pair<double, unsigned>> imageCorners_;
    bool listForm_;
    std::string dateText_, dateTextTwoLines_;
    bool isSelect_ = false, isList_ = false, docIsSelected_ = false;
    std::shared_ptr<VqDoc> vqDoc_;
    std::shared_ptr<VqFolder> vqFolder_;
    std::vector<std::shared_ptr<VqDoc>> starDocArray_;
    uikit::ViewPtr line_;
};
