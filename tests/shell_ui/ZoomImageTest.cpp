/*
 * Checks a view that zooms an image between one and three times by pinch, double tap or a direct
 * call. Gestures enter through the window at the view's centre; the inner scroll view then holds
 * the scale, and the image view's frame shows its effect. The gesture helpers also advance the
 * virtual clock, so a test can read the settled scale right after them. A new image starts again
 * at one.
 */
#include "platform/uikit/Layouts.h"
#include "shell/ui/VQZoomImage.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

namespace {
// For frames reached by zooming out again, where arithmetic with the scale can leave a rounding
// error that exact equality would reject.
void expectNear(const Rect& a, const Rect& b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.width(), b.width(), 1e-9);
    EXPECT_NEAR(a.height(), b.height(), 1e-9);
}
}  // namespace

class ZoomImageTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showWindow(root);
        zoom = VQZoomImage::initWithFrame({0, 100, 390, 500});
        root->view()->addSubview(zoom);
        zoom->setImage(Image::fromColor(Color::red(), {200, 100}));
        idle();
    }
    double scale() const { return zoom->scrollView()->zoomScale(); }
    // Worked out at each call in window coordinates, which is what the window's touch functions
    // take.
    Point centre() const { return zoom->convertPoint(zoom->bounds().center(), nullptr); }
    // The taps come 0.1 seconds apart so that they count as one double tap; the longer wait lets
    // the zoom finish.
    void doubleTap() {
        window->tap(centre());
        advance(0.1);
        window->tap(centre());
        advance(0.5);
    }
    // A whole gesture: it begins at factor 1, jumps to the wanted factor and ends there. The wait
    // lets the scale settle back within its limits.
    void pinch(double factor) {
        window->pinch(centre(), 1, TouchPhase::Began);
        window->pinch(centre(), factor, TouchPhase::Moved);
        window->pinch(centre(), factor, TouchPhase::Ended);
        advance(0.5);
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<VQZoomImage> zoom;
};

TEST_F(ZoomImageTest, AtOneTimesTheImageIsLetterBoxedInTheMiddle) {
    EXPECT_EQ(scale(), 1);
    EXPECT_EQ(zoom->scrollView()->frame(), (Rect{0, 0, 390, 500}));
    EXPECT_EQ(zoom->imageview()->frame(), (Rect{0, 0, 390, 500}));
    EXPECT_EQ(zoom->imageview()->contentMode(), ContentMode::ScaleAspectFit);
    // 390 / 200 = 1.95 is the smaller ratio, so the image is 390 x 195 with (500 - 195) / 2 =
    // 152.5 free above and below.
    EXPECT_EQ(zoom->imageview()->imageRect({200, 100}), (Rect{0, 152.5, 390, 195}));
    EXPECT_EQ(zoom->scrollView()->minimumZoomScale, 1);
    EXPECT_EQ(zoom->scrollView()->maximumZoomScale, 3);
    EXPECT_EQ(zoom->scrollView()->contentInsetAdjustmentBehavior, ContentInsetAdjustmentBehavior::Never);

    // Every frame change lays the view out again.
    zoom->setFrame({0, 0, 300, 300});
    idle();
    EXPECT_EQ(zoom->scrollView()->frame(), (Rect{0, 0, 300, 300}));
    EXPECT_EQ(zoom->imageview()->frame(), (Rect{0, 0, 300, 300}));
}

TEST_F(ZoomImageTest, DoubleTapTogglesBetweenOneAndTwo) {
    doubleTap();
    EXPECT_DOUBLE_EQ(scale(), 2);
    EXPECT_EQ(zoom->imageview()->frame().size, (Size{780, 1000}));
    EXPECT_EQ(zoom->scrollView()->contentSize(), (Size{780, 1000}));
    doubleTap();
    EXPECT_DOUBLE_EQ(scale(), 1);

    // A scale the double tap does not set itself: from 2.5 it goes back to 1, not to 2.
    zoom->scrollView()->setZoomScale(2.5);
    doubleTap();
    EXPECT_DOUBLE_EQ(scale(), 1);
    // A single tap does nothing.
    window->tap(centre());
    advance(1);
    EXPECT_DOUBLE_EQ(scale(), 1);
}

TEST_F(ZoomImageTest, PinchStaysWithinOneAndThree) {
    // Factors beyond both limits: 5 is held at 3, which makes 390 x 500 into 1170 x 1500, and 0.1
    // from there is held at 1.
    pinch(5);
    EXPECT_DOUBLE_EQ(scale(), 3);
    EXPECT_EQ(zoom->imageview()->frame().size, (Size{1170, 1500}));
    pinch(0.1);
    EXPECT_DOUBLE_EQ(scale(), 1);
    expectNear(zoom->imageview()->frame(), {0, 0, 390, 500});
    pinch(1.5);
    EXPECT_DOUBLE_EQ(scale(), 1.5);
}

TEST_F(ZoomImageTest, ANewImageStartsAtOneTimes) {
    pinch(2);
    // Makes sure the view is zoomed first; otherwise a scale of 1 at the end would prove nothing.
    ASSERT_GT(scale(), 1);
    auto next = Image::fromColor(Color::blue(), {50, 100});
    zoom->setImage(next);
    idle();
    EXPECT_DOUBLE_EQ(scale(), 1);
    EXPECT_EQ(zoom->image(), next);
    EXPECT_EQ(zoom->imageview()->image(), next);
    EXPECT_EQ(zoom->imageview()->frame(), (Rect{0, 0, 390, 500}));
}

TEST_F(ZoomImageTest, ReCentresAnImageViewSmallerThanTheVisibleArea) {
    // Set by hand to get one side smaller than the 390 x 500 view and one larger. The width is
    // centred at (390 - 200) / 2 = 95; the height of 600 does not fit, so y stays 0 and does not
    // become -50.
    zoom->imageview()->setFrame({0, 0, 200, 600});
    zoom->scrollViewDidZoom(*zoom->scrollView());
    EXPECT_EQ(zoom->imageview()->frame(), (Rect{95, 0, 200, 600}));
    EXPECT_EQ(zoom->scrollView()->contentSize(), (Size{200, 600}));
}

TEST_F(KitTest, ZoomImageComesFromALayout) {
    // Comes before the load, so that the class name in the JSON can be resolved.
    VQZoomImage::registerLayoutClass();
    auto made = Layouts::loadFromJson(
        R"({"class": "View", "frame": [0, 0, 300, 500], "subviews": [
              {"class": "VQZoomImage", "outlet": "ImageView", "frame": [0, 50, 300, 400]}]})");
    ASSERT_TRUE(made);
    auto zoom = std::dynamic_pointer_cast<VQZoomImage>(made->outlets["ImageView"]);
    ASSERT_TRUE(zoom);
    ASSERT_TRUE(zoom->scrollView());
    // The scroll view fills its parent from {0, 0}; the y of 50 belongs to the outer view alone.
    EXPECT_EQ(zoom->scrollView()->frame(), (Rect{0, 0, 300, 400}));
    zoom->setZoomScale(2);
    EXPECT_EQ(zoom->ZoomScale(), 2);
    EXPECT_DOUBLE_EQ(zoom->scrollView()->zoomScale(), 2);
    zoom->setBackgroudColor(Color::black());
    EXPECT_EQ(zoom->scrollView()->backgroundColor(), Color::black());
}
