/*
 * Declares a collection screen that answers the data source, layout and selection calls of its own
 * list and builds on the helpers inherited from VQLibraryListVC. Its documents sit in one flat
 * vector, DocArray, instead of being grouped under section titles. Actions from document cells
 * arrive through docCellActionDelegate, and the button and switch of the reminder card report
 * through iCloudCellBtnAction.
 */
#pragma once
// Recent, the first tab: every saved document of the library, the latest
// change first, as a grid or a list, under the iCloud reminder card while
// the reminder is kept.
#include <memory>
#include <string>
#include <vector>

#include "library/screens/VQLibraryListVC.h"

// The forward declaration is enough because this header only names VqDoc inside shared pointers.
// Code that uses a document's members has to include store/VqDoc.h itself.
class VqDoc;

class RecentVC : public VQLibraryListVC, public iCloudCellDelegate {
public:
    std::string className() const override { return "RecentVC"; }

    std::vector<std::shared_ptr<VqDoc>> DocArray;
    std::shared_ptr<VQSectionFooterView> footView;
    const std::shared_ptr<MMJCollectionView>& collectionView();
    // Gives out the member by reference, so a caller that keeps the button longer than the screen
    // lives must copy the shared pointer. It is null until setting_ has been assigned.
    const std::shared_ptr<uikit::Button>& settingButton() const { return setting_; }
    const std::shared_ptr<uikit::Button>& moreButton() const { return more_; }

    void viewDidLoad() override;
    void ReloadDocs();
    void DocHadChange();
    void MoreAction();
    void changeGrid();
    void LayoutHadChanged();
    void selectAction();
    bool isList() const;
    bool showsReminder() const;

    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    uikit::Size sizeForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int) override;
    uikit::Size referenceSizeForFooter(uikit::CollectionView&, int) override;
    void willDisplayCell(uikit::CollectionView&, uikit::CollectionViewCell&, const uikit::IndexPath&) override;

    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>& content,
                               VQDocCollectionCell& cell) override;
    void iCloudCellBtnAction(uikit::Button* button, uikit::Switch* switchBtn) override;

protected:
    std::string barTitle() const override;

private:
    void firstLayout();
    std::shared_ptr<VqDoc> docAt(int item) const;
    std::shared_ptr<MMJCollectionView> collectionView_;
    std::shared_ptr<uikit::Button> setting_, more_;
};
