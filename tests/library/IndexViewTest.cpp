// The section index bar with its bubble: title geometry, the impact ticks of
// a drag, the highlight that follows the list, and a bar whose list is gone.
#include <gtest/gtest.h>

#include "library/lists/VQCollectionIndexView.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace uikit;

// Ten sections of three items.
struct TenSections : CollectionViewDataSource {
    int numberOfSections(CollectionView&) override { return 10; }
    int numberOfItems(CollectionView&, int) override { return 3; }
    CollectionViewCellPtr cellForItem(CollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCell("c", ip);
    }
};

class IndexViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main run loop is one shared object, so it is bound to the test's thread before any
        // view is made and reset again in TearDown; the next test then starts without work left
        // over from this one.
        foundation::RunLoop::main().bindToCurrentThread();
        list = std::make_shared<CollectionView>(Rect{0, 0, 390, 600});
        list->registerCell("c", [] { return std::make_shared<CollectionViewCell>(); });
        list->layout.itemSize = {390, 100};
        list->layout.headerReferenceSize = {390, 30};
        list->dataSource = source;
        // The titles sit behind a static accessor, not in the fixture, so they are filled before
        // make() and emptied in TearDown. Titles left behind would still be there for the next
        // test.
        VQCollectionIndexView::dataSource() = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
        list->reloadData();
        list->layoutIfNeeded();
        bar = VQCollectionIndexView::make(list, nullptr);
        bar->layoutIfNeeded();
    }
    void TearDown() override {
        VQCollectionIndexView::dataSource().clear();
        foundation::RunLoop::main().reset();
    }
    static Touch at(double y, TouchPhase phase) {
        Touch t;
        t.windowLocation = {385, y};
        t.phase = phase;
        return t;
    }
    // Finds the highlight by the background colour of the title layers, so the tests check what is
    // drawn. The result is -1 when no layer has the selected colour.
    long highlighted() const {
        for (auto& t : bar->textLayerArray)
            if (t->backgroundColor == bar->config()->itemSelectedBackgroundColor) return t->index;
        return -1;
    }
    std::shared_ptr<TenSections> source = std::make_shared<TenSections>();
    std::shared_ptr<CollectionView> list;
    std::shared_ptr<VQCollectionIndexView> bar;
};

TEST_F(IndexViewTest, TitlesAreCentredAtTheRightEdge) {
    ASSERT_EQ(bar->textLayerArray.size(), 10u);
    // Ten titles of 15 points make a column of 150, centred in the 600-point list: (600 - 150) / 2
    // = 225. The tenth starts at 225 + 9 * 15 = 360, and x is 390 - 15 = 375.
    EXPECT_EQ(bar->textLayerArray.front()->frame, (Rect{375, 225, 15, 15}));
    EXPECT_EQ(bar->textLayerArray.back()->frame, (Rect{375, 360, 15, 15}));
    EXPECT_EQ(highlighted(), 0);
    // Touches outside the column fall through to the list.
    EXPECT_FALSE(bar->hitTest({100, 300}));
    EXPECT_EQ(bar->hitTest({380, 230}), bar);
    // Within the column's x range, but above its first title at y 225.
    EXPECT_FALSE(bar->hitTest({380, 100}));
}

TEST_F(IndexViewTest, DragTicksOncePerNewTitleAndJumpsTheList) {
    // The title under a touch is (y - 225) / 15 rounded down: 241 and 245 give 1, 256 gives 2, 271
    // gives 3. Four touches reach three different titles, hence three impacts, the first touch
    // included.
    bar->touchesBegan(at(241, TouchPhase::Began));   // the second title
    bar->touchesMoved(at(245, TouchPhase::Moved));   // still the second
    bar->touchesMoved(at(256, TouchPhase::Moved));   // third
    bar->touchesMoved(at(271, TouchPhase::Moved));   // fourth
    EXPECT_EQ(bar->impactFeedbackGenerator().impacts, 3);
    EXPECT_EQ(bar->touchedIndex, 3);
    EXPECT_EQ(bar->bigTextLabel()->text(), "D");
    EXPECT_DOUBLE_EQ(bar->indicator()->alpha(), 1);
    Rect item = list->frameForItem({3, 0});
    // The 30 is the section header's height, so the jump leaves the header in view above the
    // section's first item.
    EXPECT_DOUBLE_EQ(list->contentOffset().y, item.y() - 30);
    // Scrolling while the finger is down leaves the highlight; lifting it hides the bubble.
    list->setContentOffset({0, 0});
    EXPECT_EQ(highlighted(), 3);
    bar->touchesEnded(at(271, TouchPhase::Ended));
    EXPECT_DOUBLE_EQ(bar->indicator()->alpha(), 0);
    list->setContentOffset({0, list->frameForItem({6, 0}).y()});
    EXPECT_EQ(highlighted(), 6);
}

TEST_F(IndexViewTest, WithoutItsListTheBarStillHighlights) {
    list.reset();
    // Forces a new layout with the fixture's list released. The touch at 256 must still find title
    // 2 and tick once.
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    bar->touchesBegan(at(256, TouchPhase::Began));
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(bar->impactFeedbackGenerator().impacts, 1);
}

TEST(IndexViewEmpty, NoTitlesNoColumn) {
    foundation::RunLoop::main().bindToCurrentThread();
    VQCollectionIndexView::dataSource().clear();
    auto list = std::make_shared<CollectionView>(Rect{0, 0, 390, 600});
    auto bar = VQCollectionIndexView::make(list, nullptr);
    bar->layoutIfNeeded();
    EXPECT_TRUE(bar->textLayerArray.empty());
    EXPECT_FALSE(bar->hitTest({385, 300}));
    foundation::RunLoop::main().reset();
}

}  // namespace
