#pragma once
// The iPad library pane in the shell's left column: the Recents list (left
// content type 0) or one level of All Scans (type 1), with folder panes of
// the same class pushed on the All Scans stack. A tap on a document records
// it in the registry and posts "leftContentSelectDoc_iPad" for the document
// pane on the right. The pane keeps the selection highlight, restores the
// kept top-level scroll offset, shows the alphabet strip in name order with
// section titles, carries the iCloud reminder in Recents, and offers its
// commands: the More pop-over (layout, sort, select, rename, delete), new
// folder, add page, search and the cells' select buttons.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/lists/VQCollectionViewIndex.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQListViews.h"
#include "library/model/VQPublicLists.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/SearchBar.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFolder;
class VQPopContentVC_iPad;

class VQLeftContentVC_iPad : public BaseViewController,
                             public VQLeftContentPane,
                             public uikit::CollectionViewDataSource,
                             public uikit::CollectionViewDelegate,
                             public VQDocCollectionCellDelegate,
                             public VQCollectionViewIndexDelegate,
                             public iCloudCellDelegate,
                             public uikit::SearchBarDelegate {
public:
    // nib "VQLeftContentVC_iPad" for the two top-level panes,
    // "VQLeftFolderVC_iPad" for a folder pane.
    explicit VQLeftContentVC_iPad(const std::string& nib = "VQLeftContentVC_iPad");
    std::string className() const override { return "VQLeftContentVC_iPad"; }
    std::uint64_t paneLeftContentType() const override { return leftContentType; }

    std::uint64_t leftContentType = 0;
    std::shared_ptr<VqFolder> vqFolder;
    bool isStar = false;
    // Recents; null until the pane first shows Recents.
    std::unique_ptr<std::vector<std::shared_ptr<VqDoc>>> DocArray;
    // All Scans; built the first time the pane shows All Scans.
    bool hasAllScans = false;
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems allscansArray;
    std::string footStr;
    std::vector<std::shared_ptr<VqDoc>> starredArray;
    std::weak_ptr<VQDocCollectionCell> recentsSelectedCell, allScansSelectedCell;
    double preWidth = 0;

    // Views of the nib.
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::SearchBar> searchBar;
    std::shared_ptr<uikit::Button> addFolderBtn, backBtn, addPageBtn, moreBtn;
    // The More pop-over's contents.
    uikit::ViewPtr recentMoreView, allScanMoreView, detailsView;
    std::shared_ptr<uikit::Button> recentGridBtn, recentSelectBtn, allScanGridBtn, allScanSortBtn, allScanSelectBtn;
    std::shared_ptr<uikit::Button> detailsRenameBtn, detailsLayoutBtn, detailsSortBtn, detailsSelectBtn, detailsDeleteBtn;
    std::shared_ptr<uikit::Constraint> detailsRenameHeight, detailsDeleteHeight;
    // Commands' state.
    std::shared_ptr<BaseViewController> popVC;
    uikit::ViewControllerPtr layoutVC;
    uikit::AlertActionPtr newfolderAction;

    const std::shared_ptr<MMJCollectionView>& collectionView();
    const std::shared_ptr<VQCollectionViewIndex>& collectionViewIndex();
    bool isTopLevel() const { return !vqFolder; }
    bool showsReminder() const;
    bool newFolderButtonAllowed() const { return newFolderAllowed_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void ChangeMainController();
    void LayoutHadChanged(bool fromNotification);
    void reloadDocs();
    void reloadFolders();
    void DocHadChange();
    // The cards shown lit for the document the registry selects now and dark
    // for every other (a document chosen elsewhere, as by a save, shows at
    // once, without a reload of the list).
    void showSelection();
    void backBtnAction();
    // The pane's title for a folder pane (the Starred folder's own text).
    void setFolderTitle();

    // Commands.
    void moreAction();
    // The pop-over's rows share one layout: icon, spacing and alignment.
    static void alignMenuRow(uikit::Button& row);
    void moreViewBtnAction(const std::shared_ptr<uikit::Button>& sender);
    void renameFolder(const std::string& typed);
    void deleteFolder();
    void newFolderBtnAction();
    void createFolder(const std::string& typed);
    void addPageBtnAction();
    // Presents the selection container (content type 2).
    std::shared_ptr<VQPopContentVC_iPad> presentSelection(const VQListItems& selected,
                                                          std::optional<uikit::IndexPath> indexPath);

    // Collection view.
    int numberOfSections(uikit::CollectionView&) override;
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    void willDisplayCell(uikit::CollectionView&, uikit::CollectionViewCell&, const uikit::IndexPath&) override;
    uikit::Size sizeForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int section) override;
    uikit::Size referenceSizeForFooter(uikit::CollectionView&, int section) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView&) override;

    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                               VQDocCollectionCell& cell) override;
    void collectionViewIndexDidSelect(VQCollectionViewIndex& index, long row, const std::string& title) override;
    void iCloudCellBtnAction(uikit::Button* button, uikit::Switch* switchBtn) override;
    void searchBarTextDidBeginEditing(uikit::SearchBar& bar) override;

    // The item size the layout gives a list of width w (in landscape two grid columns).
    static uikit::Size gridItemSize(double w, bool landscape);

private:
    const VQListItems& itemsOf(int section) const;
    std::shared_ptr<VqDoc> recentDocAt(int item) const;
    bool listForm() const;
    void restoreOffset();
    void updateIndexStrip();
    void updateNewFolderButton();
    void showNameAlert(const std::string& title, const std::string& text, bool rename);
    std::shared_ptr<MMJCollectionView> collectionView_;
    std::shared_ptr<VQCollectionViewIndex> index_;
    bool newFolderAllowed_ = true;
};

// Registers "VQLeftContentVC_iPad" (argument leftContentType).
void installLeftContentScreens();
