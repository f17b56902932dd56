/*
 * Checks what view controllers are told, and in which order, as screens are pushed, popped,
 * presented, dismissed, switched by tab or swiped away. The logging controllers of a test append
 * to one shared list, so comparing it with an expected sequence checks the order across screens as
 * well as within one. Animated changes send their "will" calls at once and their "did" calls when
 * the clock has been moved past the transition, so tests call advance() or idle() before reading
 * the end state. The last two tests are tables of cases that look at the window and the stack
 * instead of the log.
 */
#include "UiTest.h"

#include "platform/uikit/AlertController.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"

using namespace uikit;
using Log = std::vector<std::string>;

namespace {
// Shared by pointer, so that controllers and delegates of one test write into the same sequence.
std::shared_ptr<Log> newLog() { return std::make_shared<Log>(); }
}  // namespace

TEST_F(UiTest, PushAndPopRunTheLifecycleInThePlatformsOrder) {
    auto log = newLog();
    auto a = std::make_shared<LoggingVC>("A", log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    EXPECT_EQ(*log, (Log{"A.didLoad", "A.willAppear", "A.didAppear"}));

    log->clear();
    auto b = std::make_shared<LoggingVC>("B", log);
    nav->push(b, true);
    // The new view is loaded before the old screen hears that it is leaving. The "did" calls are
    // still missing because the transition has not run yet.
    EXPECT_EQ(*log, (Log{"B.didLoad", "A.willDisappear", "B.willAppear"}));
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(*log, (Log{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(nav->navigationBar().backButton()->isHidden(), false);

    log->clear();
    // The popped controller is returned at once, while its "did disappear" comes only with the end
    // of the transition.
    auto popped = nav->pop(true);
    EXPECT_EQ(popped, b);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(*log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);

    // Pop-to skips the screens in between: only the top and the target hear of it.
    auto c = std::make_shared<LoggingVC>("C", log), d = std::make_shared<LoggingVC>("D", log);
    nav->push(c, false);
    nav->push(d, false);
    idle();
    log->clear();
    auto removed = nav->popTo(a.get(), false);
    idle();
    // The removed screens come back in stack order, lowest first, although the top one leaves
    // first.
    EXPECT_EQ(removed, (std::vector<ViewControllerPtr>{c, d}));
    // C was covered when it was removed, so it gets no calls at all.
    EXPECT_EQ(*log, (Log{"D.willDisappear", "A.willAppear", "D.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->pop(true), nullptr);  // the root stays
}

TEST_F(UiTest, PresentAndDismissRunTheLifecycleAndQueueUntilThePresenterAppears) {
    auto log = newLog();
    auto a = std::make_shared<LoggingVC>("A", log);
    auto launchAlert = std::make_shared<LoggingVC>("Alert", log);
    // This style keeps the presenter on screen, which is why A must not be told that it
    // disappears.
    launchAlert->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    // Presented before the screen is in a window: held, then shown once it has appeared.
    a->present(launchAlert, true);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // The request is counted as pending rather than dropped, and nothing counts as presented yet.
    EXPECT_EQ(a->pendingPresentationCount(), 1u);
    auto window = showWindow(a);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(a->presentedViewController(), launchAlert);
    // Counting instead of comparing the whole log catches a held presentation that is shown twice.
    // The count is taken again after the dismissal, when the screen must not come back.
    auto count = std::count(log->begin(), log->end(), "Alert.didAppear");
    EXPECT_EQ(count, 1);
    // Over full screen: the presenter stays on screen.
    EXPECT_EQ(std::count(log->begin(), log->end(), "A.willDisappear"), 0);
    launchAlert->dismiss(false);
    idle();
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(std::count(log->begin(), log->end(), "Alert.didAppear"), 1);

    log->clear();
    auto full = std::make_shared<LoggingVC>("F", log);
    bool completed = false;
    a->present(full, true, [&] { completed = true; });
    // With no style set, the presented screen covers the presenter, so A goes through a full
    // disappearance, unlike with the alert above.
    EXPECT_EQ(*log, (Log{"F.didLoad", "A.willDisappear", "F.willAppear"}));
    EXPECT_FALSE(completed);
    advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(completed);
    EXPECT_EQ(*log, (Log{"F.didLoad", "A.willDisappear", "F.willAppear", "A.didDisappear", "F.didAppear"}));
    EXPECT_EQ(full->presentingViewController(), a.get());
    // A second presentation while one is up is refused.
    auto other = std::make_shared<LoggingVC>("O", log);
    a->present(other, false);
    idle();
    // The refused controller must neither replace the one on screen nor be queued behind it:
    // idle() has given it the chance to appear.
    EXPECT_EQ(a->presentedViewController(), full);

    log->clear();
    full->dismiss(true);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(*log, (Log{"F.willDisappear", "A.willAppear", "F.didDisappear", "A.didAppear"}));
    EXPECT_EQ(full->presentingViewController(), nullptr);
    // A's view went away under the full screen, so it must be back in the window after the
    // dismissal.
    EXPECT_EQ(a->view()->window(), window.get());
}

TEST_F(UiTest, PresentingFromAChildUsesTheRootAndWaitsForTheChild) {
    auto log = newLog();
    auto a = std::make_shared<LoggingVC>("A", log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    auto sheet = std::make_shared<LoggingVC>("S", log);
    sheet->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    a->present(sheet, false);
    idle();
    // The child asked, but the stack that contains it becomes the presenter, on both ends of the
    // relation.
    EXPECT_EQ(nav->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), nav.get());
    // A form sheet on a phone leaves the presenter on screen, under a card.
    EXPECT_EQ(std::count(log->begin(), log->end(), "A.willDisappear"), 0);
    EXPECT_GT(sheet->view()->frame().y(), 0);
    sheet->dismiss(false);
    idle();

    // A screen pushed but not yet shown holds its presentation until it appears.
    auto b = std::make_shared<LoggingVC>("B", log);
    auto alert = std::make_shared<AlertController>("t", "m", AlertController::Style::Alert);
    nav->push(b, true);
    // B is in the stack but its push is still animating, so the alert has to wait for B's "did
    // appear", not merely for the stack being on screen.
    b->present(alert, true);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(nav->presentedViewController(), alert);
}

TEST_F(UiTest, AScreenCoveringTheWindowFollowsItWhenItTurnsAndACardIsPlacedAgainInsideIt) {
    auto log = newLog();
    auto a = std::make_shared<LoggingVC>("A", log);
    auto window = showWindow(std::make_shared<NavigationController>(a));
    auto full = std::make_shared<LoggingVC>("F", log);
    full->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    // Builds a chain of two presentations, the full screen on A and the card on the full screen,
    // so that turning the window has to reach both levels.
    a->present(full, false);
    idle();
    auto card = std::make_shared<LoggingVC>("C", log);
    card->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    full->present(card, false);
    idle();
    // A copy, so it still holds the old size when the window's frame changes; width and height are
    // then swapped.
    const auto size = window->bounds().size;
    window->setFrame({0, 0, size.height, size.width});  // turned to landscape
    idle();
    EXPECT_EQ(full->view()->frame(), window->bounds());
    // The card stays a card below the status bar, inside the turned window.
    const auto cardFrame = card->view()->convertRect(card->view()->bounds(), nullptr);
    EXPECT_NE(cardFrame, window->bounds());
    EXPECT_GT(cardFrame.minY(), 0);
    EXPECT_LE(cardFrame.maxY(), window->bounds().maxY());
    EXPECT_LE(cardFrame.maxX(), window->bounds().maxX());
}

TEST_F(UiTest, TabSwitchRunsTheLifecycleThenTellsTheDelegate) {
    auto log = newLog();
    auto r = std::make_shared<LoggingVC>("R", log), s = std::make_shared<LoggingVC>("S", log);
    auto tabs = std::make_shared<TabBarController>();
    auto navR = std::make_shared<NavigationController>(r), navS = std::make_shared<NavigationController>(s);
    tabs->setViewControllers({navR, navS});
    // Writes into the controllers' log, which shows where the delegate's call falls among the
    // lifecycle calls. The allow flag lets the test turn selection down later.
    struct Delegate : TabBarControllerDelegate {
        std::shared_ptr<Log> log;
        bool allow = true;
        bool shouldSelectViewController(TabBarController&, ViewController&) override { return allow; }
        void didSelectViewController(TabBarController&, ViewController&) override { log->push_back("didSelect"); }
    };
    auto d = std::make_shared<Delegate>();
    d->log = log;
    tabs->delegate = d;
    auto window = showWindow(tabs);
    // S is missing here: a tab that has not been selected does not load its view.
    EXPECT_EQ(*log, (Log{"R.didLoad", "R.willAppear", "R.didAppear"}));
    log->clear();
    ASSERT_EQ(tabs->tabBar().itemButtons().size(), 2u);
    // A tap on the second tab's button.
    auto button = tabs->tabBar().itemButtons()[1];
    // Taps take window coordinates, so the button's centre is converted out of its own.
    window->tap(button->convertPoint(button->bounds().center(), nullptr));
    // No time passes between the tap and this check, so a tab switch finishes at once, "did" calls
    // included, and the delegate hears last.
    EXPECT_EQ(*log, (Log{"S.didLoad", "R.willDisappear", "S.willAppear", "R.didDisappear", "S.didAppear", "didSelect"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    d->allow = false;
    log->clear();
    auto first = tabs->tabBar().itemButtons()[0];
    window->tap(first->convertPoint(first->bounds().center(), nullptr));
    // A refused tap leaves no trace: no lifecycle call, no "didSelect", and the selected index
    // unchanged.
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

TEST_F(UiTest, TabBarHidesWhileAScreenAboveTheRootAsksForIt) {
    auto root = std::make_shared<ViewController>();
    root->hidesBottomBarWhenPushed = true;  // the root's own flag does not count
    auto nav = std::make_shared<NavigationController>(root);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, std::make_shared<NavigationController>(std::make_shared<ViewController>())});
    auto window = showWindow(tabs);
    EXPECT_FALSE(tabs->tabBar().isHidden());

    auto camera = std::make_shared<ViewController>();
    camera->hidesBottomBarWhenPushed = true;
    // The bar is hidden as soon as the push returns, without waiting for idle().
    nav->push(camera, false);
    EXPECT_TRUE(tabs->tabBar().isHidden());
    // Still hidden under a plain screen pushed on top of it.
    auto detail = std::make_shared<ViewController>();
    nav->push(detail, false);
    EXPECT_TRUE(tabs->tabBar().isHidden());
    nav->popToRoot(false);
    EXPECT_FALSE(tabs->tabBar().isHidden());
    // Switching to a tab whose stack is plain shows it.
    nav->push(camera, false);
    tabs->setSelectedIndex(1);
    EXPECT_FALSE(tabs->tabBar().isHidden());
    // The bar follows the stack of the selected tab, so coming back to the stack with the camera
    // hides it again.
    tabs->setSelectedIndex(0);
    EXPECT_TRUE(tabs->tabBar().isHidden());
}

TEST_F(UiTest, InteractivePopIsRefusedOnAOneScreenStackAndPopsOtherwise) {
    auto log = newLog();
    auto a = std::make_shared<LoggingVC>("A", log);
    auto nav = std::make_shared<NavigationController>(a);
    // Counts how often it is asked, which separates a swipe refused by the stack from one refused
    // by the delegate.
    struct AlwaysYes : GestureRecognizerDelegate {
        int asked = 0;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
            ++asked;
            return true;
        }
    };
    auto yes = std::make_shared<AlwaysYes>();
    nav->interactivePopGestureRecognizer()->delegate = yes;
    auto window = showWindow(nav);
    // Drops the calls from showing the window, so that an empty log below means the swipe did
    // nothing.
    log->clear();
    window->drag({5, 400}, {300, 400});
    idle();
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(yes->asked, 0);  // refused before the delegate is asked
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    auto b = std::make_shared<LoggingVC>("B", log);
    nav->push(b, false);
    idle();
    log->clear();
    // A short swipe springs back: both screens go back to where they were.
    window->drag({5, 400}, {60, 400}, 8, 1.0);
    idle();
    EXPECT_EQ(nav->topViewController(), b);
    // A cancelled swipe first announces the pop, then announces the reverse. The "did" calls
    // follow only the final outcome: A did disappear, B did appear, and there is no "did
    // disappear" for B.
    EXPECT_EQ(*log, (Log{"B.willDisappear", "A.willAppear", "A.willDisappear", "B.willAppear", "A.didDisappear",
                         "B.didAppear"}));
    log->clear();
    window->drag({5, 400}, {300, 400});
    idle();
    // One question for the short swipe and one for the long one. The drag on the single-screen
    // stack added none.
    EXPECT_EQ(yes->asked, 2);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(*log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));

    // A delegate that pops by itself and refuses (the document screen's rule).
    struct PopsItself : GestureRecognizerDelegate {
        NavigationController* nav = nullptr;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
            // Pops from inside the question and then answers no, so the gesture does not pop as
            // well. The plain pointer is enough because the test holds the stack until its end.
            nav->popToRoot(true);
            return false;
        }
    };
    auto pops = std::make_shared<PopsItself>();
    pops->nav = nav.get();
    nav->interactivePopGestureRecognizer()->delegate = pops;
    nav->push(std::make_shared<ViewController>(), false);
    nav->push(std::make_shared<ViewController>(), false);
    idle();
    // With three screens on the stack, a swipe that popped by itself would leave two; the
    // delegate's pop to the root leaves one. The wait afterwards lets the animated pop finish.
    window->drag({5, 400}, {300, 400});
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Every way a screen leaves: popped (with and without the animation), popped
// to the root from above another, replaced in the stack, swiped back, and
// dismissed in each presentation style. Afterwards none of its views is in the
// window: a view left there is drawn under the screen that replaced it, and
// shows through wherever that screen is not opaque.
TEST_F(UiTest, AScreenThatLeavesTakesItsViewOutOfTheWindow) {
    using Step = std::function<void(NavigationController&, Window&, const ViewControllerPtr&)>;
    const auto pushed = [](NavigationController& nav, Window&, const ViewControllerPtr& s) {
        nav.push(s, false);
        idle();
    };
    // Makes an opening step for a style. The inner function keeps its own copy of the style, since
    // it runs long after this call has returned.
    const auto presented = [](ModalPresentationStyle style) -> Step {
        return [style](NavigationController& nav, Window&, const ViewControllerPtr& s) {
            s->modalPresentationStyle = style;
            // A pop-over points at something, so it is given the stack's view as its source.
            if (style == ModalPresentationStyle::Popover) s->popoverSourceView = nav.view();
            nav.topViewController()->present(s, false);
            idle();
        };
    };
    // The open step puts the screen up and the close step takes it away; the loop below does the
    // checking, so a new way of leaving needs only a new row.
    struct Case {
        std::string name;
        Step open, close;
    };
    const std::vector<Case> cases = {
        {"pop", pushed, [](auto& nav, auto&, auto&) { nav.pop(false); }},
        {"animated pop", pushed, [](auto& nav, auto&, auto&) { nav.pop(true); }},
        {"pop to the root over two", [](auto& nav, auto&, auto& s) {
             // Puts a plain screen between the root and the leaving one, so that popToRoot() has
             // two to remove.
             nav.push(std::make_shared<ViewController>(), false);
             nav.push(s, false);
         },
         [](auto& nav, auto&, auto&) { nav.popToRoot(true); }},
        {"replaced in the stack", pushed,
         [](auto& nav, auto&, auto&) {
             // Keeps the root and swaps the top. The stack stays two deep, so the screen leaves
             // without the stack getting shorter.
             nav.setViewControllers({nav.viewControllers().front(), std::make_shared<ViewController>()}, false);
         }},
        {"swiped back", pushed, [](auto&, auto& window, auto&) { window.drag({5, 400}, {300, 400}); }},
        {"full screen dismissed", presented(ModalPresentationStyle::FullScreen), [](auto&, auto&, auto& s) { s->dismiss(true); }},
        {"over full screen dismissed", presented(ModalPresentationStyle::OverFullScreen), [](auto&, auto&, auto& s) { s->dismiss(false); }},
        {"form sheet dismissed", presented(ModalPresentationStyle::FormSheet), [](auto&, auto&, auto& s) { s->dismiss(true); }},
        {"page sheet dismissed", presented(ModalPresentationStyle::PageSheet), [](auto&, auto&, auto& s) { s->dismiss(false); }},
        {"pop-over dismissed", presented(ModalPresentationStyle::Popover), [](auto&, auto&, auto& s) { s->dismiss(true); }},
        {"custom dismissed", presented(ModalPresentationStyle::Custom), [](auto&, auto&, auto& s) { s->dismiss(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so each starts with a reset before it builds its own
        // controllers and window.
        resetWorld();
        auto root = std::make_shared<ViewController>();
        root->view()->setBackgroundColor(Color::clear());
        auto nav = std::make_shared<NavigationController>(root);
        auto window = showWindow(nav);
        auto leaving = std::make_shared<ViewController>();
        c.open(*nav, *window, leaving);
        idle();
        // Guards against a hollow pass: a screen that never came up would meet the checks below
        // for free. isViewLoaded() is asked first because view() would load the view. The loop
        // goes on, so the other cases still run.
        if (!leaving->isViewLoaded() || !leaving->view()->superview()) {
            ADD_FAILURE() << "the screen was never shown";
            continue;
        }
        c.close(*nav, *window, leaving);
        advance(1);
        // This check matters for the pushed cases, where the screen was on the stack; the next one
        // matters for the presented cases, where it never was.
        EXPECT_NE(nav->topViewController(), leaving);  // it left
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_EQ(leaving->view()->window(), nullptr);
        EXPECT_FALSE(leaving->view()->superview());
        // Guards against taking out too much: the screen that is left must have its own view in
        // the window.
        EXPECT_EQ(nav->topViewController()->view()->window(), window.get());
    }
}

// The swipe back begins at the left edge of the stack's own view, wherever
// that view sits: a pane beside a side bar, a stack filling the window.
TEST_F(UiTest, SwipeBackBeginsAtTheLeftEdgeOfTheStacksOwnView) {
    // Start points are in window coordinates. With the pane at 80, a drag from 84 starts 4 inside
    // its edge, one from 5 starts 75 to the left of it, and one from 200 starts 120 inside it, so
    // only the first of these pops.
    struct Case {
        const char* name;
        Rect pane;     // where the stack's view sits in the window
        double fromX;  // where the drag starts
        bool pops;
    } cases[] = {
        {"stack filling the window, from its edge", {0, 0, 390, 844}, 5, true},
        {"pane beside a side bar, from its edge", {80, 0, 300, 844}, 84, true},
        {"pane beside a side bar, from the window's edge", {80, 0, 300, 844}, 5, false},
        {"pane beside a side bar, from its middle", {80, 0, 300, 844}, 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        // Embeds the stack by hand in the platform's order: add the child, place its view, then
        // tell it that the move is done.
        root->addChildViewController(nav);
        nav->view()->setFrame(c.pane);
        root->view()->addSubview(nav->view());
        nav->didMoveToParentViewController(root.get());
        idle();
        // The pushed screen is a list that scrolls up and down.
        auto list = std::make_shared<ViewController>();
        auto scroll = std::make_shared<ScrollView>(Rect{0, 0, c.pane.width(), c.pane.height()});
        // The content is as wide as the pane and taller than it, so it scrolls only vertically.
        // The sideways drag starts over this list and must still reach the stack's swipe.
        scroll->setContentSize({c.pane.width(), 3000});
        list->view()->addSubview(scroll);
        nav->push(list, false);
        idle();
        window->drag({c.fromX, 400}, {c.fromX + 250, 400});
        advance(1);
        // The stack holds its root and the list, so a pop leaves one and a refused swipe leaves
        // both.
        EXPECT_EQ(nav->viewControllers().size(), c.pops ? 1u : 2u);
    }
}
