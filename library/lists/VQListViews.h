#pragma once
// The small views the library lists share: the collection view with its own
// placeholder, the large-title header with a search bar, the count footer,
// the Recent header and the iCloud reminder cell.
#include <memory>
#include <string>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/SearchBar.h"

// A collection view whose own placeholder view shows while no section has an item.
class MMJCollectionView : public uikit::CollectionView {
public:
    MMJCollectionView(const uikit::Rect& frame, uikit::CollectionViewFlowLayout layout = {});
    std::string className() const override { return "MMJCollectionView"; }
    uikit::ViewPtr placeHolderView;
    void reloadData() override;
    void mjreloadData() { reloadData(); }
    void layoutSubviews() override;

    // The height of the count footer under the last section (a
    // VQSectionFooterView) from its layout's `base`: grown where the raised
    // button of the tab bar stands over the list's bottom, so that its line
    // clears the button at the end of the scroll and, at rest (the list at
    // its top), lies above the button or out of sight below the list.
    double countFooterHeight(double base) {
        countBase_ = base;
        return base + footerAbove_ + footerBelow_;
    }

private:
    // The part of the list's height, up from the bottom it shows above its
    // tab bar, that the bar's raised button covers; and that bottom, in the
    // list's frame.
    struct Cover {
        double height, visibleBottom;
    };
    Cover raisedCover() const;
    // Works out the growth of the count footer from the laid-out list;
    // whether it changed (the list then lays out again).
    bool fitCountFooter();
    void placeCountLine();
    double countBase_ = 0, footerAbove_ = 0, footerBelow_ = 0;
};

// The first section's large title and search field, and every section's title line.
class VQFolderHeaderView : public uikit::CollectionReusableView {
public:
    VQFolderHeaderView();
    std::string className() const override { return "VQFolderHeaderView"; }
    static constexpr const char* kReuseIdentifier = "CollectionHeaderView";
    std::shared_ptr<uikit::Label> titleLbl, sectionTitleLbl;
    std::shared_ptr<uikit::SearchBar> searchBar;
    uikit::ViewPtr topView, bottomView, segView;
    double topViewHeight = 96, bottomViewHeight = 0, segViewHeight = 0, sectionTitleLblLeft = 16, searchBarHeight = 44;
    void layoutSubviews() override;
    // Whether the large title has scrolled wholly under `bar` (or out of
    // the window): the bar shows the small title from then on, never while
    // a piece of the large one still shows below it.
    bool titleUnder(const uikit::View& bar) const;
};

// The count line "- 3 Docs -" under the last section.
class VQSectionFooterView : public uikit::CollectionReusableView {
public:
    VQSectionFooterView();
    std::string className() const override { return "VQSectionFooterView"; }
    std::shared_ptr<uikit::Label> countLbl;
    static constexpr double kCountTop = 16, kCountHeight = 20;
    // Where the line starts: kCountTop, lower where the list pushes it out
    // of the way of what stands over its bottom.
    double countTop = kCountTop;
    void layoutSubviews() override;
};

// The Recent list's header: the large title and the search field (and a
// section title for the search screen's form).
class VQSectionHeaderView : public uikit::CollectionReusableView {
public:
    VQSectionHeaderView();
    std::string className() const override { return "VQSectionHeaderView"; }
    std::shared_ptr<uikit::Label> titleLbl, sectionTitleLbl;
    std::shared_ptr<uikit::SearchBar> searchBar;
    void layoutSubviews() override;
};

class VQiCloudCell;
class iCloudCellDelegate {
public:
    virtual ~iCloudCellDelegate() = default;
    // (the close button, nil) or (nil, the switch).
    virtual void iCloudCellBtnAction(uikit::Button* button, uikit::Switch* switchBtn) = 0;
};

// The reminder card above the Recent list: turn on iCloud sync, or close it.
class VQiCloudCell : public uikit::CollectionViewCell {
public:
    VQiCloudCell();
    std::string className() const override { return "VQiCloudCell"; }
    std::weak_ptr<iCloudCellDelegate> delegate;
    std::shared_ptr<uikit::Button> closeBtn;
    std::shared_ptr<uikit::Switch> switchBtn;
    double leftCon = 8, rightCon = 24, topCon = 8, bottomCon = 0;
    uikit::ViewPtr bgView;
    std::shared_ptr<uikit::Label> titleLbl, desLbl;
    void closeBtnAction();
    void switchBtnAction();
    void layoutSubviews() override;
};
