/*
 * These tests exercise a looping carousel that keeps five slots and moves its data index by
 * recentring the scroller, followed by a table with a placeholder and a message card. A recording
 * delegate supplies the cells and notes what the carousel asks for and reports. The carousel has
 * to be rendered with starRender() before its slots hold anything, and again after setIndex() in
 * these tests. Scrolling is imitated by setting the content offset, which the carousel answers at
 * once.
 */
#include "shell/ui/VQScrollView.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

namespace {

// Follows the usual delegate pattern of trying the free list first and making a cell just when it
// is empty. The tag carries the data index, so a reused cell must be tagged again or it would show
// up under its old number.
struct Cells : VQScrollViewDelegate {
    long count = 5;
    std::vector<long> current, selected, asked;
    long numOfContentViewScrollView(VQScrollView&) override { return count; }
    std::shared_ptr<VQSubView> cellAtIndex(VQScrollView& c, const Rect& frame, long index) override {
        asked.push_back(index);
        auto cell = c.dequeueReuseCellWithIdentifier("card");
        if (!cell) cell = std::make_shared<VQSubView>(frame, "card");
        cell->tag = int(index);
        return cell;
    }
    void didSelectedAtIndex(VQScrollView&, long i) override { selected.push_back(i); }
    void didCurrentCellAtIndex(VQScrollView&, long i) override { current.push_back(i); }
};

// Walks the slots from left to right, so the result reads as the row of data indices on screen,
// with the current one in the middle.
std::vector<long> shownTags(VQScrollView& c) {
    std::vector<long> out;
    for (auto& slot : c.subViewAry)
        for (auto& v : slot->subviews()) out.push_back(v->tag);
    return out;
}

}  // namespace

class CarouselTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        carousel = VQScrollView::initWithFrame({0, 0, 400, 200});
        cells = std::make_shared<Cells>();
        carousel->delegate = cells;
    }
    std::shared_ptr<VQScrollView> carousel;
    std::shared_ptr<Cells> cells;
};

