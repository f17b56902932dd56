#pragma once
// Search: folders and documents whose name holds the typed text, ignoring
// case, in the whole library or inside one folder and below, narrowed by the
// scope bar to all, folders or documents; one flat list of results under a
// count line, following every change while it is open. On iPad it is the
// content of the search pop-over (isPad): it fills the panel, offers a
// grid/list switch shared with the folder panes of the pop-over, opens the
// iPad document and folder panes on its own stack and closes the pop-over.
#include <memory>
#include <optional>
#include <string>

#include "library/model/VQSearch.h"
#include "library/screens/VQLibraryListVC.h"

class VqFolder;

class VQSearchVC : public VQLibraryListVC {
public:
    std::string className() const override { return "VQSearchVC"; }

    std::shared_ptr<VqFolder> vqFolder;  // none: the whole library
    // The pop-over's search (layout "VQSearchVC_iPad").
    bool isPad = false;
    VQListItems dataArray;
    bool clickSearch = false;
    std::shared_ptr<uikit::SearchBar> searchBar;
    std::shared_ptr<uikit::Button> cancelBtn, allFilesBtn, foldersBtn, docsBtn;
    std::weak_ptr<uikit::Button> preBtn;
    std::shared_ptr<uikit::View> segmentView, searchBarBgview;
    // iPad: the panel holding the content (the whole screen inside the
    // pop-over), and the list/grid switch showing the form it switches to.
    std::shared_ptr<uikit::View> iPadContentView;
    std::shared_ptr<uikit::Button> layoutBtn;
    const std::shared_ptr<MMJCollectionView>& collectionView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void reloadData(const std::string& text);
    void segmentAction(uikit::Button& sender);
    void cancelBtnAction();
    // iPad: writes and shows the other of list and grid.
    void layoutBtnAction();
    // iPad: follows a switch made in a folder pane of the pop-over.
    void searchLayoutHadChanged();
    bool isGrid() const;
    VQSearch::Scope scope() const;
    // The count line: "3 results containing 'tax'".
    std::string countText() const;
    double headerHeight() const;

    void searchBarTextDidBeginEditing(uikit::SearchBar& bar) override;
    void searchBarTextDidChange(uikit::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(uikit::SearchBar& bar) override;
    void searchBarCancelButtonClicked(uikit::SearchBar& bar) override;

    int numberOfSections(uikit::CollectionView&) override;
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    std::shared_ptr<uikit::CollectionReusableView> viewForSupplementaryElement(uikit::CollectionView&,
                                                                               const std::string& kind,
                                                                               const uikit::IndexPath&) override;
    uikit::Size referenceSizeForHeader(uikit::CollectionView&, int section) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    void scrollViewDidScroll(uikit::ScrollView& sv) override;
    void docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>&, VQDocCollectionCell&) override {}

protected:
    std::string barTitle() const override { return ""; }
    std::string fromWhereForChildren() const override { return "searchVC"; }

private:
    void setHint(const std::string& image = "");
    // The list's width and the height of the area it lives in: on iPad the
    // panel's, as it was when the screen was first laid out.
    uikit::Size contentSize() const;
    mutable std::optional<uikit::Size> panelSize_;
    double topInset() const;
    void showLayout(bool grid);
    std::shared_ptr<MMJCollectionView> collectionView_;
    double segy_ = -1, previewY_ = 0;
};
