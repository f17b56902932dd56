#pragma once
// The folder pane of the iPad search pop-over: one folder's subfolders and
// documents in sections, as a grid or a list, with the folder's name and a
// rename button in the bar's title, and buttons for a small More pop-over
// (grid/list, the sort sheet, delete the folder), selection, a new subfolder
// (within the depth limit, decided once) and scanning into the folder. It
// lives on the search's own stack: documents open the iPad document pane
// there and subfolders another folder pane. It follows the search's layout
// and sort settings, never those of All Scans.
#include <memory>
#include <string>
#include <vector>

#include "library/lists/VQCollectionViewIndex.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQListViews.h"
#include "library/model/VQPublicLists.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/PopupPresenter.h"
#include "shell/ui/BaseViewController.h"

class VqFolder;

class VQFolderDetails_iPad : public BaseViewController,
                             public uikit::CollectionViewDataSource,
                             public uikit::CollectionViewDelegate,
                             public VQDocCollectionCellDelegate,
                             public VQCollectionViewIndexDelegate {
public:
    VQFolderDetails_iPad();
    std::string className() const override { return "VQFolderDetails_iPad"; }

    std::shared_ptr<VqFolder> vqFolder;  // never null once shown
    // The last rebuild.
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems allscansArray;
    std::string footStr;

    std::shared_ptr<BaseViewController> popVC;
    uikit::ViewControllerPtr layoutVC;
    uikit::AlertActionPtr newfolderAction;
    std::shared_ptr<uikit::PopupPresenter> deletePopup;

    // Views of the layout.
    uikit::ViewPtr titleView, moreView;
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::Button> renameBtn, moreBtn, selectBtn, addFolderBtn, addPageBtn;
    std::shared_ptr<uikit::Button> layoutBtn, sortBtn, deleteBtn;

    const std::shared_ptr<MMJCollectionView>& collectionView();
    const std::shared_ptr<VQCollectionViewIndex>& collectionViewIndex();
    // Whether the index strip is on screen.
    bool showsIndex() const;
    bool isGrid() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void reloadDatas();
    void SortHadChange();
    void applyLayout();

    void renameBtnAction();
    void moreBtnAction();
    void moreViewAction(const std::shared_ptr<uikit::Button>& sender);
    void selectBtnAction();
    void addFolderBtnAction();
    void addPageBtnAction();
    // What the name alerts do once confirmed.
    void renameConfirmed(const std::string& typed);
    void createFolder(const std::string& typed);

    int numberOfSections(uikit::CollectionView&) override;
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int section) override;
    uikit::Size referenceSizeForFooter(uikit::CollectionView&, int section) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                               VQDocCollectionCell& cell) override;
    void collectionViewIndexDidSelect(VQCollectionViewIndex& index, long row, const std::string& title) override;

    // The grid item of a list W wide: three to a row at 132:171.
    static uikit::Size gridItemSize(double W);

private:
    const VQListItems& itemsOf(int section) const;
    void updateIndexStrip();
    void pushSelection(const VQListItems& selected, std::optional<uikit::IndexPath> indexPath);
    std::shared_ptr<MMJCollectionView> collectionView_;
    std::shared_ptr<VQCollectionViewIndex> index_;
};

// Registers "VQFolderDetails_iPad" (argument vqFolder).
void installFolderDetailsScreen_iPad();
