/*
 * Checks how views get their frames: from constraints, from autoresizing masks, and from a
 * button's own placing of its image and title. The tests share one pattern: build a small tree
 * with known sizes, change something, run layoutIfNeeded() where a pass is needed, then compare
 * frames with values worked out by hand. Constraint changes show only after such a pass, while
 * masks act as soon as the superview's frame is set. Text sizes rest on the fixed measurer, so
 * title widths are plain multiples of the character count.
 */
#include "UiTest.h"

#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"

using namespace uikit;

namespace {
// Used as the root, so the test can tell that constraints between siblings settle in one pass and
// not by laying out again.
class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override {
        View::layoutSubviews();
        ++layouts;
    }
};
}  // namespace

TEST_F(UiTest, ConstraintsPlaceViewsRelativeToTheSuperviewAndSiblings) {
    auto root = std::make_shared<CountingView>(Rect{0, 0, 400, 600});
    auto image = std::make_shared<ImageView>(Image::fromColor(Color::red(), {80, 60}));
    auto label = std::make_shared<Label>();
    auto filler = std::make_shared<View>();
    auto edged = std::make_shared<View>();
    for (auto& v : std::vector<ViewPtr>{image, label, filler, edged}) root->addSubview(v);

    // The empty-state look: image centred, 50 above the centre; label 10 below it, full width, 40 high.
    image->makeConstraints([&](ConstraintMaker& m) {
        // Fixes width and height together, here to the image's own 80 by 60.
        m.size().equalTo(image->image()->size());
        m.centerX().equalToSuperview();
        m.centerY().equalToSuperview().offset(-50);
    });
    label->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalToSuperview();
        m.right().equalToSuperview();
        // Ties the label to a sibling's edge, so its place depends on the image being solved: the
        // image's bottom is 220 + 60 = 280, and 10 more gives 290.
        m.top().equalTo(anchor(image, LayoutAttribute::Bottom)).offset(10);
        m.height().equalTo(40);
    });
    filler->makeConstraints([&](ConstraintMaker& m) { m.edges().equalToSuperview(); });
    edged->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(20);
        // Offsets are added to the superview's edge, so insets from the right and bottom are
        // negative. Right is 400 - 20 = 380, giving a width of 360; bottom is 600 - 34 = 566,
        // giving a top of 500.
        m.right().equalToSuperview().offset(-20);
        m.bottom().equalToSuperview().offset(-34);
        m.height().equalTo(66);
    });
    root->layoutIfNeeded();
    // The centre is (200, 300 - 50 = 250), and half of 80 by 60 taken off it gives the origin
    // (160, 220).
    EXPECT_EQ(image->frame(), (Rect{160, 220, 80, 60}));
    EXPECT_EQ(label->frame(), (Rect{0, 290, 400, 40}));
    EXPECT_EQ(filler->frame(), (Rect{0, 0, 400, 600}));
    EXPECT_EQ(edged->frame(), (Rect{20, 500, 360, 66}));
    EXPECT_EQ(root->layouts, 1);

    // Frames set by hand lose against constraints at the next layout pass.
    filler->setFrame({5, 5, 10, 10});
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(filler->frame(), (Rect{0, 0, 400, 600}));
    // A superview resize moves everything along.
    root->setFrame({0, 0, 300, 500});
    // No setNeedsLayout() here: the change of size must itself ask for the pass. The image's
    // origin becomes 150 - 40 = 110 and 250 - 50 - 30 = 170.
    root->layoutIfNeeded();
    EXPECT_EQ(image->frame(), (Rect{110, 170, 80, 60}));
    EXPECT_EQ(edged->frame(), (Rect{20, 400, 260, 66}));
}

