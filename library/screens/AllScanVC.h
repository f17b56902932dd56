#pragma once
// All Scans, the second tab: the top level of the library (the Starred
// folder, the top-level folders and documents) as a grid or a list, sorted
// and sectioned as the sort sheet says, with the large title and search
// field, the alphabet strip in name order and the count line.
#include <memory>
#include <string>
#include <vector>

#include "library/lists/VQCollectionViewIndex.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQListViews.h"
#include "library/model/VQPublicLists.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/SearchBar.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;

class AllScanVC : public BaseViewController,
                  public uikit::CollectionViewDataSource,
                  public uikit::CollectionViewDelegate,
                  public VQDocCollectionCellDelegate,
                  public VQCollectionViewIndexDelegate,
                  public uikit::SearchBarDelegate {
public:
    std::string className() const override { return "AllScanVC"; }

    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems dataArray;
    std::string footstr;
    std::vector<std::shared_ptr<VqDoc>> starredArray;
    std::weak_ptr<VQDocCollectionCell> selectCell;
    uikit::AlertActionPtr newfolderAction;

    const std::shared_ptr<MMJCollectionView>& collectionView();
    const std::shared_ptr<VQCollectionViewIndex>& collectionViewIndex();
    const std::shared_ptr<uikit::Button>& settingButton() const { return setting_; }
    const std::shared_ptr<uikit::Button>& moreButton() const { return more_; }
    const std::shared_ptr<uikit::Button>& addFolderButton() const { return addFolder_; }

    void viewDidLoad() override;
    void reloadData();
    void MoreAction();
    void changeGrid();
    void changeSort();
    void newFolder();
    void goSetting();
    void selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen);
    // The form of the list and the title state, for tests.
    bool isList() const;
    static constexpr double kTitleThreshold = 34;

    // Collection view.
    int numberOfSections(uikit::CollectionView&) override;
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int section) override;
    uikit::Size referenceSizeForFooter(uikit::CollectionView&, int section) override;
    void scrollViewDidScroll(uikit::ScrollView&) override;

    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                               VQDocCollectionCell& cell) override;
    void collectionViewIndexDidSelect(VQCollectionViewIndex& index, long row, const std::string& title) override;
    void searchBarTextDidBeginEditing(uikit::SearchBar& bar) override;

private:
    void applyGeometry();
    const VQListItems& itemsOf(int section) const;
    std::shared_ptr<uikit::Button> barButton(const std::string& image, std::function<void()> action);
    void createFolder(const std::string& typed);
    std::shared_ptr<MMJCollectionView> collectionView_;
    std::shared_ptr<VQCollectionViewIndex> index_;
    std::shared_ptr<uikit::Button> setting_, more_, addFolder_;
};
