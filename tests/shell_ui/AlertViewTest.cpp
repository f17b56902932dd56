/*
 * Shows the alert's list, text panel and name card in a test window, taps them and checks their
 * frames and the answers they send. The fixture makes one window and one recording delegate. The
 * list and the text panel are added to the host view, where a tagged background tells whether one
 * is up, while the name card is presented through a presenter. Alerts open and close with
 * animation, so a test runs the main loop or advances the clock before it looks at the result.
 */
#include "shell/ui/AlertView.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

namespace {

// Keeps the answers in the order they arrive, so a test can check what was sent and also that a
// plain dismissal added nothing.
struct Answers : AlertViewDelegate {
    std::vector<int> rows;
    std::vector<std::string> texts;
    void DidselectIndex(int row, AlertView&) override { rows.push_back(row); }
    void AlertSaveContent(const std::string& text, AlertView&) override { texts.push_back(text); }
};

}  // namespace

class AlertViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showWindow(root);
        host = root->view();
        answers = std::make_shared<Answers>();
    }
    std::shared_ptr<AlertView> list(bool cancel, unsigned placement) {
        auto a = AlertView::initWithShowView(host, {"Grid", "List", "Name"}, 1, {}, cancel, 1, placement);
        a->delegte = answers;
        return a;
    }
    // The row's rectangle is in the table's coordinates and has to be converted for the window.
    // The half second afterwards lets the dismissal finish.
    void tapRow(AlertView& a, IndexPath ip) {
        auto& t = *a.tableView();
        Rect r = t.rectForRow(ip);
        window->tap(t.convertPoint(r.center(), nullptr));
        advance(0.5);
    }
    bool shown() const { return host->viewWithTag(AlertView::kBackgroundTag) != nullptr; }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    ViewPtr host;
    std::shared_ptr<Answers> answers;
};

TEST_F(AlertViewTest, ListHeightsAndPlacements) {
    // The Cancel section adds 57 to the 180 of the three rows.
    EXPECT_EQ(list(true, 0)->listHeight(), 237);
    EXPECT_EQ(list(false, 0)->listHeight(), 180);

    struct Case {
        DeviceProfile device;
        bool cancel;
        unsigned placement;
        Rect frame;
    };
    // Placement 0 rests on the bottom inset: 844 - 237 - 34 gives y = 573, and without an inset
    // 667 - 180 - 10 gives 477. Placement 1 centres the list: (844 - 237) / 2 = 303.5.
    const Case cases[] = {
        {DeviceProfile::iphone(), true, 0, {0, 844 - 237 - 34, 390, 237}},
        {DeviceProfile::iphoneSE(), false, 0, {0, 667 - 180 - 10, 375, 180}},  // no bottom inset: 10
        {DeviceProfile::iphone(), true, 1, {0, (844 - 237) / 2.0, 390, 237}},
    };
    window.reset();  // one app window at a time, of the device's size
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.name);
        useDevice(c.device);
        auto w = showWindow(std::make_shared<ViewController>());
        // list() builds on host, so it has to point into this round's window before the alert is
        // made.
        host = w->rootViewController()->view();
        auto a = list(c.cancel, c.placement);
        a->Show();
        idle();
        EXPECT_EQ(a->tableView()->frame(), c.frame);
        EXPECT_EQ(a->tableView()->numberOfSections(), c.cancel ? 2 : 1);
        EXPECT_EQ(host->viewWithTag(AlertView::kBackgroundTag)->backgroundColor(), Color::white(130.0 / 255, 0.6));
        a->Dismiss();
        advance(0.3);
        EXPECT_FALSE(shown());
        // The table is a view of its own beside the background, so its removal is checked
        // separately.
        EXPECT_EQ(a->tableView()->superviewRaw(), nullptr);
    }
}