TEST_F(UiTest, StoredConstraintConstantChangesAtTheNextLayoutInsideAnAnimation) {
    auto root = std::make_shared<View>(Rect{0, 0, 1024, 1366});
    auto overlay = std::make_shared<View>();
    root->addSubview(overlay);
    ConstraintPtr left;
    overlay->makeConstraints([&](ConstraintMaker& m) {
        // Ending the chain with constraint() hands back the constraint itself, so its constant can
        // be changed later. The offset equals the width, which parks the overlay just outside the
        // left edge.
        left = m.left().equalToSuperview().offset(-253).constraint();
        m.top().equalToSuperview();
        m.bottom().equalToSuperview();
        m.width().equalTo(253);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(overlay->frame().x(), -253);

    left->setConstant(0);
    EXPECT_EQ(overlay->frame().x(), -253);  // not before the layout pass
    bool done = false;
    // Running the pass inside the animation block is what ties the move to the animation. The
    // frame reads its final value at once; only the completion waits for the clock.
    View::animate(0.3, [&] { root->layoutIfNeeded(); }, [&](bool finished) { done = finished; });
    EXPECT_EQ(overlay->frame().x(), 0);
    EXPECT_FALSE(done);
    // The two steps stand on either side of the 0.3 duration: 0.29 is too early, 0.31 in total is
    // past it.
    advance(0.29);
    EXPECT_FALSE(done);
    advance(0.02);
    EXPECT_TRUE(done);
    // Must stop the test when empty, because the next line calls back().
    ASSERT_FALSE(View::recordedAnimations().empty());
    EXPECT_DOUBLE_EQ(View::recordedAnimations().back().duration, 0.3);

    // Re-constraining replaces every earlier constraint of the view.
    overlay->remakeConstraints([&](ConstraintMaker& m) {
        // The new set gives no width and no bottom. Had the old ones stayed, the width of 253
        // would contradict the left and right edges, which now give 1024 - 22 = 1002.
        m.left().equalToSuperview();
        m.right().equalToSuperview().offset(-22);
        m.top().equalToSuperview();
        m.height().equalTo(10);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(overlay->frame(), (Rect{0, 0, 1002, 10}));
}

TEST_F(UiTest, AutoresizingMasksFollowTheSuperview) {
    auto pane = std::make_shared<View>(Rect{0, 0, 300, 600});
    auto fill = std::make_shared<View>(Rect{0, 0, 300, 600});
    fill->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    auto rightPinned = std::make_shared<View>(Rect{250, 10, 40, 40});
    rightPinned->autoresizingMask = AutoresizingFlexibleLeftMargin;
    auto fixed = std::make_shared<View>(Rect{10, 10, 40, 40});
    pane->addSubview(fill);
    pane->addSubview(rightPinned);
    pane->addSubview(fixed);
    // Grows the pane by 200 by 100. The filling view takes up both, the right-pinned one moves by
    // 200 and keeps its gap of 10 to the right edge, and the one without a mask stays put. No
    // layout call is needed before reading the frames.
    pane->setFrame({0, 0, 500, 700});
    EXPECT_EQ(fill->frame(), (Rect{0, 0, 500, 700}));
    EXPECT_EQ(rightPinned->frame(), (Rect{450, 10, 40, 40}));
    EXPECT_EQ(fixed->frame(), (Rect{10, 10, 40, 40}));
}

TEST_F(UiTest, ButtonPlacesImageAndTitleWithEdgeInsets) {
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 100, 100});
    b->setImage(Image::fromColor(Color::black(), {20, 20}));
    b->setTitle("Scan");  // 4 chars x 9 = 36 wide, 21.6 high (fixed measurer, 18 pt)
    b->setTitle("Done", ControlStateSelected);
    b->layoutIfNeeded();
    // Side by side, centred together.
    EXPECT_EQ(b->imageView()->frame().x(), 22);
    EXPECT_EQ(b->titleLabel()->frame().x(), 42);
    // Image above the title: the insets the app's position helper computes.
    double iw = 20, ih = 20, tw = 36, th = 22, s = 4;
    // A negative inset on one side moves the centre by half its amount. The image's centre goes
    // from 32 right by 36 / 2 to 50, the title's from 60 left by 20 / 2 to 50.
    b->imageEdgeInsets = {-(th + s), 0, 0, -tw};
    b->titleEdgeInsets = {0, -iw, -(ih + s), 0};
    b->setNeedsLayout();
    b->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(b->imageView()->frame().midX(), 50);
    EXPECT_DOUBLE_EQ(b->titleLabel()->frame().midX(), 50);
    EXPECT_LT(b->imageView()->frame().maxY(), b->titleLabel()->frame().minY());
    // A title wider than the room beside the image keeps its width above it.
    auto narrow = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 56, 60});
    // Beside the 24 wide image only 56 - 24 = 32 is left, less than the title's 54, so the insets
    // must count before the title is cut to its room.
    narrow->setImage(Image::fromColor(Color::black(), {24, 24}));
    narrow->setTitle("Delete");  // 54 wide
    narrow->imageEdgeInsets = {-(th + s), 0, 0, -54};
    narrow->titleEdgeInsets = {0, -24, -(24 + s), 0};
    narrow->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(narrow->titleLabel()->frame().width(), 54);
    EXPECT_DOUBLE_EQ(narrow->titleLabel()->frame().midX(), 28);
    EXPECT_DOUBLE_EQ(narrow->imageView()->frame().midX(), 28);
    // A title allowed two lines wraps in the room it has instead of being cut.
    auto wrapping = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 100, 60});
    wrapping->setTitle("Tap to review pages");  // 171 wide on one line
    wrapping->titleLabel()->numberOfLines = 2;
    wrapping->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(wrapping->titleLabel()->frame().width(), 100);
    EXPECT_NEAR(wrapping->titleLabel()->frame().height(), 2 * 21.6, 1);
    // Per-state titles.
    EXPECT_EQ(b->currentTitle(), "Scan");
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "Done");
    EXPECT_EQ(b->titleLabel()->text(), "Done");
    // No image was set for the selected state, so the normal one is used in its place.
    EXPECT_EQ(b->currentImage(), b->imageForState(ControlStateNormal));
}
