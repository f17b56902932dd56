/*
 * Drives pop-up cards, pop-overs, action sheets and alerts through real taps, drags and key
 * presses, and checks where they sit and who gets the input. The tests step time by hand: advance
 * runs a span of time so that transitions and completions can finish, and idle lets pending work
 * settle before frames are read or input is sent. Many checks convert rectangles and points to
 * window coordinates with a null target view, since cards, sheets and pop-overs have different
 * parents. The table-driven tests start most cases from resetWorld, so nothing shown by one case
 * can answer the input of the next.
 */
#include "UiTest.h"

#include <algorithm>

#include <cmath>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/PopupPresenter.h"

using namespace uikit;

namespace {
// A key window with an empty root controller and a popup around a 301 by 276 card. The card is
// declared before the popup because members are initialised in that order and the presenter is
// built from the card.
struct PopupScene {
    std::shared_ptr<Window> window;
    std::shared_ptr<View> card = std::make_shared<View>(Rect{0, 0, 301, 276});
    std::shared_ptr<PopupPresenter> popup = std::make_shared<PopupPresenter>(card);
    int outside = 0;
    explicit PopupScene(UiTest*) {
        window = std::make_shared<Window>();
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
        // The callback holds this scene's address, so a scene must not be copied or moved while
        // its popup can still be touched.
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
    // An outside tap is reported through maskTouched even when it does not close the popup.
    // Closing depends on dismissOnMaskTouched, which this test leaves at its default.
    EXPECT_EQ(s.outside, 1);
    EXPECT_TRUE(s.popup->isPresenting());
    s.window->tap(s.card->convertPoint({150, 100}, nullptr));  // on the card: not outside
    EXPECT_EQ(s.outside, 1);

    bool gone = false;
    s.popup->dismiss([&] { gone = true; });
    // The end position can be read right after dismiss, as with show, while the completion and the
    // removal from the window wait for the duration.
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
    // The tap both closes the popup and calls maskTouched; the one does not replace the other.
    EXPECT_EQ(s.outside, 1);

    // The same presenter is shown again after a dismissal, so it must not keep state that blocks a
    // second show.
    s.popup->show();
    idle();
    // The card's centre in window coordinates, {195, 422}. Both drags start here, which works for
    // the second because the first has let the card return to its resting frame.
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
    // Case rectangles are built from the window's size, so "at the bottom" holds whatever the iPad
    // profile's dimensions are.
    const double H = window->bounds().height(), W = window->bounds().width();
    // Pairs a source rectangle and the arrow directions allowed with the one expected. An up arrow
    // means the pop-over is below its source, a down arrow that it is above.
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
        // The arrow is not part of the pop-over's view but a sibling under the same superview, so
        // its frame and f share one coordinate system.
        for (auto& v : pop->view()->superview()->subviews())
            if (v->className() == "UIPopoverArrowView") arrow = v;
        ASSERT_TRUE(arrow);
        Rect a = arrow->frame();
        // The arrow aims at the source's middle but keeps its own middle at least 19 points in
        // from the pop-over's sides. For the 200 wide pop-over that leaves a range of 162 points.
        EXPECT_DOUBLE_EQ(a.midX(), std::clamp(c.source.midX(), f.minX() + 19, f.maxX() - 19));
        if (c.arrow == PopoverArrowDirectionDown) {
            // The arrow fills a 13 point strip between the two. With the source at y 300, the
            // pop-over ends at 287 and, being 192 high, starts at 95.
            EXPECT_DOUBLE_EQ(f.maxY() + 13, c.source.minY());  // above, clear of the source
            EXPECT_DOUBLE_EQ(a.minY(), f.maxY());
        } else {
            EXPECT_DOUBLE_EQ(a.maxY(), f.minY());
            // The gap is checked only if the pop-over fits below with 10 points to spare. In the
            // first case 360 + 13 + 192 = 565 fits, so it starts at 373; with the source at the
            // bottom edge and only an up arrow allowed it cannot fit, and just the arrow's contact
            // is checked.
            if (c.source.maxY() + 13 + f.height() <= H - 10) { EXPECT_DOUBLE_EQ(f.minY(), c.source.maxY() + 13); }
        }
        pop->dismiss(false);
        idle();
        // The root stays for all cases, so each one takes its pop-over and source away again
        // before the next.
        source->removeFromSuperview();
    }
}

// An action sheet or pop-over opened from a control anywhere (the window's
// screen, a form sheet, another pop-over, against the window's edges, the
// iPad turned) shows at the control, wholly inside the window, every item
// taking a tap.
TEST_F(UiTest, PopoversFromInsideSheetsAndPopoversSitAtTheirSourceInsideTheWindow) {
    // Says which screen holds the source: the root itself, a form sheet over it, or a pop-over
    // over it. The action sheet is then presented from that holder, so the last two give a
    // pop-over on top of another presentation.
    enum class Inside { Screen, FormSheet, Popover };
    struct Case {
        const char* name;
        Inside inside;
        Rect source;  // in the screen that holds it
        bool landscape = false;
        bool turnWhileOpen = false;  // the iPad turns once both are shown
    } cases[] = {
        {"plain", Inside::Screen, {400, 300, 80, 44}},
        {"form sheet's tool bar", Inside::FormSheet, {20, 560, 100, 50}},
        {"form sheet's top right", Inside::FormSheet, {480, 10, 50, 40}},
        {"pop-over's bottom row", Inside::Popover, {10, 430, 150, 44}},
        {"window's top left", Inside::Screen, {0, 0, 44, 44}},
        {"window's bottom right", Inside::Screen, {1024 - 44, 1366 - 44, 44, 44}},
        {"window's left edge, middle", Inside::Screen, {0, 660, 30, 44}},
        {"form sheet, turned", Inside::FormSheet, {20, 560, 100, 50}, true},
        {"window's bottom right, turned", Inside::Screen, {1366 - 44, 1024 - 44, 44, 44}, true},
        {"form sheet's tool bar, turned while open", Inside::FormSheet, {20, 560, 100, 50}, false, true},
        {"pop-over's bottom row, turned while open", Inside::Popover, {10, 430, 150, 44}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        DeviceProfile::setCurrent(DeviceProfile::ipad());
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        // Turned before anything is presented, so layout starts out in landscape. The
        // turnWhileOpen cases resize later instead, when holder and sheet are both up and must
        // move to fit.
        if (c.landscape) window->setHostSize({1366, 1024});
        idle();
        ViewControllerPtr holder = root;
        if (c.inside == Inside::FormSheet) {
            holder = std::make_shared<ViewController>();
            holder->modalPresentationStyle = ModalPresentationStyle::FormSheet;
            root->present(holder, false);
        } else if (c.inside == Inside::Popover) {
            auto anchor = std::make_shared<View>(Rect{600, 200, 40, 40});
            root->view()->addSubview(anchor);
            holder = std::make_shared<ViewController>();
            holder->modalPresentationStyle = ModalPresentationStyle::Popover;
            holder->preferredContentSize = {320, 480};
            holder->popoverSourceView = anchor;
            holder->popoverSourceRect = anchor->bounds();
            root->present(holder, false);
        }
        // The holder must be presented and laid out before the source button goes into its view.
        idle();
        auto source = std::make_shared<Button>(ButtonType::System, c.source);
        holder->view()->addSubview(source);
        idle();
        auto sheet = std::make_shared<AlertController>("", "", AlertController::Style::ActionSheet);
        int chosen = 0;
        sheet->addAction("Open With", AlertAction::Style::Default, [&](AlertAction&) { chosen = 1; });
        sheet->addAction("Copy", AlertAction::Style::Default, [&](AlertAction&) { chosen = 2; });
        sheet->addAction("Cancel", AlertAction::Style::Cancel);
        sheet->modalPresentationStyle = ModalPresentationStyle::Popover;
        sheet->popoverSourceView = source;
        sheet->popoverSourceRect = source->bounds();
        holder->present(sheet, false);
        idle();
        if (c.turnWhileOpen) {
            window->setHostSize({1366, 1024});
            idle();
        }
        // Turning the iPad must not close the sheet, and the checks below read its superview, so
        // the test stops here if it is gone.
        ASSERT_EQ(holder->presentedViewController(), sheet);
        // A sheet that holds the source lies inside the window too.
        const Rect held = holder->view()->convertRect(holder->view()->bounds(), nullptr);
        // Half a point is taken off the far corner so that a sheet ending exactly on the window's
        // edge passes even if contains leaves out that edge.
        EXPECT_TRUE(window->bounds().contains(held.origin) &&
                    window->bounds().contains({held.maxX() - 0.5, held.maxY() - 0.5}))
            << held.minX() << "," << held.minY() << " " << held.width() << "x" << held.height();
        // Read after any turn, so the limits are those of the window as it is now.
        const Rect win = window->bounds();
        const Rect f = sheet->view()->convertRect(sheet->view()->bounds(), nullptr);
        EXPECT_GE(f.minX(), win.minX());
        EXPECT_GE(f.minY(), win.minY());
        EXPECT_LE(f.maxX(), win.maxX());
        EXPECT_LE(f.maxY(), win.maxY());
        // Its arrow's tip touches the source.
        ViewPtr arrow;
        for (auto& v : sheet->view()->superview()->subviews())
            if (v->className() == "UIPopoverArrowView") arrow = v;
        ASSERT_TRUE(arrow);
        const Rect a = arrow->convertRect(arrow->bounds(), nullptr);
        const Rect s = source->convertRect(source->bounds(), nullptr);
        // The tip is the middle of the arrow's side that faces the source: its top for an up
        // arrow, its left for a left one. The default case is the right arrow.
        Point tip;
        switch (sheet->popoverArrowDirection()) {
            case PopoverArrowDirectionUp: tip = {a.midX(), a.minY()}; break;
            case PopoverArrowDirectionDown: tip = {a.midX(), a.maxY()}; break;
            case PopoverArrowDirectionLeft: tip = {a.minX(), a.midY()}; break;
            default: tip = {a.maxX(), a.midY()}; break;
        }
        // Distance from a point to a rectangle, one axis at a time: zero between the edges, else
        // the gap to the nearer edge. For a source from x 400 to 480, a tip at 440 gives max(-40,
        // 0, -40) = 0 and one at 483 gives 3.
        const double dx = std::max({s.minX() - tip.x, 0.0, tip.x - s.maxX()});
        const double dy = std::max({s.minY() - tip.y, 0.0, tip.y - s.maxY()});
        EXPECT_LE(std::hypot(dx, dy), 1.0) << "tip " << tip.x << "," << tip.y << " source " << s.minX() << ","
                                           << s.minY() << " " << s.width() << "x" << s.height();
        // Every item shows inside the pop-over and a tap there reaches it;
        // the items fill it (a menu, no empty or dimmed space around them).
        double itemsTop = 1e9, itemsBottom = -1e9;
        for (const char* item : {"Open With", "Copy"}) {
            // The titles must match those added above, because the search result is dereferenced
            // without a test for end. Cancel is left out of the list.
            auto button = sheet->buttonForAction(
                std::find_if(sheet->actions().begin(), sheet->actions().end(), [&](auto& x) { return x->title == item; })->get());
            ASSERT_TRUE(button) << item;
            const Point p = button->convertPoint(button->bounds().center(), nullptr);
            EXPECT_TRUE(f.contains(p)) << item;
            const Rect r = button->convertRect(button->bounds(), nullptr);
            itemsTop = std::min(itemsTop, r.minY());
            itemsBottom = std::max(itemsBottom, r.maxY());
            auto hit = window->hitTest(p);
            bool reaches = false;
            // The hit view may be a child of the button, such as its label, so the walk goes up
            // the superviews until it meets the button or runs out.
            for (auto* h = hit.get(); h; h = h->superviewRaw()) reaches = reaches || h == button.get();
            EXPECT_TRUE(reaches) << item << " at " << p.x << "," << p.y;
        }
        // Open With and Copy together must span the pop-over from top to bottom within a point,
        // which leaves no room for a Cancel row.
        EXPECT_NEAR(itemsTop, f.minY(), 1);
        EXPECT_NEAR(itemsBottom, f.maxY(), 1);
        // A tap on an item runs it.
        auto copy = sheet->buttonForAction(sheet->actions()[1].get());
        window->tap(copy->convertPoint(copy->bounds().center(), nullptr));
        advance(1);
        EXPECT_EQ(chosen, 2);
        EXPECT_FALSE(holder->presentedViewController());
    }
}

// Escape and Return go to the pop-up on top, whichever came last of a
// pop-up view and a presented controller: Escape taps the cancel control
// (without one, a card a tap outside dismisses goes as on such a tap), Return
// the default control, unless a text field being edited in the pop-up takes
// Return itself. A control that cannot be tapped is not tapped.
TEST_F(UiTest, ThePopUpOnTopAnswersEscapeAndReturnWithItsControls) {
    enum class Key { Escape, Return };
    // Whether an alert is also up, and whether it was presented before the card (below it) or
    // after (above it).
    enum class Other { None, AlertBelow, AlertAbove };
    // The flags set the scene up and the numbers after them are the expected counts. The card
    // stays shown when a control is tapped, because the handlers here only count and do not
    // dismiss.
    const struct {
        const char* name;
        Key key;
        bool controls, dismissOnMask, fieldInCard, confirmDisabled;
        Other other;
        int cancels, confirms, fieldReturns;
        bool cardShown;
        std::vector<std::string> alertRan;
    } cases[] = {
        {"escape_taps_cancel", Key::Escape, true, false, false, false, Other::None, 1, 0, 0, true, {}},
        {"return_taps_the_default", Key::Return, true, false, false, false, Other::None, 0, 1, 0, true, {}},
        {"escape_without_controls_acts_as_a_tap_outside", Key::Escape, false, true, false, false, Other::None, 0, 0, 0,
         false, {}},
        {"escape_without_controls_on_a_card_only_its_buttons_end", Key::Escape, false, false, false, false,
         Other::None, 0, 0, 0, true, {}},
        {"return_goes_to_the_field_being_edited_in_the_card", Key::Return, true, false, true, false, Other::None, 0, 0,
         1, true, {}},
        {"escape_with_a_field_being_edited_still_cancels", Key::Escape, true, false, true, false, Other::None, 1, 0, 0,
         true, {}},
        {"a_disabled_default_is_not_tapped", Key::Return, true, false, false, true, Other::None, 0, 0, 0, true, {}},
        {"a_card_over_an_alert_answers_first", Key::Escape, true, false, false, false, Other::AlertBelow, 1, 0, 0,
         true, {}},
        {"an_alert_over_a_card_answers_first", Key::Return, true, false, false, false, Other::AlertAbove, 0, 0, 0,
         true, {"OK"}},
    };
    for (const auto& c : cases) {
        resetWorld();
        PopupScene s(this);
        int cancels = 0, confirms = 0, fieldReturns = 0;
        // The two buttons fill the card's bottom 50 points, 226 to 276, with a one point gap
        // between them: 0 to 150 and 151 to 301.
        auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{0, 226, 150, 50});
        auto confirm = std::make_shared<Button>(ButtonType::Custom, Rect{151, 226, 150, 50});
        cancel->addAction(ControlEventTouchUpInside, [&](Control&) { ++cancels; });
        confirm->addAction(ControlEventTouchUpInside, [&](Control&) { ++confirms; });
        confirm->setEnabled(!c.confirmDisabled);
        s.card->addSubview(cancel);
        s.card->addSubview(confirm);
        auto field = std::make_shared<TextField>(Rect{20, 80, 260, 40});
        field->addAction(ControlEventEditingDidEndOnExit, [&](Control&) { ++fieldReturns; });
        s.card->addSubview(field);
        // Both buttons are on the card in every case; this alone ties them to the keys, the first
        // to Escape and the second to Return. Without it, Escape must leave the visible cancel
        // button untapped.
        if (c.controls) s.popup->keyControls = {cancel, confirm};
        s.popup->dismissOnMaskTouched = c.dismissOnMask;
        s.popup->popStyle = PopupPopStyle::None;
        s.popup->dismissStyle = PopupDismissStyle::None;
        std::vector<std::string> ran;
        auto alert = std::make_shared<AlertController>("Delete?", "", AlertController::Style::Alert);
        alert->addAction("Cancel", AlertAction::Style::Cancel, [&](AlertAction& a) { ran.push_back(a.title); });
        alert->addAction("OK", AlertAction::Style::Default, [&](AlertAction& a) { ran.push_back(a.title); });
        auto root = s.window->rootViewController();
        // The order of the two presentations is what is being tested, so the alert goes up either
        // before the card's show or after it, with idle between them.
        if (c.other == Other::AlertBelow) root->present(alert, false);
        idle();
        s.popup->show();
        idle();
        if (c.other == Other::AlertAbove) root->present(alert, false);
        idle();
        // The field is in the card in every case and matters only once it has focus, which it
        // takes after the card is on screen.
        if (c.fieldInCard) field->becomeFirstResponder();
        auto& app = Application::shared();
        if (c.key == Key::Escape) app.sendEscape();
        else app.sendReturn();
        advance(1);
        EXPECT_EQ(cancels, c.cancels) << c.name;
        EXPECT_EQ(confirms, c.confirms) << c.name;
        EXPECT_EQ(fieldReturns, c.fieldReturns) << c.name;
        EXPECT_EQ(s.popup->isPresenting(), c.cardShown) << c.name;
        EXPECT_EQ(ran, c.alertRan) << c.name;
        // Cards that are meant to stay up are closed here, and time is run on, while the counters
        // and the scene captured by reference still exist.
        if (s.popup->isPresenting()) s.popup->dismiss();
        advance(1);
    }
}

// An alert confirms on Return with no field too (its confirming action); an
// action sheet has no default unless it names one.
TEST_F(UiTest, ReturnConfirmsAnAlertButNotAnActionSheetWithoutAPreferredAction) {
    // The same three actions are used for both styles and no preferred action is set, so the style
    // alone accounts for the different outcome.
    for (auto style : {AlertController::Style::Alert, AlertController::Style::ActionSheet}) {
        resetWorld();
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        std::vector<std::string> ran;
        auto alert = std::make_shared<AlertController>("Rate", "", style);
        alert->addAction("Cancel", AlertAction::Style::Cancel, [&](AlertAction& a) { ran.push_back(a.title); });
        alert->addAction("Later", AlertAction::Style::Default, [&](AlertAction& a) { ran.push_back(a.title); });
        alert->addAction("Rate", AlertAction::Style::Default, [&](AlertAction& a) { ran.push_back(a.title); });
        root->present(alert, false);
        idle();
        Application::shared().sendReturn();
        advance(1);
        const bool sheet = style == AlertController::Style::ActionSheet;
        // Later and Rate are both default actions and the alert runs Rate, the one added last. The
        // action sheet runs nothing and stays presented.
        EXPECT_EQ(ran, sheet ? std::vector<std::string>{} : std::vector<std::string>{"Rate"});
        EXPECT_EQ(root->presentedViewController() != nullptr, sheet);
    }
}
