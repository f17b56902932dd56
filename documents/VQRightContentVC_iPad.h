#pragma once
// The iPad document panes: the right pane of the shell (one instance, kept
// by the registry), which follows the selection in the left pane and the
// change events, and the second pane pushed by the folder pane and search,
// which shows the document it was given and only refreshes it. Both show the
// pages as a grid or a single column, with a tool bar of six buttons.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/VQDocDetailsVC.h"
#include "documents/VQDocMoreVC.h"
#include "documents/VQPageTools.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFile;

class VQRightContentVC_iPad : public BaseViewController,
                              public uikit::CollectionViewDataSource,
                              public uikit::CollectionViewDelegate,
                              public DocMoreDelegate,
                              public VQDocDetailsHost {
public:
    enum Tool { AddPage = 100, Share = 101, Star = 102, Move = 103, Copy = 104, More = 105 };
    static constexpr double kToolBarHeight = 64;

    VQRightContentVC_iPad();
    ~VQRightContentVC_iPad() override;
    std::string className() const override { return "VQRightContentVC_iPad"; }
    // The second pane (VQDocDetails_iPad) differs in the rules noted below.
    virtual bool isSecondPane() const { return false; }
    std::string showTypeKey() const { return isSecondPane() ? "SearchDocDetailsShowType" : "DocdetailsShowType"; }

    std::shared_ptr<VqDoc> vqDoc;
    VQPageTools::Pages files;
    std::shared_ptr<uikit::CollectionView> collectionView;
    std::shared_ptr<uikit::View> topTitleView, toolView;
    std::shared_ptr<uikit::Label> titleLbl, sizeLbl, pageLbl;
    std::shared_ptr<uikit::Button> renameBtn, addPageBtn, shareBtn, StarBtn, fileMoveBtn, fileCopyBtn, moreBtn;
    uikit::Size bigSize, smallSize;
    double preWidth = 0;
    double toolBarHeight = 0;
    int gridReloads = 0;
    std::weak_ptr<VQDocDetailsCell> pressCell;  // the cell last long-pressed
    VQDocTools::RenameDialog renameDialog;
    std::shared_ptr<VQFileMoveView> deleteCard;  // the last delete confirmation shown

    // Item sizes for a pane of width W: the single column and the grid.
    struct Sizes {
        uikit::Size big, small;
        int columns = 2;
    };
    static Sizes itemSizes(double W, bool landscape, bool narrowerThanShortSide);
    // The More rows (title keys and icons) for a page count.
    static std::pair<std::vector<std::string>, std::vector<std::string>> moreRows(std::size_t pageCount);
    // Whether the right pane takes a selected document (left pane type, open folder).
    static bool takesSelection(const std::shared_ptr<VqDoc>& doc);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;

    bool isGrid() const override;
    uikit::ViewController& hostScreen() override { return *this; }
    std::shared_ptr<uikit::CollectionView> hostCollectionView() const override { return collectionView; }
    bool onIPad() const override { return true; }
    void setShownPages(const std::vector<std::shared_ptr<VqFile>>& pages) override;
    bool insideContainer() const;
    void ReloadDataByDoc(const std::shared_ptr<VqDoc>& doc);
    void receivedSelectDoc(const foundation::Value& object);
    void ReloadDocDetails(const foundation::Value& object);
    void SetNilDoc(const foundation::Value& object);
    void ChangeLayout();
    void ChangeView();
    void toolAction(int tag);
    void SelectAction();
    void openPage(std::int64_t index);
    void renameBtnAction();
    void DocDetailsCelllongPress(const std::shared_ptr<VQDocDetailsCell>& cell);
    // The navigation bar: white while a document is shown, the table colour while empty.
    void setNavigationBarColor(const uikit::Color& color);

    int numberOfItems(uikit::CollectionView&, int) override { return int(files.size()); }
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    void willDisplayCell(uikit::CollectionView&, uikit::CollectionViewCell& cell, const uikit::IndexPath& ip) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    void scrollViewDidScroll(uikit::ScrollView&) override;
    void scrollViewWillBeginDragging(uikit::ScrollView&) override;
    void scrollViewDidEndDragging(uikit::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView&) override;
    // The 1-based page under the middle of the list form.
    long pageUnderMiddle(const uikit::ScrollView& sv) const;

    void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                     std::uint64_t docMoreType, VQDocMoreVC& vc) override;

protected:
    std::shared_ptr<VQRightContentVC_iPad> me();
    void showDoc(const std::shared_ptr<VqDoc>& doc);
    void emptyPane();
    void updateStar();
    void layoutViews();
    // How far the navigation bar reaches into the pane's view from its top.
    double barOverlap();
    void computeSizes();
    void openFollowUp(const uikit::ViewControllerPtr& vc, int contentType, const VQScreenMakers::Args& args);
    uikit::Color navBarColor_ = uikit::Color::white();
};

// The second pane, pushed with a document by the folder pane and search.
class VQDocDetails_iPad : public VQRightContentVC_iPad {
public:
    std::string className() const override { return "VQDocDetails_iPad"; }
    bool isSecondPane() const override { return true; }
};
