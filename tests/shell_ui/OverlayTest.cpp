/*
 * Checks two overlays above a screen: the loading mask, which stays until it is dismissed, and the
 * status message, which goes away by itself. A large button on the screen counts taps, so a
 * blocked touch shows as a count that stands still. Both overlays are reached through shared
 * objects, and the fixture resets the loading one after each test. Status messages are queued on
 * the main loop, so a test runs idle() or advance() before it expects one.
 */
#include "shell/ui/VQLoadingView.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

class OverlayTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        VQHUD::configure();
        root = std::make_shared<ViewController>();
        window = showWindow(root);
        // Covers x 0 to 390 and y 100 to 700, so the points tapped below all lie on it and a
        // missing count means a blocked touch.
        button = std::make_shared<Button>(ButtonType::Custom, Rect{0, 100, 390, 600});
        button->addAction(ControlEventTouchUpInside, [this](Control&) { ++taps; });
        root->view()->addSubview(button);
        idle();
    }
    void TearDown() override {
        // The manager is one shared object, so it is reset here, ahead of the base tear-down.
        VQLoadingView::sharedManager().resetForTests();
        KitTest::TearDown();
    }
    // Counts the manager's current mask and also views that look like one: clear, with a single
    // subview of corner radius 8. Comparing with maskView alone would miss a replaced mask that is
    // still on the window. The size test comes first, so subviews()[0] is read only when it
    // exists.
    int masksOnWindow() const {
        int n = 0;
        for (auto& s : window->subviews()) n += s == VQLoadingView::sharedManager().maskView ||
                                                 (s->subviews().size() == 1 && s->backgroundColor().isClear() &&
                                                  s->subviews()[0]->layer().cornerRadius == 8);
        return n;
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    int taps = 0;
};

TEST_F(OverlayTest, LoadingOverlayBlocksTouchesUntilDismissed) {
    auto& loading = VQLoadingView::sharedManager();
    window->tap({200, 400});
    EXPECT_EQ(taps, 1);

    loading.showWithStatus("Recognizing...");
    idle();
    ASSERT_TRUE(loading.maskView);
    EXPECT_EQ(window->subviews().back(), loading.maskView);
    EXPECT_EQ(loading.maskView->frame(), window->bounds());
    // Centred in the 390 x 844 window, which puts the box at {122, 382}.
    EXPECT_EQ(loading.containView->frame(), (Rect{(390 - 146) / 2.0, (844 - 80) / 2.0, 146, 80}));
    EXPECT_EQ(loading.containView->backgroundColor(), Color::rgb255(120, 120, 120, 0.65));
    auto image = std::dynamic_pointer_cast<ImageView>(loading.containView->subviews()[0]);
    auto label = std::dynamic_pointer_cast<Label>(loading.containView->subviews()[1]);
    ASSERT_TRUE(image && label);
    // Centred across the box: (146 - 33) / 2 = 56.5.
    EXPECT_EQ(image->frame(), (Rect{56.5, 10, 33, 32}));
    ASSERT_TRUE(image->image());
    EXPECT_GT(image->image()->frames().size(), 1u);  // the animated loading image
    EXPECT_EQ(label->text(), "Recognizing...");
    EXPECT_EQ(label->frame().maxY(), 80 - 12);
    EXPECT_DOUBLE_EQ(label->center().x, 73);

    // All three points lie on the button, two of them far from the small box, so the mask itself
    // has to stop them.
    for (Point p : {Point{200, 400}, Point{10, 120}, Point{380, 690}}) window->tap(p);
    advance(1);
    EXPECT_EQ(taps, 1);  // nothing reaches the screen

    loading.dismissLoad();
    idle();
    window->tap({200, 400});
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(loading.maskView);
}

TEST_F(OverlayTest, ASecondOverlayTakesTheFirstMaskDown) {
    auto& loading = VQLoadingView::sharedManager();
    loading.showWithStatus("one");
    // Held here because maskView no longer refers to this mask after the second call.
    auto first = loading.maskView;
    loading.showWithStatus("two");
    idle();
    EXPECT_EQ(first->superviewRaw(), nullptr);
    EXPECT_EQ(masksOnWindow(), 1);
    loading.dismissLoad();
    idle();
    EXPECT_EQ(masksOnWindow(), 0);
    window->tap({200, 400});
    EXPECT_EQ(taps, 1);  // the window keeps no touch-blocking mask
}