TEST_F(CarouselTest, SlotsShowTheNeighboursOfTheCurrentCellWrappingAround) {
    // Slot k shows the cell at index + k - 2, wrapped into 0 to count - 1. For index 4 of five
    // cells that gives 2, 3, 4, then 5 and 6, which wrap to 0 and 1.
    struct Case {
        long set, index;
        std::vector<long> shown;
    };
    const Case cases[] = {
        {0, 0, {3, 4, 0, 1, 2}},
        {4, 4, {2, 3, 4, 0, 1}},
        {5, 0, {3, 4, 0, 1, 2}},   // the count wraps to 0
        {-1, 4, {2, 3, 4, 0, 1}},  // below 0 wraps to count - 1
        {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        carousel->setIndex(c.set);
        carousel->starRender();
        EXPECT_EQ(carousel->index, c.index);
        EXPECT_EQ(shownTags(*carousel), c.shown);
        EXPECT_EQ(cells->current.back(), c.index);
    }
    // Geometry: slots of 0.4 x the width in a scroller one slot wide, centred.
    EXPECT_EQ(carousel->scrollView()->frame(), (Rect{120, 0, 160, 200}));
    // A slot is 0.4 * 400 = 160 wide and the scroller starts at (400 - 160) / 2 = 120. The cell is
    // inset by 10 on both sides, leaving 140. The resting offset of 320 is two slots, which puts
    // slot 2 in the middle.
    EXPECT_EQ(carousel->subFrame, (Rect{10, 0, 140, 200}));
    EXPECT_EQ(carousel->scrollView()->contentOffset(), (Point{320, 0}));
    EXPECT_DOUBLE_EQ(carousel->subViewAry[2]->transform().a, 1.2);
    EXPECT_DOUBLE_EQ(carousel->subViewAry[0]->transform().a, 0.9);
}

TEST_F(CarouselTest, PagingMovesTheIndexAndSelectionReportsIt) {
    carousel->starRender();
    auto& sv = *carousel->scrollView();
    sv.setContentOffset({480, 0});  // three slots: one cell on
    EXPECT_EQ(carousel->index, 1);
    EXPECT_EQ(sv.contentOffset(), (Point{320, 0}));
    // Each offset at or below one slot width steps the index back by one and returns the scroller
    // to 320. The first call goes from 1 to 0, the second from 0 round to 4.
    sv.setContentOffset({160, 0});
    sv.setContentOffset({150, 0});
    EXPECT_EQ(carousel->index, 4);  // two back from 1, wrapped
    EXPECT_EQ(shownTags(*carousel), (std::vector<long>{2, 3, 4, 0, 1}));

    // Half way to the next slot: the middle shrinks and that neighbour grows.
    sv.setContentOffset({400, 0});
    // The offset is 80 past the resting 320, half of a 160-point slot. The two scales differ by
    // 0.3, so both cells meet at 1.05.
    EXPECT_DOUBLE_EQ(carousel->subViewAry[2]->transform().a, 1.2 - 0.5 * 0.3);
    EXPECT_DOUBLE_EQ(carousel->subViewAry[3]->transform().a, 0.9 + 0.5 * 0.3);

    auto window = showWindow(std::make_shared<ViewController>());
    window->rootViewController()->view()->addSubview(carousel);
    // Back at rest, the middle slot covers x from 120 to 280, so the tap at 200 lands on the
    // current cell, which is index 4.
    sv.setContentOffset({320, 0});
    idle();
    window->tap({200, 100});  // the middle cell
    idle();
    EXPECT_EQ(cells->selected, (std::vector<long>{4}));
}

// With margins on, slots that would wrap are hidden. At index 0 those are slots 0 and 1, and at
// index 4 they are slots 3 and 4. Dragging back from the first cell returns to the resting offset
// without changing the index.
TEST_F(CarouselTest, WithMarginsItStopsAtBothEnds) {
    carousel->isEnableMargin = true;
    carousel->starRender();
    EXPECT_TRUE(carousel->subViewAry[0]->isHidden());
    EXPECT_TRUE(carousel->subViewAry[1]->isHidden());
    EXPECT_FALSE(carousel->subViewAry[3]->isHidden());
    carousel->scrollView()->setContentOffset({200, 0});
    EXPECT_EQ(carousel->index, 0);
    EXPECT_EQ(carousel->scrollView()->contentOffset(), (Point{320, 0}));
    carousel->setIndex(4);
    carousel->starRender();
    EXPECT_TRUE(carousel->subViewAry[3]->isHidden());
    EXPECT_TRUE(carousel->subViewAry[4]->isHidden());
}

// A count of 0 leaves no range to wrap an index into, so rendering and scrolling in either
// direction must neither ask for a cell nor report one.
TEST_F(CarouselTest, NoCellsDoNothing) {
    cells->count = 0;
    carousel->starRender();
    carousel->scrollView()->setContentOffset({480, 0});
    carousel->scrollView()->setContentOffset({0, 0});
    EXPECT_TRUE(cells->asked.empty());
    EXPECT_TRUE(cells->current.empty());
    EXPECT_EQ(carousel->index, 0);
    EXPECT_TRUE(carousel->slotIndices().empty());
}

TEST_F(CarouselTest, ACellHandedOutIsNotHandedOutAgain) {
    carousel->starRender();
    carousel->starRender();  // the first five go to the free list and come back
    // Five and not ten: the second render takes the cells of the first from the free list instead
    // of adding new ones.
    EXPECT_EQ(carousel->userViewAry.size(), 5u);
    auto free1 = std::make_shared<VQSubView>(Rect{}, "card");
    carousel->reuseViewAry.push_back(free1);
    auto a = carousel->dequeueReuseCellWithIdentifier("card");
    auto b = carousel->dequeueReuseCellWithIdentifier("card");
    EXPECT_EQ(a, free1);
    EXPECT_FALSE(b);  // the same turn: not again
    EXPECT_FALSE(carousel->dequeueReuseCellWithIdentifier("other"));
    // The cell need not leave the free list at the moment it is handed out, but it must be gone
    // after the next idle turn.
    idle();
    EXPECT_EQ(std::count(carousel->reuseViewAry.begin(), carousel->reuseViewAry.end(), free1), 0);
    EXPECT_EQ(VQScrollView::stringOfint(-12), "-12");
}

TEST_F(KitTest, TableWithPlaceholderAndMessageCard) {
    struct Rows : TableViewDataSource {
        int n = 0;
        int numberOfRows(TableView&, int) override { return n; }
        TableViewCellPtr cellForRow(TableView&, const IndexPath&) override { return std::make_shared<TableViewCell>(); }
    };
    auto rows = std::make_shared<Rows>();
    auto table = TLTableView::groupTableViewWithFrame({0, 0, 300, 400}, nullptr, rows);
    EXPECT_EQ(table->contentInsetAdjustmentBehavior, ContentInsetAdjustmentBehavior::Never);
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorStyle::None);
    table->placeHolderView = std::make_shared<View>(Rect{0, 0, 300, 100});
    table->setTableHeaderView(std::make_shared<View>(Rect{0, 0, 300, 44}));
    // With no rows the placeholder is placed inside the table and moved from y = 0 to 44, just
    // under the header. Once there are rows, the next reload takes it out again.
    table->reloadData_tl();
    EXPECT_EQ(table->placeHolderView->superviewRaw(), table.get());
    EXPECT_EQ(table->placeHolderView->frame().y(), 44);
    rows->n = 2;
    table->reloadData_tl();
    EXPECT_EQ(table->placeHolderView->superviewRaw(), nullptr);

    auto card = VQToolsError::initWithFrame({0, 0, 280, 240}, "VQToolsError");
    std::vector<bool> results;
    card->fileMoveResult = [&](bool ok) { results.push_back(ok); };
    card->donebtn->sendActions(ControlEventTouchUpInside);
    EXPECT_EQ(results, (std::vector<bool>{true}));
}
