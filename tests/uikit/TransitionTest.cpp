// Custom presentation transitions, the frame spring, the end-of-drag hook,
// zooming to a rectangle and nested scroll views sharing a drag.
#include "UiTest.h"

#include "platform/uikit/GestureArbiter.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Spring.h"

using namespace uikit;

namespace {

// The tests here trigger a change, read what the views and recorded callbacks show, and where time
// matters step the fixture's virtual clock with idle() or advance(). Animator only logs the
// direction and keeps the latest context; it never finishes a transition itself, so the test body
// decides the end by calling completeTransition on that context. Delegate returns one Animator for
// both directions, so a single log covers presenting and dismissing. The spring and scroll tests
// use neither type and collect their callbacks in local vectors.
struct Animator : ViewControllerAnimatedTransitioning {
    std::vector<bool> directions;
    ContextPtr last;
    double transitionDuration(const ContextPtr&) override { return 0.5; }
    void animateTransition(const ContextPtr& c) override {
        directions.push_back(c->isPresenting());
        last = c;
    }
};

struct Delegate : ViewControllerTransitioningDelegate {
    std::shared_ptr<Animator> animator = std::make_shared<Animator>();
    AnimatedTransitioningPtr animationControllerForPresentedController(ViewController&, ViewController&,
                                                                      ViewController&) override {
        return animator;
    }
    AnimatedTransitioningPtr animationControllerForDismissedController(ViewController&) override { return animator; }
};

}  // namespace

TEST_F(UiTest, ACustomTransitionEndsWhenTheAnimatorCompletesIt) {
    auto host = std::make_shared<ViewController>();
    auto w = showWindow(host);
    auto shown = std::make_shared<ViewController>();
    auto d = std::make_shared<Delegate>();
    shown->transitioningDelegate = d;
    shown->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    bool presented = false;
    host->present(shown, true, [&] { presented = true; });
    idle();
    // A hard assertion, because the next lines dereference `last`, which stays null until
    // animateTransition has run.
    ASSERT_EQ(d->animator->directions, (std::vector<bool>{true}));
    EXPECT_TRUE(shown->view()->isDescendantOf(d->animator->last->containerView().get()));
    EXPECT_EQ(d->animator->last->toViewController(), shown);
    // Ten times the animator's 0.5 s duration, so elapsed time alone is shown not to finish the
    // transition.
    advance(5);
    EXPECT_FALSE(presented);  // only the animator ends it
    d->animator->last->completeTransition(true);
    d->animator->last->completeTransition(true);  // a second call does nothing
    idle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(shown->appearance(), ViewController::Appearance::Appeared);

    bool dismissed = false;
    shown->dismiss(true, [&] { dismissed = true; });
    idle();
    ASSERT_EQ(d->animator->directions, (std::vector<bool>{true, false}));
    // On the way out the roles swap: the controller that was the "to" side is now the "from" side.
    EXPECT_EQ(d->animator->last->fromViewController(), shown);
    d->animator->last->completeTransition(true);
    idle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(shown->view()->window(), nullptr);

    // Unanimated presentations keep the standard transition.
    host->present(shown, false);
    idle();
    // Still the two entries from the animated present and dismiss; with `animated` false the
    // animator is not run a third time.
    EXPECT_EQ(d->animator->directions.size(), 2u);
    EXPECT_EQ(host->presentedViewController(), shown);
}

TEST_F(UiTest, ASpringSetsTheFrameAtOnceAndCompletesWhenSettled) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    // Settling: faster with speed, longer with bounce.
    EXPECT_LT(SpringAnimation::settleTime(0, 20), SpringAnimation::settleTime(0, 8));
    EXPECT_LT(SpringAnimation::settleTime(0, 8), SpringAnimation::settleTime(4, 8));
    EXPECT_GT(SpringAnimation::settleTime(0, 20), 0.1);
    EXPECT_LT(SpringAnimation::settleTime(4, 8), 3.0);
    // No bounce never overshoots; a bouncy spring does.
    double maxFlat = 0, maxBouncy = 0;
    // Samples the curve every 5 ms over two seconds, densely enough to catch the peak of the
    // bouncy spring.
    for (double t = 0; t < 2; t += 0.005) {
        maxFlat = std::max(maxFlat, SpringAnimation::progressAt(t, 0, 20));
        maxBouncy = std::max(maxBouncy, SpringAnimation::progressAt(t, 4, 8));
    }
    EXPECT_LE(maxFlat, 1.0);
    EXPECT_GT(maxBouncy, 1.0);
    // At time zero the frame is still the starting one, whatever the bounce and speed.
    EXPECT_EQ(SpringAnimation::frameAt({0, 0, 10, 10}, {100, 0, 10, 10}, 0, 4, 8), (Rect{0, 0, 10, 10}));

    std::vector<bool> done;
    SpringAnimation::animateFrame(v, v->frame(), {50, 60, 20, 30}, 4, 8, 0, [&](bool f) { done.push_back(f); });
    // The view holds its final frame before the clock has moved; only the completion waits for the
    // spring to settle.
    EXPECT_EQ(v->frame(), (Rect{50, 60, 20, 30}));
    const double settle = SpringAnimation::settleTime(4, 8);
    // Stops 0.01 s short of settling, then the next step of 0.02 s ends 0.01 s past it, which pins
    // the completion to settleTime.
    advance(settle - 0.01);
    EXPECT_TRUE(done.empty());
    advance(0.02);
    EXPECT_EQ(done, (std::vector<bool>{true}));

    // A newer spring on the view supersedes the running one.
    done.clear();
    SpringAnimation::animateFrame(v, v->frame(), {0, 0, 5, 5}, 0, 20, 0, [&](bool f) { done.push_back(f); });
    // Starts from {0, 0, 5, 5}, since the spring above has already set that frame on the view.
    SpringAnimation::animateFrame(v, v->frame(), {1, 1, 5, 5}, 0, 20, 0, [&](bool f) { done.push_back(f); });
    advance(2);
    // The superseded spring reports false before the newer one reports true, so each completion
    // runs exactly once.
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
    EXPECT_EQ(v->frame(), (Rect{1, 1, 5, 5}));
}

