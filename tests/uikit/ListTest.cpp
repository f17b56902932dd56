/*
 * Checks the table and collection views against small in-memory data sources: which cells exist,
 * where they lie, and what a tap, a scroll or an interactive move does. Rows and Items act as data
 * source and delegate at once, answering counts from vectors a test can change and recording the
 * callbacks they get. Changed counts reach a view through reloadData. Several cell factories count
 * what they build, which tells a recycled cell from a new one. The views hold their data source
 * weakly, so a test keeps it alive in a local shared pointer.
 */
#include "UiTest.h"

#include <set>

using namespace uikit;

namespace {

// Serves a table from counts, one entry a section: {30, 10} is section 0 with 30 rows and section
// 1 with 10. The vector is indexed unchecked, so a section must be below counts.size().
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<int> counts{3, 0};
    int made = 0;
    std::vector<IndexPath> selected;
    int numberOfSections(TableView&) override { return int(counts.size()); }
    int numberOfRows(TableView&, int s) override { return counts[s]; }
    TableViewCellPtr cellForRow(TableView& t, const IndexPath& ip) override {
        auto c = t.dequeueReusableCell("row", ip);
        // A recycled cell still carries the text of its last row, so the text is set on each use.
        // It leaves out the section: the first row of every section reads "row 0".
        c->textLabel()->setText("row " + std::to_string(ip.row));
        return c;
    }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return {"A", "B"}; }
};

// Serves the same order vector to each section. An item's position is its index path, and the
// value stored there is its identity, which moves with it.
struct Items : CollectionViewDataSource, CollectionViewDelegate {
    std::vector<int> order;
    int sections = 1;
    int made = 0;
    std::vector<std::pair<IndexPath, IndexPath>> moves;
    std::vector<IndexPath> selected;
    int numberOfSections(CollectionView&) override { return sections; }
    int numberOfItems(CollectionView&, int) override { return int(order.size()); }
    CollectionViewCellPtr cellForItem(CollectionView& c, const IndexPath& ip) override {
        auto cell = c.dequeueReusableCell("cell", ip);
        // The tag holds the item's value rather than its position, so after a move a test can tell
        // which item a cell shows.
        cell->tag = order[ip.item()];
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& c, const std::string& kind,
                                                                        const IndexPath& ip) override {
        return c.dequeueReusableSupplementaryView(kind, "CollectionHeaderView", ip);
    }
    bool canMoveItem(CollectionView&, const IndexPath&) override { return true; }
    void moveItem(CollectionView&, const IndexPath& from, const IndexPath& to) override {
        moves.push_back({from, to});
        // The target is a position in the list after the removal, so the value is taken out first.
        // Moving 0 to 4 in {0, 1, 2, 3, 4} leaves {1, 2, 3, 4}, and inserting at 4, the end, gives
        // {1, 2, 3, 4, 0}.
        int v = order[from.item()];
        order.erase(order.begin() + from.item());
        order.insert(order.begin() + to.item(), v);
    }
    void didSelectItem(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
};

}  // namespace

TEST_F(UiTest, TableCountsSectionsReusesCellsAndSelectsByTap) {
    auto table = std::make_shared<TableView>(Rect{0, 0, 390, 200}, TableView::Style::Plain);
    auto rows = std::make_shared<Rows>();
    rows->counts = {30, 10};
    int made = 0;
    table->registerCell("row", [&](const std::string& id) {
        ++made;
        return std::make_shared<TableViewCell>(id);
    });
    table->dataSource = rows;
    table->setDelegate(rows);
    table->rowHeight = 50;
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(0), 30);
    // 40 rows of 50 points with no headers make 2000, and a view 200 high shows 4 of them.
    EXPECT_EQ(table->contentSize().height, 2000);
    EXPECT_EQ(table->visibleCells().size(), 4u);
    EXPECT_EQ(made, 4);
    // Scrolling recycles: cells that leave come back for rows that arrive.
    table->setContentOffset({0, 1000});
    // 1000 / 50 is row 20. None of rows 0 to 3 is still in view, so their four cells must be
    // queued before new ones are asked for, or made would rise above 4.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 20}));
    EXPECT_EQ(made, 4);
    table->setContentOffset({0, 1500});  // the second section
    EXPECT_EQ(table->cellForRow({1, 0})->textLabel()->text(), "row 0");
    EXPECT_LE(made, 5);
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "B"}));

    auto window = std::make_shared<Window>();
    window->addSubview(table);
    window->makeKeyAndVisible();
    window->tap({100, 75});  // content y 1575: the second row of section 1
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{1, 1}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 1}));
    // Row 10 starts at 10 * 50 = 500; without animation the offset can be read at once.
    table->scrollToRow({0, 10}, ScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 500);
}

