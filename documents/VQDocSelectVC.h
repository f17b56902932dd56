#pragma once
// The page selection screen: the pages of one document in a two-column grid
// of selectable cells, the count of chosen pages as the title, Select all /
// Deselect all, and a floating tool bar (share, save, delete, more, text
// recognition) that works while at least one page is chosen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/VQDocMoreVC.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/PopupPresenter.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFile;
class VQFileMoveView;

class VQDocSelectVC : public BaseViewController,
                      public uikit::CollectionViewDataSource,
                      public uikit::CollectionViewDelegate,
                      public DocMoreDelegate {
public:
    // The tools' tags.
    enum Tool { Share = 10, Save = 11, Delete = 12, More = 13, OCR = 14 };

    VQDocSelectVC();
    ~VQDocSelectVC() override;
    std::string className() const override { return "VQDocSelectVC"; }

    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> selectArray;  // in the order chosen
    std::optional<int> SelectIndex;                    // the item to scroll to on opening

    std::shared_ptr<uikit::CollectionView> collectView;
    std::shared_ptr<uikit::View> toolsView;
    std::shared_ptr<uikit::Button> shareBtn, saveBtn, deleteBtn, moreBtn, ocrBtn;
    std::shared_ptr<VQFileMoveView> deleteCard;  // the open delete confirmation, if any

    // The pages shown (the document's saved, live pages in order).
    const std::vector<std::shared_ptr<VqFile>>& pages() const { return pages_; }
    bool isChosen(const std::shared_ptr<VqFile>& page) const;
    // The title: "Top_Select" with the number of chosen pages.
    std::string titleText() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // A tap on the item: chooses or unchooses its page.
    void toggleItem(int item);
    void SelectAllAction();
    void setBtnState();
    void toolsAction(int tag);
    void CancelAction();
    void reloadDatas();
    // The delete confirmation's answer.
    void deleteConfirmed();
    // Writes the chosen pages' JPEGs into the photo library on the global
    // queue; the success overlay shows only when every page landed. Returns
    // how many pages were handed over (unreadable pages are left out).
    size_t saveToPhotos();

    int numberOfItems(uikit::CollectionView&, int) override { return int(pages_.size()); }
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath& ip) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    void willDisplayCell(uikit::CollectionView&, uikit::CollectionViewCell& cell, const uikit::IndexPath& ip) override;

    void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                     std::uint64_t docMoreType, VQDocMoreVC& vc) override;

private:
    void applyLayout();
    void rebuildTitle();
    void updateSelectAllButton();
    std::shared_ptr<VQDocSelectVC> me();
    std::vector<std::shared_ptr<VqFile>> pages_;
};