TEST_F(UiTest, ZoomToRectFillsTheBoundsWithinTheLimits) {
    auto sv = std::make_shared<ScrollView>(Rect{0, 0, 400, 400});
    auto content = std::make_shared<View>(Rect{0, 0, 400, 400});
    sv->addSubview(content);
    sv->setContentSize({400, 400});
    struct Zoom : ScrollViewDelegate {
        ViewPtr v;
        ViewPtr viewForZoomingInScrollView(ScrollView&) override { return v; }
    };
    auto z = std::make_shared<Zoom>();
    z->v = content;
    sv->delegate = z;
    sv->maximumZoomScale = 5;
    sv->zoomToRect({100, 100, 10, 10}, false);
    // Fitting a 10-point rectangle into 400 points would need a scale of 40, so maximumZoomScale
    // caps it at 5. The offset below is then 105 * 5 - 200 = 325 on both axes.
    EXPECT_DOUBLE_EQ(sv->zoomScale(), 5);
    // The rectangle's centre (105, 105) lands in the middle of the bounds.
    EXPECT_EQ(sv->contentOffset(), (Point{105 * 5 - 200, 105 * 5 - 200}));
    sv->zoomToRect({0, 0, 200, 200}, false);
    // Here 400 / 200 = 2 is under the cap and is used as it is.
    EXPECT_DOUBLE_EQ(sv->zoomScale(), 2);
}

TEST_F(UiTest, AnInnerScrollViewLeavesMovesItCannotFollowToTheOuterOne) {
    auto w = std::make_shared<Window>();
    w->makeKeyAndVisible();
    auto outer = std::make_shared<ScrollView>(Rect{0, 0, 390, 844});
    outer->pagingEnabled = true;
    // Three pages wide with no height, so the outer view has room to scroll sideways only.
    outer->setContentSize({390 * 3, 0});
    auto inner = std::make_shared<ScrollView>(Rect{0, 0, 390, 844});
    // The content is exactly as wide as the bounds and shorter than them (400 against 844), so
    // there is nothing to scroll; the bounce flags are what let a drag move it at all.
    inner->alwaysBounceVertical = inner->alwaysBounceHorizontal = true;
    inner->setContentSize({390, 400});
    struct Ends : ScrollViewDelegate {
        std::vector<Point> velocities;
        void scrollViewWillEndDragging(ScrollView&, Point v, Point& target) override {
            velocities.push_back(v);
            // `target` is passed by reference, so this write replaces the proposed resting offset
            // with the origin.
            target = {0, 0};
        }
    };
    auto ends = std::make_shared<Ends>();
    inner->delegate = ends;
    outer->addSubview(inner);
    w->addSubview(outer);
    idle();
    // Downwards: the pager cannot move that way, so the page bounces and hears the release.
    w->drag({200, 300}, {200, 500});
    advance(0.5);
    ASSERT_EQ(ends->velocities.size(), 1u);
    // The finger moved down from 300 to 500, and the reported velocity is positive in that
    // direction.
    EXPECT_GT(ends->velocities[0].y, 0);
    EXPECT_EQ(outer->contentOffset().x, 0);
    // Sideways: the page fits its width, so the pager takes the swipe.
    w->drag({300, 400}, {50, 400});
    advance(0.5);
    // The swipe covers 250 points, yet paging settles the offset on a full page width of 390.
    EXPECT_EQ(outer->contentOffset().x, 390);
    // The count is unchanged from the first drag, so the inner delegate heard nothing of the
    // sideways one.
    EXPECT_EQ(ends->velocities.size(), 1u);
}