TEST_F(UiTest, ReloadHookSeesTheCountsAndBackgroundViewIsReplaced) {
    // The empty-state hook: counts rows, installs a background view only when empty.
    int emptyViews = 0;
    // The hook belongs to the class, not to one table, so reloadData runs it for each table below,
    // the bare one included.
    TableView::setReloadHook([&](TableView& t) {
        auto ds = t.dataSource.lock();
        // Without a data source sections is 1, but the loop stops at once on the null ds, so total
        // stays 0 and the table takes the empty branch.
        int sections = ds ? ds->numberOfSections(t) : 1;
        int total = 0;
        for (int s = 0; ds && s < sections; ++s) total += ds->numberOfRows(t, s);
        if (total == 0) {
            auto v = std::make_shared<View>(t.bounds());
            ++emptyViews;
            t.setBackgroundView(v);
        } else {
            // A table with rows gets a new plain view too, so the background is replaced on this
            // path as well; emptyViews counts the other branch alone.
            t.setBackgroundView(std::make_shared<View>());
        }
    });
    auto table = std::make_shared<TableView>(Rect{0, 0, 390, 600}, TableView::Style::Plain);
    auto rows = std::make_shared<Rows>();
    rows->counts = {0, 0};
    table->registerCell("row", [](const std::string& id) { return std::make_shared<TableViewCell>(id); });
    table->dataSource = rows;
    table->reloadData();
    EXPECT_EQ(emptyViews, 1);
    // The local pointer keeps the first background alive after the table lets go of it, so its
    // superview can still be read.
    auto first = table->backgroundView();
    table->reloadData();
    EXPECT_EQ(emptyViews, 2);
    EXPECT_EQ(first->superviewRaw(), nullptr);  // the old one left the table
    int backgrounds = 0;
    for (auto& s : table->subviews())
        if (s == table->backgroundView()) ++backgrounds;
    EXPECT_EQ(backgrounds, 1);
    rows->counts = {0, 1};
    table->reloadData();
    EXPECT_EQ(emptyViews, 2);
    EXPECT_EQ(table->visibleCells().size(), 1u);

    // A table without a data source counts as empty.
    auto bare = std::make_shared<TableView>(Rect{0, 0, 100, 100}, TableView::Style::Plain);
    bare->reloadData();
    EXPECT_EQ(emptyViews, 3);

    // Collections: zero sections is empty without asking for items.
    int collectionEmpty = 0;
    CollectionView::setReloadHook([&](CollectionView& c) {
        auto ds = c.dataSource.lock();
        if (!ds || ds->numberOfSections(c) <= 0) ++collectionEmpty;
    });
    auto grid = std::make_shared<CollectionView>(Rect{0, 0, 390, 600});
    auto items = std::make_shared<Items>();
    items->sections = 0;
    grid->dataSource = items;
    grid->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
    grid->reloadData();
    EXPECT_EQ(collectionEmpty, 1);
    EXPECT_EQ(grid->numberOfSections(), 0);
}

