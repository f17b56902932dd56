#include "UiTest.h"

#include <algorithm>

#include "platform/uikit/Controls.h"
#include "platform/uikit/PopupPresenter.h"

using namespace uikit;

namespace {
struct PopupScene {
    std::shared_ptr<Window> window;
    std::shared_ptr<View> card = std::make_shared<View>(Rect{0, 0, 301, 276});
    std::shared_ptr<PopupPresenter> popup = std::make_shared<PopupPresenter>(card);
    int outside = 0;
    explicit PopupScene(UiTest*) {
        window = std::make_shared<Window>();
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
        popup->maskTouched = [this](PopupPresenter&) { ++outside; };
    }
};
}  // namespace

TEST_F(UiTest, SlidingPopupEntersFromAboveLeavesDownwardsAndIgnoresOutsideTaps) {
    PopupScene s(this);
    s.popup->popStyle = PopupPopStyle::SlideFromTop;
    s.popup->dismissStyle = PopupDismissStyle::SlideToBottom;
    bool shown = false;
    s.popup->show(nullptr, [&] { shown = true; });
    // Centred over the window at once (animations apply their end state), done after the duration.
    EXPECT_EQ(s.card->frame(), (Rect{44.5, 284, 301, 276}));
    EXPECT_FALSE(shown);
    advance(0.25);
    EXPECT_TRUE(shown);
    s.window->tap({10, 10});
    idle();
    EXPECT_EQ(s.outside, 1);
    EXPECT_TRUE(s.popup->isPresenting());
    s.window->tap(s.card->convertPoint({150, 100}, nullptr));  // on the card: not outside
    EXPECT_EQ(s.outside, 1);

    bool gone = false;
    s.popup->dismiss([&] { gone = true; });
    EXPECT_GE(s.card->frame().minY(), 844);  // below the bottom edge
    advance(0.25);
    EXPECT_TRUE(gone);
    EXPECT_EQ(s.card->superviewRaw(), nullptr);
    EXPECT_FALSE(s.popup->isPresenting());
}

TEST_F(UiTest, StillPopupClosesOnOutsideTapOrQuickSwipe) {
    PopupScene s(this);
    s.popup->popStyle = PopupPopStyle::None;
    s.popup->dismissStyle = PopupDismissStyle::None;
    s.popup->dismissOnMaskTouched = true;
    s.popup->dragDirections = PopupDirectionAll;
    s.popup->sweepDirections = PopupDirectionAll;
    s.popup->show();
    idle();
    s.window->tap({10, 10});
    idle();
    EXPECT_FALSE(s.popup->isPresenting());
    EXPECT_EQ(s.outside, 1);

    s.popup->show();
    idle();
    Point c = s.card->convertPoint(s.card->bounds().center(), nullptr);
    // A slow drag moves the card and it settles back.
    s.window->drag(c, {c.x + 60, c.y}, 10, 2.0);
    advance(0.3);
    EXPECT_TRUE(s.popup->isPresenting());
    EXPECT_EQ(s.card->frame(), s.popup->restingFrame());
    // A quick swipe dismisses.
    s.window->drag(c, {c.x, c.y + 200}, 4, 0.1);
    advance(0.3);
    EXPECT_FALSE(s.popup->isPresenting());
}

// A pop-over goes below its source when it fits there, above it when only
// that fits or only a downward arrow is allowed, and its arrow points at the
// source's middle even where the pop-over is pushed in from the screen's edge.
TEST_F(UiTest, PopoverSitsBelowOrAboveItsSourceWithTheArrowOnTheSource) {
    DeviceProfile::setCurrent(DeviceProfile::ipad());
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    const double H = window->bounds().height(), W = window->bounds().width();
    struct Case {
        const char* name;
        Rect source;
        unsigned permitted;
        unsigned arrow;
    } cases[] = {
        {"room below", {400, 300, 60, 60}, PopoverArrowDirectionAny, PopoverArrowDirectionUp},
        {"tool bar at the bottom", {W - 80, H - 64, 80, 64}, PopoverArrowDirectionAny, PopoverArrowDirectionDown},
        {"down only, room below", {400, 300, 60, 60}, PopoverArrowDirectionDown, PopoverArrowDirectionDown},
        {"up only, no room below", {400, H - 64, 60, 64}, PopoverArrowDirectionUp, PopoverArrowDirectionUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<View>(c.source);
        root->view()->addSubview(source);
        auto pop = std::make_shared<ViewController>();
        pop->modalPresentationStyle = ModalPresentationStyle::Popover;
        pop->preferredContentSize = {200, 192};
        pop->popoverSourceView = source;
        pop->popoverSourceRect = source->bounds();
        pop->permittedArrowDirections = c.permitted;
        root->present(pop, false);
        idle();
        EXPECT_EQ(pop->popoverArrowDirection(), c.arrow);
        Rect f = pop->view()->frame();
        ViewPtr arrow;
        for (auto& v : pop->view()->superview()->subviews())
            if (v->className() == "UIPopoverArrowView") arrow = v;
        ASSERT_TRUE(arrow);
        Rect a = arrow->frame();
        EXPECT_DOUBLE_EQ(a.midX(), std::clamp(c.source.midX(), f.minX() + 19, f.maxX() - 19));
        if (c.arrow == PopoverArrowDirectionDown) {
            EXPECT_DOUBLE_EQ(f.maxY() + 13, c.source.minY());  // above, clear of the source
            EXPECT_DOUBLE_EQ(a.minY(), f.maxY());
        } else {
            EXPECT_DOUBLE_EQ(a.maxY(), f.minY());
            if (c.source.maxY() + 13 + f.height() <= H - 10) EXPECT_DOUBLE_EQ(f.minY(), c.source.maxY() + 13);
        }
        pop->dismiss(false);
        idle();
        source->removeFromSuperview();
    }
}
