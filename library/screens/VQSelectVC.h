#pragma once
// Selection mode of the iPhone library lists: the same items in the same
// form and sections as the list below, a selection mark on every cell, the
// count, select-all, and a floating tool bar: share, mail to oneself,
// delete, and More (save to Photos, copy, move). Copy and move go to the
// folder picker; share and mail to the share sheet; every screen gets its
// own copy of the selection.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/screens/VQLibraryListVC.h"
#include "platform/uikit/PopupPresenter.h"

class VqDoc;
class VqFolder;

// What the More sheet offers: localised titles, images, whether rows react;
// `chosen` gets the chosen row's title.
struct VQMoreSheetSpec {
    std::vector<std::string> titleArray, imageArray;
    bool InteractionEnabled = true;
    std::function<void(const std::string& title)> chosen;
};

class VQSelectVC : public VQLibraryListVC {
public:
    std::string className() const override { return "VQSelectVC"; }

    std::string whereFrom;  // "recent" or "scanner"
    std::vector<std::shared_ptr<VqDoc>> DocArray;
    std::shared_ptr<VqFolder> vqFolder;
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems dataArray;
    std::vector<std::shared_ptr<VqDoc>> starredArray;
    VQListItems selectArray;
    VQListItems canSelectArray;
    std::optional<uikit::IndexPath> indexPath;
    bool hasEmptyDoc = false;

    std::shared_ptr<uikit::View> toolView;
    std::shared_ptr<uikit::Button> shareBtn, emailBtn, deleteBtn, moreBtn, selectAllBtn;
    const std::shared_ptr<MMJCollectionView>& collectionView();
    // The delete confirmation while it shows.
    std::shared_ptr<uikit::PopupPresenter> deletePopup;

    // Makes the More sheet; the app installs the document views' sheet. The
    // object kept in `keep` lives as long as the selection screen.
    using MoreSheetMaker = std::function<uikit::ViewControllerPtr(const VQMoreSheetSpec&, std::shared_ptr<void>& keep)>;
    static MoreSheetMaker& moreSheetMaker();

    void viewDidLoad() override;
    void CancelAction();
    void selectAllAction();
    void toolBtnAction(int tag);
    void setUpButtonType();
    // Observer of "VQNotiDocHadChanged": a notification with an object is ignored.
    void reloadData(const foundation::Value& object = {});
    void toggle(const VQListItem& item);
    std::string countTitle() const;
    // The More sheet's answers.
    void moreChosen(const std::string& title);
    void deleteConfirmed();
    // The lists and the screen once the selection is deleted.
    void afterDelete();
    void saveToPhotos();

    int numberOfSections(uikit::CollectionView&) override;
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int section) override;
    uikit::Size referenceSizeForFooter(uikit::CollectionView&, int section) override;
    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                               VQDocCollectionCell& cell) override;
    void scrollViewDidScroll(uikit::ScrollView& sv) override;

protected:
    std::string barTitle() const override { return countTitle(); }

private:
    bool recentMode() const { return whereFrom == "recent"; }
    bool grid() const;
    VQListItem itemAt(const uikit::IndexPath& ip) const;
    bool selected(const VQListItem& item) const;
    void rebuildCanSelect();
    void refreshCount();
    void applyLayout();
    std::shared_ptr<MMJCollectionView> collectionView_;
    std::weak_ptr<VQFolderHeaderView> headerview_;
    // The count shows in the bar once the header's large count has gone under it.
    bool largeTitleUnderBar();
    std::shared_ptr<void> moreSheetKeep_;
};
