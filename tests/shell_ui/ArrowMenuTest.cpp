/*
 * Checks the pop-up arrow menu: which side its arrow takes, where its frame lands, how its buttons
 * look and how it reports a choice or goes away. Most tests build it through the fixture's menu(),
 * which sets the sizes, adds the view to a container and then calls DrawArrow() to lay it out.
 * Button taps go to the delegate by index, while a tap elsewhere reaches a recogniser on the
 * window and dismisses the menu. The last test covers an alert that closes on a tap beside it.
 */
#include "shell/ui/VQArrowView.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

namespace {

struct Picks : VQArrowViewDelegate {
    std::vector<int> picked;
    void DidSelectedIndex(int index, VQArrowView&) override { picked.push_back(index); }
};

const std::vector<std::string> kTitles{"Share", "OCR", "Save", "Cover", "Delete"};
// Each title gets the same image, so a difference between two buttons' icons comes from the menu
// and not from the source.
const std::vector<std::string> kIcons{"sort_sel", "sort_sel", "sort_sel", "sort_sel", "sort_sel"};

}  // namespace

class ArrowMenuTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showWindow(root);
        // Positions are worked out against this container and not the window: a 300 wide menu
        // centred in 375 starts at 37.5.
        container = std::make_shared<View>(Rect{0, 0, 375, 600});
        root->view()->addSubview(container);
    }
    // The page cell's menu: 56 x 60 buttons, arrow 8, radius 6, 5 per row.
    std::shared_ptr<VQArrowView> menu(Point p, std::vector<std::string> titles = kTitles) {
        // DrawArrow() comes last because it lays out the buttons from the sizes and the count set
        // before it, inside the container the menu was added to.
        auto v = VQArrowView::initWithFrame({0, 0, 56, 60}, p, kIcons, std::move(titles), container);
        v->BtnSize = {56, 60};
        v->arrowHeight = 8;
        v->radius = 6;
        v->setMaxCount(5);
        container->addSubview(v);
        v->DrawArrow();
        return v;
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> container;
};