TEST_F(AlertViewTest, ListRowsReportAndDismissCancelAndOutsideOnlyDismiss) {
    {
        auto a = list(true, 0);
        a->Show();
    }  // nothing else holds the alert while it shows
    idle();
    // The pointer to the alert is gone by now, so the table is found as the frontmost subview of
    // the host.
    auto* table = dynamic_cast<AlertTableView*>(host->subviews().back().get());
    ASSERT_TRUE(table);
    auto check = std::dynamic_pointer_cast<AlertTableCell>(table->cellForRow({0, 1}));
    ASSERT_TRUE(check && check->ShowBtn);
    EXPECT_TRUE(check->ShowBtn->isSelected());  // the selected row
    EXPECT_EQ(std::dynamic_pointer_cast<AlertTableCell>(table->cellForRow({1, 0}))->MainTitle->text(), "Cancel");
    Rect row = table->rectForRow({0, 2});
    window->tap(table->convertPoint(row.center(), nullptr));
    advance(0.5);
    EXPECT_EQ(answers->rows, (std::vector<int>{2}));
    EXPECT_FALSE(shown());

    auto a = list(true, 0);
    a->Show();
    idle();
    tapRow(*a, {1, 0});  // Cancel
    EXPECT_FALSE(shown());
    // The same alert is shown a second time, so a dismissal must leave it fit for use.
    a->Show();
    idle();
    window->tap({200, 100});  // on the dimmed background
    advance(0.5);
    EXPECT_FALSE(shown());
    // The one answer is still the row tapped in the first half: neither Cancel nor the background
    // reports a row.
    EXPECT_EQ(answers->rows.size(), 1u);
}

TEST_F(AlertViewTest, TextPanelPlacementsAndButtons) {
    auto top = AlertView::initWithShowView(host, "Name", "Scan 1", "Rename", "OK", "Cancel", 2);
    top->delegte = answers;
    top->Show();
    idle();
    auto panel = top->textView();
    // The panel's height follows from this button: 131 plus 9 below it makes the 140 checked next.
    EXPECT_EQ(panel->ConfirmBtn->frame().maxY(), 131);
    EXPECT_EQ(panel->frame(), (Rect{0, 47, 390, 140}));
    EXPECT_EQ(panel->TextField->text(), "Scan 1");
    EXPECT_EQ(panel->TitleLabel->text(), "Rename");
    panel->TextField->setText("Receipts");
    window->tap(panel->ConfirmBtn->convertPoint(panel->ConfirmBtn->bounds().center(), nullptr));
    idle();
    EXPECT_EQ(answers->texts, (std::vector<std::string>{"Receipts"}));
    window->tap(panel->CancelBtn->convertPoint(panel->CancelBtn->bounds().center(), nullptr));
    advance(0.5);
    EXPECT_FALSE(shown());
    EXPECT_EQ(answers->texts.size(), 1u);

    // Centred card without a Cancel title: the Confirm button takes the row.
    auto card = AlertView::initWithShowView(host, "Name", "", "New", "Save", "", 1);
    card->Show();
    idle();
    auto p = card->textView();
    // The width is 390 less 20 on each side. The y is centred on a height of 131 + 9 = 140, which
    // gives 352, although the card itself is 149 high.
    EXPECT_EQ(p->frame(), (Rect{20, (844 - 131 - 9) / 2.0, 350, 149}));
    EXPECT_TRUE(p->CancelBtn->isHidden());
    EXPECT_EQ(p->ConfirmBtn->frame().x(), 0);
    EXPECT_EQ(p->ConfirmBtn->frame().maxX(), 350 - 22);
    EXPECT_EQ(p->TextField->text(), "");
    EXPECT_EQ(p->layer().cornerRadius, 5);
}

TEST_F(AlertViewTest, NameCardHandsOverThePlaceholderOrNothing) {
    auto a = AlertView::initWithNewDocWithPlaceholder("Doc 2024");
    a->delegte = answers;
    a->pop();
    idle();
    auto card = a->nameCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->frame().size, (Size{320, 210}));
    EXPECT_TRUE(card->contentField->isFirstResponder());
    EXPECT_TRUE(a->presenter()->isPresenting());
    // The field has not been edited, so Done hands over the placeholder.
    card->DoneBtnAction();
    advance(1.5);
    EXPECT_EQ(answers->texts, (std::vector<std::string>{"Doc 2024"}));
    EXPECT_FALSE(a->presenter()->isPresenting());

    a->pop();
    idle();
    a->nameCard()->contentField->setText("Taxes");
    a->nameCard()->DoneBtnAction();
    // Popped again with no time given for the last card to go away, so showing a new one must not
    // depend on that.
    a->pop();
    idle();
    a->nameCard()->cancelBtnAction();
    advance(1.5);
    // Cancel on the name card does answer, with an empty text, unlike Cancel on the text panel.
    // Delegates have to expect "".
    EXPECT_EQ(answers->texts, (std::vector<std::string>{"Doc 2024", "Taxes", ""}));

    // A tap outside the card dismisses it without an answer.
    a->pop();
    idle();
    window->tap({10, 10});
    advance(1.5);
    EXPECT_FALSE(a->presenter()->isPresenting());
    EXPECT_EQ(answers->texts.size(), 3u);
}
