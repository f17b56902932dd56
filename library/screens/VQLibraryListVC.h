#pragma once
// What the iPhone library lists have in common. VQLibraryListVC: the bar
// buttons, the list view with its empty state and the bar-coloured band
// above its top, and opening documents, folders, search and settings.
// VQSectionedListVC: one level of the folder tree in sections (All Scans and
// the folder screen): the builder's sections, the large-title header, the
// count footer, the alphabet strip, the grid and list forms, the More menu
// with the sort sheet and the hand-over to the selection screen.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/lists/VQCollectionViewIndex.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQListViews.h"
#include "library/model/VQPublicLists.h"
#include "platform/uikit/SearchBar.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFolder;

class VQLibraryListVC : public BaseViewController,
                        public uikit::CollectionViewDataSource,
                        public uikit::CollectionViewDelegate,
                        public VQDocCollectionCellDelegate,
                        public uikit::SearchBarDelegate {
public:
    // The title shows in the bar once the list has scrolled beyond this.
    static constexpr double kTitleThreshold = 34;

    // Pushes the document screen, or the folder screen (isStar for the
    // Starred collection, fromWhere handed down).
    void openItem(const VQListItem& item);
    void goSetting();
    // The search bar of the header hands over to the search screen at once.
    void searchBarTextDidBeginEditing(uikit::SearchBar& bar) override;

    static uikit::EdgeInsets windowInsets();
    static double screenWidth();

protected:
    // The folder the search covers (none: the whole library).
    virtual std::shared_ptr<VqFolder> searchFolder() const { return nullptr; }
    // The "fromWhere" a folder opened from here inherits.
    virtual std::string fromWhereForChildren() const { return ""; }
    // The title the bar shows once the list has scrolled.
    virtual std::string barTitle() const = 0;
    // The user's data in the titles (a folder's name).
    virtual std::vector<std::string> titleUserParts() const { return {}; }
    void scrollViewDidScroll(uikit::ScrollView& sv) override;

    std::shared_ptr<uikit::Button> barButton(const std::string& image, std::function<void()> action);
    // A list with this screen as data source and delegate, the library
    // cells registered, the empty state and the band above its top.
    std::shared_ptr<MMJCollectionView> makeList(const uikit::Rect& frame);
    // Pushes with the tab bar hidden; nothing without a stack.
    void pushHidingBar(const uikit::ViewControllerPtr& vc, bool animated);
    // Runs `reload` on each of the notifications while the screen lives.
    void observe(std::initializer_list<const char*> names, std::function<void(VQLibraryListVC&)> reload);
    template <class T>
    std::shared_ptr<T> me() {
        return std::static_pointer_cast<T>(self());
    }
};

class VQSectionedListVC : public VQLibraryListVC, public VQCollectionViewIndexDelegate {
public:
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems dataArray;
    std::string footstr;
    std::weak_ptr<VQDocCollectionCell> selectCell;

    const std::shared_ptr<MMJCollectionView>& collectionView();
    const std::shared_ptr<VQCollectionViewIndex>& collectionViewIndex();
    const std::shared_ptr<uikit::Button>& moreButton() const { return more_; }

    virtual void reloadData();
    void MoreAction();
    void changeGrid();
    void changeSort();
    // Opens the selection screen, with the chosen item selected when given.
    virtual void selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen) = 0;
    bool isList() const;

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
    void collectionViewIndexDidSelect(VQCollectionViewIndex& index, long row, const std::string& title) override;

protected:
    // The level listed (none: the top level).
    virtual std::shared_ptr<VqFolder> listFolder() const = 0;
    // The large title of the first header.
    virtual std::string headerTitle() const = 0;
    std::string barTitle() const override { return headerTitle(); }
    // Opened from search: a short header without a search bar.
    virtual bool fromSearch() const { return false; }
    // Extra More menu rows around the shared three: (title key, icon) pairs.
    virtual std::vector<std::pair<std::string, std::string>> moreRowsBefore() const { return {}; }
    virtual std::vector<std::pair<std::string, std::string>> moreRowsAfter() const { return {}; }
    virtual void moreRowChosen(const std::string& title) {}
    // After the grid/list switch.
    virtual void layoutChanged() {}
    // After each reload, before the list redraws.
    virtual void didReload() {}
    // Adjusts a cell after it was filled (the Starred card of All Scans).
    virtual void decorateCell(VQDocCollectionCell& cell, const VQListItem& item) {}

    void installList();
    void applyGeometry();
    const VQListItems& itemsOf(int section) const;

    std::shared_ptr<uikit::Button> more_;

private:
    std::shared_ptr<MMJCollectionView> collectionView_;
    std::shared_ptr<VQCollectionViewIndex> index_;
};