TEST_F(OverlayTest, NoQualifyingWindowShowsNothing) {
    auto& loading = VQLoadingView::sharedManager();
    window->setHidden(true);
    loading.showWithStatus("hidden");
    EXPECT_FALSE(loading.maskView);
    window->setHidden(false);
    // An alert-level window is passed over as a hidden one is, so no front window is found.
    window->windowLevel = Window::LevelAlert;
    EXPECT_FALSE(VQLoadingView::frontWindow());
    window->windowLevel = Window::LevelNormal;
    EXPECT_EQ(VQLoadingView::frontWindow(), window);
    loading.dismissLoad();  // nothing to take down
    window->tap({200, 400});
    EXPECT_EQ(taps, 1);
}

TEST_F(OverlayTest, StatusMessageLastsOneSecondWhateverItsLength) {
    auto& hud = ProgressHUD::shared();
    // Nine and a hundred characters: a time that grew with the text would keep the second message
    // up longer.
    for (std::string text : {std::string("Flash on"), std::string(100, 'x')}) {
        SCOPED_TRACE(text.size());
        VQHUD::horizontalShowImage(Image::named("icon_camera_flash_open"), text);
        EXPECT_FALSE(hud.isVisible());  // queued on the main loop
        idle();
        EXPECT_TRUE(hud.isVisible());
        // The fade-in of 0.15 and 0.95 of the one second. The next step runs past the end of that
        // second and the fade-out of 0.15.
        advance(0.15 + 0.95);
        EXPECT_TRUE(hud.isVisible());
        advance(0.1 + 0.15 + 0.01);
        EXPECT_FALSE(hud.isVisible());
    }
    // Screens that change the two limits change later durations.
    hud.minimumDismissTimeInterval = 1;
    hud.maximumDismissTimeInterval = 10;
    VQHUD::horizontalShowImage(nullptr, std::string(100, 'x'));
    // With the limits at 1 and 10 the length counts: 100 characters stay for more than 6.4 seconds
    // and are gone, fade-out included, 0.35 later.
    advance(0.15 + 6.4);
    EXPECT_TRUE(hud.isVisible());
    advance(0.2 + 0.15);
    EXPECT_FALSE(hud.isVisible());
}

TEST_F(OverlayTest, StatusMessageBoxPutsTheImageLeftOfTheText) {
    auto& hud = ProgressHUD::shared();
    struct Case {
        std::string text;  // 7.5 x 18 points a character at the subheadline's 15 points
        Size box;
        double textCentreX;
    };
    // The box is the text width plus 28, at least 56, plus 36. Ten characters are 75 wide, giving
    // 139; two are 15 wide, so the 56 applies and gives 92. Forty wrap after 26, so the text is
    // 195 wide and two lines of 18 high. The text starts at 28 + 24 = 52, so its centre is 52 plus
    // half its width.
    const Case cases[] = {
        {"0123456789", {std::max(75.0 + 28, 56.0) + 36, 28 + 24 + 8}, 28 + 24 + 37.5},
        {"01", {std::max(15.0 + 28, 56.0) + 36, 28 + 24 + 8}, 28 + 24 + 7.5},
        {std::string(40, 'w'), {195 + 28 + 36, 36 + 24 + 8}, 28 + 24 + 97.5},  // 26 a line within 200
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VQHUD::horizontalShowImage(Image::named("sort_sel"), c.text);
        idle();
        EXPECT_EQ(hud.hudView()->bounds().size, c.box);
        // The image keeps this place whatever the length of the text.
        EXPECT_DOUBLE_EQ(hud.imageView()->center().x, 26);
        EXPECT_DOUBLE_EQ(hud.imageView()->center().y, c.box.height / 2);
        EXPECT_DOUBLE_EQ(hud.statusLabel()->center().x, c.textCentreX);
        EXPECT_DOUBLE_EQ(hud.statusLabel()->center().y, c.box.height / 2);
        EXPECT_EQ(hud.imageView()->tintColor(), Color::white());
    }
    // The minimum size wins when larger; a second message replaces the first in place.
    hud.minimumSize = {200, 100};
    VQHUD::horizontalShowImage(nullptr, "ab", 3);
    idle();
    EXPECT_EQ(hud.hudView()->bounds().size, (Size{200, 100}));
    EXPECT_EQ(hud.statusLabel()->text(), "ab");
    // With tinting off the image shows unchanged.
    hud.shouldTintImages = false;
    auto star = Image::named("navbar_icon_star_sel");
    VQHUD::horizontalShowImage(star, "Starred");
    idle();
    // Compares the image object itself, so a tinted copy would fail.
    EXPECT_EQ(hud.imageView()->image(), star);
}

TEST_F(OverlayTest, TouchesAreBlockedWhileAStatusMessageShows) {
    VQHUD::horizontalShowImage(nullptr, "Copied");
    idle();
    window->tap({200, 400});
    EXPECT_EQ(taps, 0);
    // Longer than the one second and both fades together, so the touch block must have ended with
    // the message.
    advance(2);
    window->tap({200, 400});
    EXPECT_EQ(taps, 1);
}
