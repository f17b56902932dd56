/*
 * Declares a scrolling view that pulls its content from two collaborators: a data source for
 * counts and views, and a delegate for sizes, spacing and selection events. Both are held weakly,
 * so the owner must keep them alive. A caller registers factories, sets the data source and calls
 * reloadData; the data source then answers cellForItem by dequeuing through the view that asked.
 * Values the delegate leaves open come from the flow layout struct.
 */
#pragma once
// The collection view with a flow layout: sections of items in lines,
// headers and footers, reuse by identifier, selection, scrolling to an item,
// index titles, interactive move, and the process-wide pre-reload hook.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"

namespace uikit {

extern const char* const CollectionElementKindSectionHeader;
extern const char* const CollectionElementKindSectionFooter;

class CollectionReusableView : public View {
public:
    using View::View;
    std::string className() const override { return "UICollectionReusableView"; }
    // Names the pool the view returns to. The dequeue methods set it on new views; changing it
    // later sends the view to a different pool.
    std::string reuseIdentifier;
    // Called when a pooled view is handed out again, not when it is recycled, so old content stays
    // in the view while it waits.
    virtual void prepareForReuse() {}
};

class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    std::string className() const override { return "UICollectionViewCell"; }
    const ViewPtr& contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    // Both are optional and become subviews at the cell's next layout, not on assignment.
    ViewPtr backgroundView, selectedBackgroundView;
    void layoutSubviews() override;

private:
    ViewPtr contentView_;
    bool selected_ = false;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

enum class ScrollDirection { Vertical, Horizontal };

// Default measurements for every section. Line spacing runs along the scroll axis and interitem
// spacing across it. The interitem value is a minimum: it decides how many items fit in a line,
// and leftover space then widens the gaps.
struct CollectionViewFlowLayout {
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize, footerReferenceSize;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
};

class CollectionView;

// Supplies counts and views. Only the item count and the cell are mandatory; the defaults give one
// section, no headers or footers, no moving and no index titles.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    // Called when an item comes into view without a live cell. A null result leaves the slot
    // empty, and the question is repeated on the next layout pass.
    virtual CollectionViewCellPtr cellForItem(CollectionView&, const IndexPath&) = 0;
    // Asked only for headers and footers with a non-empty frame in view. The index path carries
    // the section, with row 0.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&, const std::string& kind,
                                                                                const IndexPath&) {
        return nullptr;
    }
    virtual bool canMoveItem(CollectionView&, const IndexPath&) { return false; }
    // Called once at the end of a move that changed the item's place. The data must be updated
    // before returning, because counts and cells are read again straight afterwards.
    virtual void moveItem(CollectionView&, const IndexPath& from, const IndexPath& to) {}
    virtual std::vector<std::string> indexTitles(CollectionView&) { return {}; }
    // By default title n leads to the first item of section n, which fits one title per section.
    virtual IndexPath indexPathForIndexTitle(CollectionView&, const std::string& title, int index) { return {index, 0}; }
};

// Extends the scroll delegate, so one object can receive both kinds of call.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldSelectItem(CollectionView&, const IndexPath&) { return true; }
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
    virtual void didDeselectItem(CollectionView&, const IndexPath&) {}
    // Runs after a cell has its selection state and is in the view tree, but before it gets its
    // frame for this pass.
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    // Flow layout questions; a negative or empty answer means "use the layout's value".
    virtual Size sizeForItem(CollectionView&, const IndexPath&) { return {-1, -1}; }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, int section) { return std::nullopt; }
    virtual double minimumLineSpacingForSection(CollectionView&, int section) { return -1; }
    virtual double minimumInteritemSpacingForSection(CollectionView&, int section) { return -1; }
    virtual Size referenceSizeForHeader(CollectionView&, int section) { return {-1, -1}; }
    virtual Size referenceSizeForFooter(CollectionView&, int section) { return {-1, -1}; }
};

class CollectionView : public ScrollView {
public:
    CollectionView();
    explicit CollectionView(const Rect& frame, CollectionViewFlowLayout layout = {});
    std::string className() const override { return "UICollectionView"; }