TEST_F(ArrowMenuTest, PlacementTable) {
    struct Case {
        Point p;
        unsigned side;
        Rect frame;
    };
    // With the arrow on top the width is 5 * 56 + 2 * 10 = 300 and the height 60 + 8 = 68. With it
    // at the bottom the frame ends at the point: 580 - 80 = 500. On the left, centring gives 580 -
    // 30 = 550, and 50 less makes 500.
    const Case cases[] = {
        {{300, 100}, VQArrowView::Top, {37.5, 100, 300, 68}},  // room below: centred whatever x
        {{5, 540}, VQArrowView::Top, {37.5, 540, 300, 68}},
        {{30, 580}, VQArrowView::Left, {30, 500, 320, 60}},     // 50 above the vertical centring
        {{350, 580}, VQArrowView::Right, {50, 550, 320, 60}},
        {{200, 580}, VQArrowView::Bottom, {60, 500, 300, 80}},
        {{30, 700}, VQArrowView::Left, {30, 500, 320, 60}},     // below the container: pulled back in
        {{200, 700}, VQArrowView::Bottom, {60, 500, 300, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        auto v = menu(c.p);
        EXPECT_EQ(v->arrowdirection, c.side);
        EXPECT_EQ(v->frame(), c.frame);
        // Drawing overwrites the point passed in with the origin of the final frame, so it cannot
        // be read back as the original anchor.
        EXPECT_EQ(v->point, c.frame.origin);
        EXPECT_EQ(v->subviews().size(), 5u);
        // Each menu is dismissed before the next one is made, so they don't pile up in the shared
        // container.
        v->DismissArrow();
    }
}

TEST_F(ArrowMenuTest, ButtonsOutlineAndLook) {
    auto v = menu({300, 100});
    EXPECT_EQ(v->tag, VQArrowView::kViewTag);
    auto share = std::dynamic_pointer_cast<Button>(v->viewWithTag(VQArrowView::kButtonTagBase));
    auto ocr = std::dynamic_pointer_cast<Button>(v->viewWithTag(VQArrowView::kButtonTagBase + 1));
    auto del = std::dynamic_pointer_cast<Button>(v->viewWithTag(VQArrowView::kButtonTagBase + 4));
    ASSERT_TRUE(share && ocr && del);
    EXPECT_EQ(share->frame(), (Rect{10, 8, 56, 60}));  // below the arrow, 10 in
    EXPECT_EQ(del->frame(), (Rect{10 + 4 * 56, 8, 56, 60}));
    EXPECT_EQ(share->currentTitleColor(), Color::white());
    EXPECT_EQ(share->titleLabel()->font(), Font::named("SFProText-Medium", 12));
    // Icons are recoloured white, except the OCR one.
    auto original = Image::named("sort_sel");
    ASSERT_TRUE(original && share->currentImage() && ocr->currentImage());
    // Images are compared by pointer: the OCR button keeps the very image that was loaded, the
    // others get a new one.
    EXPECT_EQ(ocr->currentImage(), original);
    EXPECT_NE(share->currentImage(), original);
    const auto& tinted = *share->currentImage();
    int opaque = 0;
    // Only the more opaque pixels are checked, and their alpha is set to 1 first, so that soft
    // edges don't count as a wrong colour.
    for (int y = 0; y < tinted.pixelHeight(); ++y)
        for (int x = 0; x < tinted.pixelWidth(); ++x)
            if (Color c = tinted.pixel(x, y); c.a > 0.5) {
                ++opaque;
                EXPECT_EQ(c.withAlpha(1), Color::white()) << x << "," << y;
            }
    // Without this, a fully transparent icon would pass, because the loop would have compared
    // nothing.
    EXPECT_GT(opaque, 0);
    EXPECT_LT(share->imageEdgeInsets.top, 0);  // image above the title

    // The outline comes on the next turn, over the view's size.
    EXPECT_FALSE(v->layer().mask);
    idle();
    ASSERT_TRUE(v->layer().mask);
    // A reference into the mask's layer, so it is good only while the view keeps this mask.
    const Path& outline = v->layer().mask->path;
    EXPECT_EQ(outline.bounds(), (Rect{0, 0, 300, 68}));
    // The body starts at y = 8, below the arrow. At y = 4 only the arrow is inside the outline: x
    // = 150 is the middle of the 300, x = 20 is well to the side.
    EXPECT_TRUE(outline.contains({150, 4}));   // inside the arrow
    EXPECT_FALSE(outline.contains({20, 4}));  // beside it, above the body
    EXPECT_EQ(v->backgroundColor(), VQArrowView::bodyColor());

    // The arrow of each side stands out of that side.
    for (unsigned side : {1u, 2u, 3u}) {
        // 1 is the left side, 2 the bottom and 3 the right. The bounds stay at the full 100 x 60
        // since the arrow is cut out of that size and not added to it.
        Path p = VQArrowView::outline({100, 60}, side, 6, 8);
        EXPECT_EQ(p.bounds(), (Rect{0, 0, 100, 60})) << side;
    }
    // The body starts at x = 8 here, so x = 2 is inside only at the arrow, half way down at y =
    // 30, and outside at y = 10.
    EXPECT_TRUE(VQArrowView::outline({100, 60}, 1, 6, 8).contains({2, 30}));
    EXPECT_FALSE(VQArrowView::outline({100, 60}, 1, 6, 8).contains({2, 10}));
    EXPECT_TRUE(VQArrowView::outline({100, 60}, 2, 6, 8).contains({50, 58}));
    EXPECT_TRUE(VQArrowView::outline({100, 60}, 3, 6, 8).contains({98, 30}));
}

TEST_F(ArrowMenuTest, ButtonTapsReportTheirIndexAndWindowTapsDismiss) {
    auto v = menu({300, 100});
    auto picks = std::make_shared<Picks>();
    v->delegate = picks;
    idle();
    auto third = v->viewWithTag(VQArrowView::kButtonTagBase + 2);
    // The third button has tag base + 2 and reports index 2, so indexes count from 0.
    window->tap(third->convertPoint(third->bounds().center(), nullptr));
    idle();
    EXPECT_EQ(picks->picked, (std::vector<int>{2}));
    EXPECT_EQ(v->superviewRaw(), container.get());  // a button does not dismiss the menu

    window->tap({200, 500});  // anywhere else
    advance(0.5);
    EXPECT_EQ(v->superviewRaw(), nullptr);
    // Dismissal also writes to the container: a clear border of width 2, square corners and
    // clipping switched on. A container that wants another look has to set it again afterwards.
    EXPECT_EQ(container->layer().borderWidth, 2);
    EXPECT_EQ(container->layer().borderColor, Color::clear());
    EXPECT_EQ(container->layer().cornerRadius, 0);
    EXPECT_TRUE(container->clipsToBounds());
    EXPECT_TRUE(window->gestureRecognizers().empty());
    // The same spot is tapped once more with the menu gone, and the delegate must hear nothing
    // further.
    window->tap({200, 500});
    advance(0.5);
    EXPECT_EQ(picks->picked.size(), 1u);
}

TEST_F(ArrowMenuTest, AMenuDroppedWithoutDismissalLeavesNoRecogniserAndHoldsNoContainer) {
    {
        auto v = menu({300, 100});
        // The menu puts its recogniser on the window, not on itself. It would therefore outlive
        // the menu unless taken off when the menu goes.
        EXPECT_EQ(window->gestureRecognizers().size(), 1u);
        v->removeFromSuperview();
    }
    EXPECT_TRUE(window->gestureRecognizers().empty());

    std::weak_ptr<View> weakContainer = container;
    auto v = menu({300, 100});
    container->removeFromSuperview();
    // The fixture's own pointer is the last one to drop once the container has left the root view.
    // If the weak pointer still held after this, the menu would be the owner.
    container.reset();
    EXPECT_TRUE(weakContainer.expired());  // the menu does not keep its container alive
    v->DismissArrow();                    // and copes with it gone
    window->tap({10, 10});
    idle();
}

TEST_F(ArrowMenuTest, CountsAndHints) {
    auto v = VQArrowView::initWithFrame({0, 0, 56, 60}, {100, 100}, {}, {"a", "b", "c", "d"}, container);
    v->setMaxCount(5);
    // The count is limited by the four titles, although 5 was asked for.
    EXPECT_EQ(v->MaxCount(), 4);
    // Nothing has been drawn yet: the frame keeps its x and size and takes only its y from the
    // point.
    EXPECT_EQ(v->frame(), (Rect{0, 100, 56, 60}));

    // No titles: nothing to lay out, and no crash.
    auto none = menu({100, 100}, {});
    EXPECT_EQ(none->MaxCount(), 0);
    EXPECT_TRUE(none->subviews().empty());
    // Without a button the height is that of the arrow alone.
    EXPECT_EQ(none->frame().height(), 8);
    none->DrawPoint();
    idle();

    // The camera's hint: one 150 x 50 button, radius 10, arrow at the bottom or on the right.
    for (unsigned side : {unsigned(VQArrowView::Bottom), unsigned(VQArrowView::Right)}) {
        auto hint = VQArrowView::initWithFrame({0, 0, 150, 50}, {200, 400}, {}, {"Scan from photos"}, container);
        hint->BtnSize = {150, 50};
        hint->radius = 10;
        // DrawPoint() uses the side chosen by the caller, whereas DrawArrow() picks one from the
        // room available.
        hint->arrowdirection = side;
        container->addSubview(hint);
        hint->DrawPoint();
        // x is centred on the button's width, 200 - 150 / 2 = 125, for both sides. The arrow then
        // adds 10 to the height at the bottom or to the width on the right.
        EXPECT_EQ(hint->frame(), side == VQArrowView::Bottom ? (Rect{125, 400, 150, 60}) : (Rect{125, 400, 160, 50}));
        auto b = std::dynamic_pointer_cast<Button>(hint->subviews().front());
        // The button fills the body from the origin, because the arrow is at the far end and a
        // single button gets no side margin.
        EXPECT_EQ(b->frame(), (Rect{0, 0, 150, 50}));
        EXPECT_EQ(b->currentTitleColor(), Color::black());
        EXPECT_EQ(b->titleLabel()->font(), Font::system(15));
        EXPECT_FALSE(b->currentImage());
        hint->DismissArrow();
    }
}

TEST_F(KitTest, TapBesideAnAlertClosesItWithoutAnAction) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto alert = std::make_shared<AlertController>("Discard?", "", AlertController::Style::Alert);
    int ran = 0;
    alert->addAction("OK", AlertAction::Style::Default, [&](AlertAction&) { ++ran; });
    // Called from the completion, when the alert is already on screen.
    root->present(alert, true, [&] { VQAlertController::tapGesAlert(*alert); });
    advance(1);
    ASSERT_EQ(root->presentedViewController(), alert);
    window->tap({10, 10});
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    // Closing by a tap beside the alert must not count as an answer, so the OK handler has not
    // run.
    EXPECT_EQ(ran, 0);
}