TEST_F(UiTest, CollectionFlowLayoutPlacesItemsInLinesWithHeadersAndReusesCells) {
    CollectionViewFlowLayout layout;
    // A line is 390 - 15 - 15 = 360 wide. Three items with two minimum gaps need 320 and a fourth
    // would need 430, so a line holds three, and the 60 points left over become two gaps of 30.
    layout.itemSize = {100, 120};
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 20;
    layout.sectionInset = {10, 15, 10, 15};
    layout.headerReferenceSize = {390, 40};
    auto grid = std::make_shared<CollectionView>(Rect{0, 0, 390, 500}, layout);
    auto items = std::make_shared<Items>();
    for (int i = 0; i < 60; ++i) items->order.push_back(i);
    int made = 0;
    grid->registerCell("cell", [&] {
        ++made;
        return std::make_shared<CollectionViewCell>();
    });
    grid->registerSupplementary(CollectionElementKindSectionHeader, "CollectionHeaderView",
                                [] { return std::make_shared<CollectionReusableView>(); });
    grid->dataSource = items;
    grid->setDelegate(items);
    grid->reloadData();
    // 3 items a line in 360 points: spread across the line (gap 30), lines 120 + 20.
    EXPECT_EQ(grid->frameForItem({0, 0}), (Rect{15, 50, 100, 120}));
    EXPECT_EQ(grid->frameForItem({0, 1}), (Rect{145, 50, 100, 120}));
    EXPECT_EQ(grid->frameForItem({0, 2}), (Rect{275, 50, 100, 120}));
    EXPECT_EQ(grid->frameForItem({0, 3}), (Rect{15, 190, 100, 120}));
    EXPECT_EQ(grid->contentSize().height, 40 + 10 + 20 * 120 + 19 * 20 + 10);
    EXPECT_EQ(grid->frameForSupplementary(CollectionElementKindSectionHeader, 0), (Rect{0, 0, 390, 40}));
    ASSERT_TRUE(grid->supplementaryView(CollectionElementKindSectionHeader, 0));
    // The line at 470 counts although only 30 points of it show; a fifth would start at 610, past
    // the view's 500.
    EXPECT_EQ(grid->visibleCells().size(), 12u);  // lines at 50, 190, 330, 470
    int firstMade = made;
    grid->scrollToItem({0, 45}, ScrollPosition::Top, false);
    EXPECT_EQ(grid->contentOffset().y, 50 + 15 * 140);
    EXPECT_EQ(made, firstMade);  // all from the reuse queue
    EXPECT_EQ(grid->cellForItem({0, 45})->tag, 45);
    EXPECT_EQ(grid->indexPathForItemAtPoint({150, 50 + 15 * 140 + 5}), (IndexPath{0, 46}));

    auto window = std::make_shared<Window>();
    window->addSubview(grid);
    window->makeKeyAndVisible();
    window->tap({300, 60});  // third item of the first visible line
    EXPECT_EQ(items->selected, (std::vector<IndexPath>{{0, 47}}));
}

