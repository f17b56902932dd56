/*
 * Drives alerts and action sheets the way a user would: each test shows a root controller in a
 * window, presents an alert over it, sends taps, typed text or keys, then compares what is
 * presented, who is editing and which handlers ran. Handlers record the title of their action, so
 * one list shows both that an action ran and in what order. Time moves on request alone: an
 * animated present or a dismissal needs advance() before its result can be checked, while an
 * unanimated present is followed by idle(). Taps are given in window coordinates, so points taken
 * from a view are converted first.
 */
#include "UiTest.h"

#include "platform/uikit/AlertController.h"
#include "platform/uikit/TextView.h"

using namespace uikit;

namespace {
// A root controller and an alert with two actions, Cancel at index 0 and Discard at index 1. The
// handlers hold a raw pointer to the scene, so it must stay where it was built, neither copied nor
// moved, for as long as an action can still run.
struct AlertScene {
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<AlertController> alert;
    // Titles of the actions whose handlers ran, in order; empty means none did.
    std::vector<std::string> ran;
    AlertScene(AlertController::Style style) {
        alert = std::make_shared<AlertController>("Discard?", "The pages will be lost.", style);
        alert->addAction("Cancel", AlertAction::Style::Cancel, [this](AlertAction& a) { ran.push_back(a.title); });
        alert->addAction("Discard", AlertAction::Style::Destructive, [this](AlertAction& a) { ran.push_back(a.title); });
    }
};
}  // namespace

TEST_F(UiTest, AlertDismissesOnATapOutsideWithoutRunningAnAction) {
    // Each style gets its own scene and window, so the second round does not start from an alert
    // already dismissed.
    for (auto style : {AlertController::Style::Alert, AlertController::Style::ActionSheet}) {
        AlertScene s(style);
        s.alert->dismissOnTapOutside = true;
        auto window = showWindow(s.root);
        s.root->present(s.alert, true);
        advance(1);
        // Without this stop the null check after the tap would also pass for an alert that had
        // never come up.
        ASSERT_EQ(s.root->presentedViewController(), s.alert);
        window->tap({20, 60});  // on the dimmed area, away from the box
        advance(1);
        EXPECT_EQ(s.root->presentedViewController(), nullptr);
        // Going away by an outside tap is not the same as cancelling: not even the Cancel handler
        // runs.
        EXPECT_TRUE(s.ran.empty());
    }
}

