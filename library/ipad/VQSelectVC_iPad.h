#pragma once
// The iPad selection mode, inside the pop-over container. Document mode
// (no vqDoc): the documents and folders of the Recents list ("recents"), an
// All Scans level ("scans") or a folder in the search panel ("search"), with
// share, mail to oneself, copy, move, delete and save to Photos. Page mode
// (vqDoc set): the pages of one document in four columns of page cells, with
// share, text recognition, save to Photos, move, copy and delete. The
// selection survives reloads; six tools below the list act on it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQListViews.h"
#include "library/model/VQPublicLists.h"
#include "platform/uikit/PopupPresenter.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"

class VqDoc;
class VqFile;
class VqFolder;

class VQSelectVC_iPad : public BaseViewController,
                        public uikit::CollectionViewDataSource,
                        public uikit::CollectionViewDelegate,
                        public VQDocCollectionCellDelegate {
public:
    VQSelectVC_iPad();
    std::string className() const override { return "VQSelectVC_iPad"; }

    std::shared_ptr<VqDoc> vqDoc;
    std::shared_ptr<VqFolder> vqFolder;
    std::string whereFrom;
    bool isGrid = false;
    VQListItems dataArray;
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems selectArray;
    std::optional<uikit::IndexPath> selectIndexPath;
    VQListItems canSelectArray;
    std::vector<std::shared_ptr<VqDoc>> starredArray;

    std::shared_ptr<MMJCollectionView> collectionView;
    std::shared_ptr<uikit::Label> titleLbl, selectCountLbl;
    std::shared_ptr<uikit::View> titleView;
    std::shared_ptr<uikit::Button> btnFirst, btnSecond, btnThird, btnFourth, btnFifth, btnSixth, selectAllBtn;
    std::shared_ptr<uikit::PopupPresenter> deletePopup;

    bool pageMode() const { return vqDoc != nullptr; }
    std::vector<std::shared_ptr<uikit::Button>> tools() const {
        return {btnFirst, btnSecond, btnThird, btnFourth, btnFifth, btnSixth};
    }
    std::string countTitle() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void cancelAction();
    void SelectAllAction();
    void toolsAction(const std::shared_ptr<uikit::Button>& sender);
    void changeBtnState();
    void reloadData();
    // A tap on a page (page mode) or an item (document mode).
    void toggle(const VQListItem& item);
    void deleteConfirmed();
    // The lists, the panes and the screen once the selection is deleted.
    void afterDelete();
    void saveToPhotos();

    int numberOfSections(uikit::CollectionView&) override;
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int section) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                               VQDocCollectionCell& cell) override;

private:
    VQListItem itemAt(const uikit::IndexPath& ip) const;
    std::vector<std::shared_ptr<VqFile>> pages() const;
    bool selected(const VQListItem& item) const;
    bool headersShown() const;
    void refreshCount();
    void scrollToOpeningItem();
    bool laidOut_ = false;
};

// Registers "VQSelectVC_iPad" (vqDoc, vqFolder, isGrid, dataArray,
// selectIndexPath, titleArray, dataDic, whereFrom, selectArray).
void installSelectScreen_iPad();