// The cells shown are exactly the items whose frames meet the view, however
// the items' sizes vary within a line (centred across it) and across
// sections, scrolling either way.
TEST_F(UiTest, CollectionShowsExactlyTheItemsInViewWhereverItScrolls) {
    // Gives uneven sizes and an empty middle section. The order vector stays empty here, so
    // cellForItem is overridden too: the inherited one would index past its end.
    struct Sized : Items {
        int numberOfSections(CollectionView&) override { return 3; }
        int numberOfItems(CollectionView&, int s) override { return s == 1 ? 0 : 90 + 7 * s; }
        CollectionViewCellPtr cellForItem(CollectionView& c, const IndexPath& ip) override {
            return c.dequeueReusableCell("cell", ip);
        }
        Size sizeForItem(CollectionView&, const IndexPath& ip) override {
            // Widths cycle through 60, 97 and 134, heights through five steps from 40 to 260. Row
            // 1 of section 0 is 97 wide and 40 + 55 * 2 = 150 high.
            return {60.0 + 37 * (ip.row % 3), 40.0 + 55 * ((ip.row * 7 + ip.section) % 5)};
        }
        Size referenceSizeForHeader(CollectionView&, int s) override { return {30.0 * s, 30.0 * s}; }
    };
    for (auto direction : {ScrollDirection::Vertical, ScrollDirection::Horizontal}) {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = direction;
        layout.minimumInteritemSpacing = 4;
        layout.minimumLineSpacing = 6;
        auto grid = std::make_shared<CollectionView>(Rect{0, 0, 390, 600}, layout);
        auto items = std::make_shared<Sized>();
        grid->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
        grid->registerSupplementary(CollectionElementKindSectionHeader, "CollectionHeaderView",
                                    [] { return std::make_shared<CollectionReusableView>(); });
        grid->dataSource = items;
        grid->setDelegate(items);
        grid->reloadData();
        const bool vertical = direction == ScrollDirection::Vertical;
        const double length = vertical ? grid->contentSize().height : grid->contentSize().width;
        // For the vertical view, 600 high, length - 600 is the last full screen. The horizontal
        // view is 390 wide, so there the same offset stops 210 short of the end.
        for (double offset : {0.0, 1.0, 97.5, 600.0, 1234.0, length / 2, length - 700, length - 600}) {
            SCOPED_TRACE((vertical ? "vertical " : "horizontal ") + std::to_string(offset));
            grid->setContentOffset(vertical ? Point{0, offset} : Point{offset, 0});
            // The expected set comes from testing each item's frame against the bounds,
            // independently of how the grid finds its visible items. Sets make the order of the
            // answers irrelevant.
            std::set<IndexPath> expected, shown;
            for (int s = 0; s < 3; ++s)
                for (int i = 0; i < items->numberOfItems(*grid, s); ++i)
                    if (grid->frameForItem({s, i}).intersects(grid->bounds())) expected.insert({s, i});
            for (auto& ip : grid->indexPathsForVisibleItems()) shown.insert(ip);
            // Two empty sets would compare equal, so this keeps the next check from passing on
            // nothing.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(shown, expected);
        }
    }
}

TEST_F(UiTest, CollectionInteractiveMoveHandsTheMoveToTheDataSource) {
    CollectionViewFlowLayout layout;
    layout.itemSize = {100, 100};
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 0;
    auto grid = std::make_shared<CollectionView>(Rect{0, 0, 300, 600}, layout);
    auto items = std::make_shared<Items>();
    items->order = {0, 1, 2, 3, 4};
    grid->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
    grid->dataSource = items;
    grid->reloadData();
    ASSERT_TRUE(grid->beginInteractiveMovement({0, 0}));
    // The fifth item covers x 100 to 200, so x 240 lies to its right in the unfilled third column;
    // the target still comes out as item 4.
    grid->updateInteractiveMovementTargetPosition({240, 160});  // over the last slot
    // While moving, the others close up: item 1 now sits in the first slot.
    EXPECT_EQ(grid->cellForItem({0, 1})->frame(), (Rect{0, 0, 100, 100}));
    grid->endInteractiveMovement();
    EXPECT_EQ(items->moves.size(), 1u);
    EXPECT_EQ(items->moves[0].first, (IndexPath{0, 0}));
    EXPECT_EQ(items->moves[0].second, (IndexPath{0, 4}));
    EXPECT_EQ(items->order, (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(grid->cellForItem({0, 4})->tag, 0);
    // A cancelled move changes nothing.
    ASSERT_TRUE(grid->beginInteractiveMovement({0, 0}));
    grid->updateInteractiveMovementTargetPosition({150, 150});
    grid->cancelInteractiveMovement();
    // The count is still that of the first move, so cancelling did not call moveItem.
    EXPECT_EQ(items->moves.size(), 1u);
}