TEST_F(UiTest, AlertStaysOnATapOutsideUnlessAskedAndRunsTheTappedActionAfterDismissal) {
    AlertScene s(AlertController::Style::Alert);
    auto window = showWindow(s.root);
    s.root->present(s.alert, true);
    advance(1);
    // dismissOnTapOutside is left at its default here, so the point that closes the alert in the
    // test above must leave it up.
    window->tap({20, 60});
    advance(1);
    EXPECT_EQ(s.root->presentedViewController(), s.alert);

    // Actions keep the order in which they were added, so index 1 is Discard.
    auto button = s.alert->buttonForAction(s.alert->actions()[1].get());
    ASSERT_TRUE(button);
    // A tap on the box itself (not on a button) does nothing.
    auto box = s.alert->contentBox();
    // Ten points below the top edge, halfway across, is on the box but above its buttons. The
    // point is converted from the box's coordinates to the window's because tap() takes the
    // latter.
    window->tap(box->convertPoint({box->bounds().midX(), 10}, nullptr));
    advance(1);
    EXPECT_EQ(s.root->presentedViewController(), s.alert);
    // No time passes between this tap and the next check, so the dismissal is still under way when
    // the list is found empty.
    window->tap(button->convertPoint(button->bounds().center(), nullptr));
    EXPECT_TRUE(s.ran.empty());  // the handler waits for the alert to leave
    advance(1);
    // Comparing the whole list also catches a handler that runs twice, or Cancel running along
    // with Discard.
    EXPECT_EQ(s.ran, (std::vector<std::string>{"Discard"}));
    EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST_F(UiTest, AlertTextFieldsTakeTypedText) {
    AlertScene s(AlertController::Style::Alert);
    s.alert->addTextField([](TextField& tf) { tf.placeholder = "Name"; });
    auto window = showWindow(s.root);
    s.root->present(s.alert, false);
    // The alert was presented without animation, so letting pending work finish is enough before
    // its field has a place to tap.
    idle();
    auto tf = s.alert->textFields().at(0);
    window->tap(tf->convertPoint(tf->bounds().center(), nullptr));
    EXPECT_TRUE(tf->isFirstResponder());
    EXPECT_TRUE(Application::shared().isKeyboardVisible());
    Application::shared().sendText("Receipts 收据");
    // Backspace must take away a whole character. The last one is three bytes long in UTF-8, so
    // removing a single byte would leave broken text instead of "Receipts 收".
    Application::shared().sendBackspace();
    EXPECT_EQ(tf->text(), "Receipts 收");
    // The keyboard state is read straight after this call, with no time advanced: it follows the
    // first responder at once.
    tf->resignFirstResponder();
    EXPECT_FALSE(Application::shared().isKeyboardVisible());
}

TEST_F(UiTest, AlertStacksTwoActionsWhoseTitlesDoNotFitSideBySide) {
    struct Case {
        // Title of the second button; the first is "Cancel" in both cases, so this length alone
        // decides the layout.
        const char* second;
        bool sideBySide;
    } cases[] = {{"Discard", true}, {"Discard every page of it", false}};
    for (const auto& c : cases) {
        auto root = std::make_shared<ViewController>();
        auto alert = std::make_shared<AlertController>("Discard?", "", AlertController::Style::Alert);
        alert->addAction("Cancel", AlertAction::Style::Cancel, nullptr);
        alert->addAction(c.second, AlertAction::Style::Default, nullptr);
        auto window = showWindow(root);
        root->present(alert, false);
        idle();
        auto first = alert->buttonForAction(alert->actions()[0].get());
        auto second = alert->buttonForAction(alert->actions()[1].get());
        ASSERT_TRUE(first && second);
        // Two buttons in a row share the box equally. In a box 280 wide, for example, each would
        // be 140, and stacked ones would be 280.
        const double half = alert->contentBox()->bounds().width() / 2;
        // Equal tops mean one row and different tops mean a stack; the width check below then
        // confirms that the buttons fill the box either way.
        EXPECT_EQ(first->frame().y() == second->frame().y(), c.sideBySide) << c.second;
        EXPECT_DOUBLE_EQ(second->frame().width(), c.sideBySide ? half : 2 * half) << c.second;
    }
}

// A sheet of actions alone (the text-share sheet) has no empty header above
// its first action; a title, a message or a field keeps its room.
TEST_F(UiTest, SheetWithoutHeaderStartsWithItsFirstAction) {
    struct Case {
        const char* title;
        const char* message;
        bool field;
        // Whether room is expected above the first action. One non-empty text, title or message,
        // is enough for it.
        bool header;
    } cases[] = {
        {"", "", false, false},
        {"Share", "", false, true},
        {"", "Choose how", false, true},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<ViewController>();
        auto sheet = std::make_shared<AlertController>(c.title, c.message, AlertController::Style::ActionSheet);
        sheet->addAction("Copy", AlertAction::Style::Default, nullptr);
        sheet->addAction("Cancel", AlertAction::Style::Cancel, nullptr);
        auto window = showWindow(root);
        root->present(sheet, false);
        idle();
        auto copy = sheet->buttonForAction(sheet->actions()[0].get());
        ASSERT_TRUE(copy);
        // A top of exactly 0 puts the button at the very start of its container, so even a sliver
        // of empty header would fail the first case.
        EXPECT_EQ(copy->frame().y() > 0, c.header) << c.title << "|" << c.message;
    }
}

// An alert being typed into stays above the keyboard on every device: the
// field and the actions under it are in view.
TEST_F(UiTest, AlertWithAFieldRisesAboveTheKeyboard) {
    for (auto device : {DeviceProfile::iphone(), DeviceProfile::iphoneSE(), DeviceProfile::ipad()}) {
        // The profile is set before the window is made, so that the window and the alert are laid
        // out for that device.
        DeviceProfile::setCurrent(device);
        AlertScene s(AlertController::Style::Alert);
        s.alert->addTextField([](TextField& tf) { tf.placeholder = "Name"; });
        auto window = showWindow(s.root);
        s.root->present(s.alert, false);
        idle();
        auto tf = s.alert->textFields().at(0);
        tf->becomeFirstResponder();
        idle();
        ASSERT_TRUE(Application::shared().isKeyboardVisible());
        // The box is taken into window coordinates so that it can be compared with the keyboard's
        // frame and the safe area.
        const Rect box = s.alert->contentBox()->convertRect(s.alert->contentBox()->bounds(), nullptr);
        EXPECT_LE(box.maxY(), Application::shared().keyboardFrame().minY()) << device.model;
        // Rising must not push the box out at the top either; on a short screen both limits matter
        // at once.
        EXPECT_GE(box.minY(), window->windowSafeAreaInsets().top) << device.model;
        // The keyboard is put away before the next device, so each round starts with it hidden.
        tf->resignFirstResponder();
        idle();
    }
}

// Return on a desktop keyboard in an alert's field: in the last field it runs
// the confirming action (the preferred one, else the last that is not a
// cancel) as a tap on its button would; nothing while that action is off; in
// an earlier field it goes on to the next.
TEST_F(UiTest, ReturnInAnAlertFieldConfirms) {
    using Style = AlertAction::Style;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Style>> actions;
        const char* preferred;  // or null
        // Applies to the action titled "OK" alone; the others stay as they were created.
        bool okEnabled;
        int fields;
        // Titles expected to have run. An empty list also means that the alert is expected to stay
        // up.
        std::vector<std::string> ran;
    } cases[] = {
        {"cancel then OK, both plain", {{"Cancel", Style::Default}, {"OK", Style::Default}}, nullptr, true, 1, {"OK"}},
        {"cancel-styled last", {{"OK", Style::Default}, {"Cancel", Style::Cancel}}, nullptr, true, 1, {"OK"}},
        {"preferred first", {{"Save", Style::Default}, {"Other", Style::Default}}, "Save", true, 1, {"Save"}},
        {"OK off", {{"Cancel", Style::Cancel}, {"OK", Style::Default}}, nullptr, false, 1, {}},
        {"two fields", {{"Cancel", Style::Cancel}, {"OK", Style::Default}}, nullptr, true, 2, {"OK"}},
    };
    for (const auto& c : cases) {
        // The "OK off" case ends with its alert still presented and its field in use, so the cases
        // must not follow one another without a reset.
        resetWorld();
        auto root = std::make_shared<ViewController>();
        auto alert = std::make_shared<AlertController>("New Folder", "", AlertController::Style::Alert);
        std::vector<std::string> ran;
        for (int i = 0; i < c.fields; ++i) alert->addTextField();
        for (const auto& [title, style] : c.actions) {
            auto a = alert->addAction(title, style, [&ran](AlertAction& a) { ran.push_back(a.title); });
            if (title == "OK") a->enabled = c.okEnabled;
            // The null test comes first because comparing a std::string with a null pointer is
            // undefined. In the "preferred first" case this makes Save win over Other, which is
            // the last plain action.
            if (c.preferred && title == c.preferred) alert->preferredAction = a;
        }
        auto window = showWindow(root);
        root->present(alert, false);
        idle();
        // Return goes to whatever is being edited, so the first field has to be focused before any
        // key is sent.
        alert->textFields().front()->becomeFirstResponder();
        Application::shared().sendText("Receipts");
        Application::shared().sendReturn();
        advance(1);
        if (c.fields > 1) {
            // The first Return went on to the second field; the next confirms.
            EXPECT_TRUE(ran.empty()) << c.name;
            EXPECT_TRUE(alert->textFields().at(1)->isFirstResponder()) << c.name;
            Application::shared().sendReturn();
            advance(1);
        }
        EXPECT_EQ(ran, c.ran) << c.name;
        // The alert goes exactly when an action ran: with OK off, Return neither runs a handler
        // nor closes anything.
        EXPECT_EQ(root->presentedViewController() == nullptr, !c.ran.empty()) << c.name;
    }
}

