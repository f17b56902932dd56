/*
 * Sends synthetic touches to a window and checks which of its controls and gesture recognizers
 * respond, and in which states. Touches go in through tap(), drag() or single phases, and
 * recognizers answer through callbacks that the tests count or log. Time passes only by advance(),
 * so waits such as the double-tap limit are exact and need no real delay.
 */
#include "UiTest.h"

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"

using namespace uikit;

namespace {
// A button inside a container inside a window, with the tap recognizer on the window, so a touch
// on the button concerns both.
struct TouchScene {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<View> container = std::make_shared<View>(Rect{0, 0, 390, 844});
    std::shared_ptr<Button> button = std::make_shared<Button>(ButtonType::Custom, Rect{100, 100, 80, 40});
    int buttonTaps = 0, recognizerTaps = 0;
    std::shared_ptr<TapGestureRecognizer> tap;
    TouchScene() {
        window->addSubview(container);
        container->addSubview(button);
        // The callbacks hold this, so a TouchScene must stay where it was constructed; a copy
        // would still count into the original.
        button->addAction(ControlEventTouchUpInside, [this](Control&) { ++buttonTaps; });
        tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { ++recognizerTaps; });
        window->addGestureRecognizer(tap);
        window->makeKeyAndVisible();
    }
};
}  // namespace

TEST_F(UiTest, ButtonTapWinsOverAnAncestorsSingleTapRecognizer) {
    TouchScene s;
    // Inside the button, which covers x 100 to 180 and y 100 to 140. The later tap at (300, 500)
    // meets only the container.
    s.window->tap({120, 110});
    EXPECT_EQ(s.buttonTaps, 1);
    EXPECT_EQ(s.recognizerTaps, 0);
    s.window->tap({300, 500});
    EXPECT_EQ(s.buttonTaps, 1);
    EXPECT_EQ(s.recognizerTaps, 1);
    // A double-tap recogniser on the ancestor is not held back by the control rule.
    auto dbl = std::make_shared<TapGestureRecognizer>();
    dbl->numberOfTapsRequired = 2;
    int doubles = 0;
    dbl->addAction([&](GestureRecognizer&) { ++doubles; });
    s.container->addGestureRecognizer(dbl);
    s.window->tap({120, 110});
    s.window->tap({120, 110});
    EXPECT_EQ(doubles, 1);
}

TEST_F(UiTest, RecognitionCancelsTheTouchInTheView) {
    TouchScene s;
    int cancels = 0;
    s.button->addAction(ControlEventTouchCancel, [&](Control&) { ++cancels; });
    int pans = 0;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        // The action runs for later states of the pan too, so only Began is counted.
        if (g.state() == GestureState::Began) ++pans;
    });
    s.container->addGestureRecognizer(pan);
    s.window->drag({120, 110}, {120, 300});
    EXPECT_EQ(pans, 1);
    // The button had already received the touch when the pan began. It must get a cancel in place
    // of the touch-up, or it would fire or stay highlighted.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(s.buttonTaps, 0);
    EXPECT_FALSE(s.button->isHighlighted());
}

TEST_F(UiTest, SingleTapWaitsForTheDoubleTapToFailOnTheVirtualClock) {
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    std::vector<std::string> log;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { log.push_back("single"); });
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { log.push_back("double"); });
    dbl->numberOfTapsRequired = 2;
    single->requireToFail(dbl);
    window->addGestureRecognizer(single);
    window->addGestureRecognizer(dbl);

    window->tap({50, 50});
    EXPECT_TRUE(log.empty());
    // Still inside the 0.35 s in which a second tap could arrive, so the single tap is held back.
    advance(0.2);
    EXPECT_TRUE(log.empty());
    advance(0.2);  // the double tap gave up after 0.35 s
    EXPECT_EQ(log, (std::vector<std::string>{"single"}));

    log.clear();
    window->tap({50, 50});
    advance(0.1);
    window->tap({52, 51});
    // Waits well past the limit, so a single tap that was merely delayed would show up in the log.
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"double"}));
}

TEST_F(UiTest, LongPressBeginsAfterItsDurationAndFailsWhenTheFingerMoves) {
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    std::vector<GestureState> states;
    auto lp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    window->addGestureRecognizer(lp);

    window->sendTouch(TouchPhase::Began, {100, 100});
    advance(0.4);
    EXPECT_TRUE(states.empty());
    // Now 0.6 s after the touch began; the press duration therefore lies between 0.4 and 0.6 s.
    advance(0.2);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    // Once the press has begun, movement is reported as a change and no longer makes it fail.
    window->sendTouch(TouchPhase::Moved, {110, 100});
    window->sendTouch(TouchPhase::Ended, {110, 100});
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));

    states.clear();
    window->sendTouch(TouchPhase::Began, {100, 100});
    // The same finger moves 30 points before the duration has passed, so the press fails and
    // waiting longer does not revive it.
    window->sendTouch(TouchPhase::Moved, {130, 100});
    advance(1);
    window->sendTouch(TouchPhase::Ended, {130, 100});
    EXPECT_TRUE(states.empty());
}

TEST_F(UiTest, RecognizerTargetIsHeldWeaklyAndDelegateCanRefuse) {
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    int fired = 0;
    auto tap = std::make_shared<TapGestureRecognizer>();
    auto owner = std::make_shared<int>(0);
    // The action must not capture owner itself, as that would keep it alive and the reset below
    // would not silence the action.
    tap->addTarget(owner, [&](GestureRecognizer&) { ++fired; });
    window->addGestureRecognizer(tap);
    window->tap({10, 10});
    EXPECT_EQ(fired, 1);
    owner.reset();
    window->tap({10, 10});
    EXPECT_EQ(fired, 1);

    struct No : GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
    };
    auto no = std::make_shared<No>();
    int fired2 = 0;
    auto tap2 = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++fired2; });
    tap2->delegate = no;
    window->addGestureRecognizer(tap2);
    window->tap({10, 10});
    EXPECT_EQ(fired2, 0);
    // Removal also has to clear the recognizer's link back to its view.
    window->removeGestureRecognizer(tap2.get());
    EXPECT_EQ(tap2->view(), nullptr);
}