    // A plain field, so changing it triggers nothing; call reloadData or reloadSections
    // afterwards.
    CollectionViewFlowLayout layout;
    std::weak_ptr<CollectionViewDataSource> dataSource;
    // Use this rather than the inherited delegate field, which does not reach the collection's own
    // questions.
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return collectionDelegate_.lock(); }
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr v);

    using CellFactory = std::function<CollectionViewCellPtr()>;
    using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    void registerCellLayout(const std::string& reuseIdentifier, const std::string& layoutName);
    void registerSupplementary(const std::string& kind, const std::string& reuseIdentifier, SupplementaryFactory f);
    CollectionViewCellPtr dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& ip);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& reuseIdentifier,
                                                                             const IndexPath& ip);

    using ReloadHook = std::function<void(CollectionView&)>;
    static void setReloadHook(ReloadHook hook);
    // Discards the selection and any running move along with all frames. It must run once before
    // cells appear.
    virtual void reloadData();
    void reloadSections(const std::vector<int>& sections);
    void reloadItems(const std::vector<IndexPath>& items);

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfItems(int section) const;
    CollectionViewCellPtr cellForItem(const IndexPath& ip) const;
    std::vector<CollectionViewCellPtr> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;  // content coordinates
    Rect frameForItem(const IndexPath& ip) const;
    Rect frameForSupplementary(const std::string& kind, int section) const;
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, int section) const;
    const std::vector<std::string>& indexTitles() const { return indexTitles_; }
    void scrollToIndexTitle(int index);

    void selectItem(const IndexPath& ip, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectItem(const IndexPath& ip, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return selected_; }
    void scrollToItem(const IndexPath& ip, ScrollPosition position, bool animated);

    // Interactive move of one item (a long press on the page grid).
    bool beginInteractiveMovement(const IndexPath& ip);
    // The point is in content coordinates, and the target stays within the item's own section.
    void updateInteractiveMovementTargetPosition(Point p);
    void endInteractiveMovement();
    void cancelInteractiveMovement();
    std::optional<IndexPath> movingItem() const { return moving_; }

    void layoutSubviews() override;
    size_t reuseQueueSize(const std::string& reuseIdentifier) const;

protected:
    void didScroll() override;

private:
    // Frames of one section in content coordinates. `items`, `reach` and `nearest` have equal
    // length and are filled together by computeLayout.
    struct SectionLayout {
        Rect header, footer;
        std::vector<Rect> items;
        // Along the scroll axis: the furthest end of items[0..k] and the
        // nearest start of items[k..], so the items in view are found
        // without looking at every item.
        std::vector<double> reach, nearest;
    };
    // The items whose frames meet `visible`, in index order, with their frames.
    std::vector<std::pair<IndexPath, Rect>> itemsIn(const Rect& visible) const;
    void setupCollection();
    void computeLayout();
    void layoutVisible();
    void recycleAll();
    void handleTap(GestureRecognizer& g);
    std::vector<IndexPath> displayOrder(int section) const;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
    std::vector<SectionLayout> sections_;
    // Live cells by index path. A cell is either here or in a reuse pool, and layoutVisible and
    // recycleAll move it between them.
    std::map<IndexPath, CollectionViewCellPtr> visible_;
    std::map<std::pair<std::string, int>, std::shared_ptr<CollectionReusableView>> visibleSupp_;
    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::string, std::vector<CollectionViewCellPtr>> reusePool_;
    std::map<std::string, SupplementaryFactory> suppFactories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> suppPool_;
    // Holds paths in the order they were selected, including items scrolled out of view, whose
    // cells regain the state when they return.
    std::vector<IndexPath> selected_;
    std::vector<std::string> indexTitles_;
    ViewPtr backgroundView_;
    // Set by the first reloadData and not reset.
    bool loaded_ = false;
    // The item being dragged and the slot it would drop into. `moving_` alone tells whether a move
    // is running.
    std::optional<IndexPath> moving_, moveTarget_;
    Point movePoint_;
};

}  // namespace uikit
