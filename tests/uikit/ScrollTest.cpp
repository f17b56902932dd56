#include "UiTest.h"

#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

using namespace uikit;

namespace {
struct Zoomer : ScrollViewDelegate {
    ViewPtr image;
    int zooms = 0;
    ViewPtr viewForZoomingInScrollView(ScrollView&) override { return image; }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
};

struct ZoomScene {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 390, 600});
    std::shared_ptr<ImageView> image = std::make_shared<ImageView>();
    std::shared_ptr<Zoomer> zoomer = std::make_shared<Zoomer>();
    ZoomScene() {
        image->setFrame({0, 0, 390, 600});
        scroll->addSubview(image);
        scroll->minimumZoomScale = 1;
        scroll->maximumZoomScale = 3;
        scroll->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        zoomer->image = image;
        scroll->delegate = zoomer;
        window->addSubview(scroll);
        window->makeKeyAndVisible();
    }
};
}  // namespace

TEST_F(UiTest, PinchStopsAtTheZoomLimitsAndSpringsBackToThem) {
    ZoomScene s;
    Point mid{195, 300};
    s.window->pinch(mid, 1.0, TouchPhase::Began);
    s.window->pinch(mid, 5.0, TouchPhase::Moved);
    EXPECT_GT(s.scroll->zoomScale(), 3.0);  // gives way past the limit while pinching
    EXPECT_LT(s.scroll->zoomScale(), 5.0);
    s.window->pinch(mid, 5.0, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(s.scroll->zoomScale(), 3.0);
    EXPECT_EQ(s.image->frame().size, (Size{1170, 1800}));
    EXPECT_EQ(s.scroll->contentSize(), (Size{1170, 1800}));

    s.window->pinch(mid, 1.0, TouchPhase::Began);
    s.window->pinch(mid, 0.1, TouchPhase::Moved);
    EXPECT_LT(s.scroll->zoomScale(), 1.0);
    s.window->pinch(mid, 0.1, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(s.scroll->zoomScale(), 1.0);
    EXPECT_EQ(s.scroll->contentOffset(), (Point{0, 0}));
    EXPECT_GT(s.zoomer->zooms, 3);

    // Set from code the zoom is clamped at once.
    s.scroll->setZoomScale(10, true);
    EXPECT_DOUBLE_EQ(s.scroll->zoomScale(), 3.0);
    s.scroll->setZoomScale(0.5, false);
    EXPECT_DOUBLE_EQ(s.scroll->zoomScale(), 1.0);
}

TEST_F(UiTest, DraggingScrollsBouncesBackAndPages) {
    auto window = std::make_shared<Window>();
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 300, 400});
    scroll->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
    scroll->setContentSize({300, 1000});
    window->addSubview(scroll);
    window->makeKeyAndVisible();
    window->drag({150, 300}, {150, 100}, 10, 2.0);  // slow: no momentum
    EXPECT_NEAR(scroll->contentOffset().y, 200, 1e-9);
    window->drag({150, 100}, {150, 350}, 10, 2.0);  // past the top: springs back
    advance(0.5);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    scroll->scrollBy(0, 5000);
    EXPECT_EQ(scroll->contentOffset().y, 600);

    auto pager = std::make_shared<ScrollView>(Rect{0, 0, 300, 400});
    pager->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
    pager->pagingEnabled = true;
    pager->setContentSize({1500, 400});
    window->addSubview(pager);
    window->drag({250, 200}, {80, 200}, 10, 2.0);  // more than half a page to the left
    advance(0.5);
    EXPECT_EQ(pager->contentOffset().x, 300);
    window->drag({200, 200}, {150, 200}, 10, 2.0);  // less than half: back
    advance(0.5);
    EXPECT_EQ(pager->contentOffset().x, 300);
}

// The mouse wheel: the innermost scroll view that can move along a turn
// takes it. A sideways turn moves the one that scrolls sideways; an
// up-and-down turn the one that scrolls at all, sideways when that is all
// it can do (a strip of thumbnails in a list, a strip in a fixed screen).
TEST_F(UiTest, TheWheelScrollsSidewaysStripsAndPassesOverViewsThatCannotMove) {
    struct Case {
        const char* name;
        double dx, dy;         // the turn, in points
        Point strip, list;     // the offsets after it
    } cases[] = {
        {"vertical_turn_on_a_sideways_strip", 0, 40, {40, 0}, {0, 0}},
        {"sideways_turn_on_a_sideways_strip", 30, 0, {30, 0}, {0, 0}},
        {"both_at_once", 30, 40, {70, 0}, {0, 0}},
        {"upward_turn_at_the_start_stays", 0, -40, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        resetWorld();
        auto window = std::make_shared<Window>();
        // A list that scrolls up and down, a strip in it that scrolls
        // sideways, and a scroll view in the strip's cell that cannot move.
        auto list = std::make_shared<ScrollView>(Rect{0, 0, 390, 600});
        list->setContentSize({390, 1200});
        auto strip = std::make_shared<ScrollView>(Rect{0, 100, 390, 80});
        strip->setContentSize({1000, 80});
        auto cell = std::make_shared<ScrollView>(Rect{10, 0, 80, 80});
        cell->setContentSize({80, 80});
        for (auto& sv : {list, strip, cell}) sv->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        strip->addSubview(cell);
        list->addSubview(strip);
        window->addSubview(list);
        window->makeKeyAndVisible();
        idle();
        window->scrollWheel({50, 140}, c.dx, c.dy);
        EXPECT_EQ(strip->contentOffset().x, c.strip.x) << c.name;
        EXPECT_EQ(strip->contentOffset().y, c.strip.y) << c.name;
        EXPECT_EQ(list->contentOffset().y, c.list.y) << c.name;
        // Off the strip the list takes an up-and-down turn as before.
        window->scrollWheel({50, 400}, 0, 40);
        EXPECT_EQ(list->contentOffset().y, 40) << c.name;
        EXPECT_EQ(strip->contentOffset().x, c.strip.x) << c.name;
    }
}