// Text being edited when an alert (or a screen) comes over it is edited
// again, its caret where it was, once that goes: also when the alert's own
// field took the editing meanwhile. What the alert's action does with the
// editing stands, and text that went meanwhile is not brought back.
TEST_F(UiTest, EditingGoesBackToTheTextBeneathWhenWhatCameOverItGoes) {
    enum class Beneath { Field, TextView };
    enum class Over { AlertWithField, AlertWithoutField, FullScreenWithField };
    // Return runs the alert's OK, Escape its Cancel, and Dismiss calls the controller directly, as
    // the full-screen case has no actions.
    enum class Close { Return, Escape, Dismiss };
    enum class After { Resumed, OtherEdits, NobodyEdits };
    const struct {
        const char* name;
        Beneath beneath;
        Over over;
        Close close;
        // okEditsOther makes the OK handler focus the spare field; beneathRemoved takes the
        // original text out of its view while the alert is still up.
        bool okEditsOther, beneathRemoved;
        After after;
    } cases[] = {
        {"an alert's field, OK by Return", Beneath::Field, Over::AlertWithField, Close::Return, false, false,
         After::Resumed},
        {"an alert's field, Cancel by Escape", Beneath::Field, Over::AlertWithField, Close::Escape, false, false,
         After::Resumed},
        {"an alert's field over a text view", Beneath::TextView, Over::AlertWithField, Close::Return, false, false,
         After::Resumed},
        {"an alert without a field", Beneath::Field, Over::AlertWithoutField, Close::Return, false, false,
         After::Resumed},
        {"a full-screen screen with a field", Beneath::TextView, Over::FullScreenWithField, Close::Dismiss, false,
         false, After::Resumed},
        {"OK takes the editing elsewhere", Beneath::Field, Over::AlertWithField, Close::Return, true, false,
         After::OtherEdits},
        {"the text beneath went meanwhile", Beneath::Field, Over::AlertWithField, Close::Return, false, true,
         After::NobodyEdits},
    };
    auto& app = Application::shared();
    for (const auto& c : cases) {
        resetWorld();
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        // A spare field for OK to move the editing to. In the other cases it must stay unfocused,
        // which shows that the editing goes back to the right text and not just to some field.
        auto other = std::make_shared<TextField>(Rect{0, 300, 300, 30});
        root->view()->addSubview(other);
        // The text beneath, edited with its caret in the middle; a field that
        // selects all on a new edit must not do so on the way back.
        std::shared_ptr<View> beneath;
        // Reads the text beneath whichever type it is, so the checks at the end serve both the
        // field and the text view.
        std::function<std::string()> text;
        if (c.beneath == Beneath::Field) {
            auto field = std::make_shared<TextField>(Rect{0, 100, 300, 30});
            field->setText("abcdef");
            field->selectsAllOnBeginEditing = true;
            root->view()->addSubview(field);
            field->becomeFirstResponder();
            // Set after focusing, since beginning to edit selects everything. Position 3 with
            // length 0 is a bare caret between "abc" and "def".
            field->setSelectedRange({3, 0});
            beneath = field;
            text = [field] { return field->text(); };
        } else {
            auto body = std::make_shared<TextView>(Rect{0, 100, 300, 150});
            body->setText("abcdef");
            root->view()->addSubview(body);
            body->becomeFirstResponder();
            body->setCaret(3);
            beneath = body;
            text = [body] { return body->text(); };
        }
        ASSERT_TRUE(beneath->isFirstResponder()) << c.name;
        std::shared_ptr<TextField> overField;
        ViewControllerPtr over;
        if (c.over == Over::FullScreenWithField) {
            over = std::make_shared<ViewController>();
            overField = std::make_shared<TextField>(Rect{0, 100, 300, 30});
            over->view()->addSubview(overField);
        } else {
            auto alert = std::make_shared<AlertController>("Name", "", AlertController::Style::Alert);
            if (c.over == Over::AlertWithField) alert->addTextField();
            alert->addAction("Cancel", AlertAction::Style::Cancel);
            // OK runs during the later advance(1), while the loop's locals that it refers to are
            // still alive.
            alert->addAction("OK", AlertAction::Style::Default, [&, other](AlertAction&) {
                if (c.okEditsOther) other->becomeFirstResponder();
            });
            if (!alert->textFields().empty()) overField = alert->textFields().front();
            over = alert;
        }
        root->present(over, false);
        idle();
        // Null for an alert without a field; there Return is sent with nothing typed and must
        // still reach OK.
        if (overField) {
            ASSERT_TRUE(overField->becomeFirstResponder()) << c.name;
            // The "x" must land in the upper field; if it reached the text beneath, the last check
            // would find it there.
            app.sendText("x");
            EXPECT_EQ(overField->text(), "x") << c.name;
        }
        if (c.beneathRemoved) beneath->removeFromSuperview();
        if (c.close == Close::Return) app.sendReturn();
        else if (c.close == Close::Escape) app.sendEscape();
        else over->dismiss(false);
        advance(1);
        ASSERT_FALSE(root->presentedViewController()) << c.name;
        EXPECT_EQ(beneath->isFirstResponder(), c.after == After::Resumed) << c.name;
        EXPECT_EQ(other->isFirstResponder(), c.after == After::OtherEdits) << c.name;
        EXPECT_EQ(app.firstResponder() == nullptr, c.after == After::NobodyEdits) << c.name;
        EXPECT_EQ(app.isKeyboardVisible(), c.after != After::NobodyEdits) << c.name;
        // One more character shows where the caret is. Resumed at 3 it gives "abcZdef"; a field
        // that selected all on its return would hold just "Z". In the other outcomes the text
        // beneath stays "abcdef".
        app.sendText("Z");
        EXPECT_EQ(text(), c.after == After::Resumed ? "abcZdef" : "abcdef") << c.name;
    }
}
