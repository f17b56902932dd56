/*
 * Checks the progress HUD's timing, replacement of messages, touch blocking, image tinting and
 * custom layout. The HUD is one shared object, so the tests apply the same settings before using
 * it and change single values afterwards. A show request is queued, which is why idle() or
 * advance() comes before its effects are read. Fades and display times then run on the virtual
 * clock, and notifications mark when the HUD begins to appear, has appeared and is gone.
 */
#include "UiTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/HUD.h"

using namespace uikit;

namespace {
// The overlay settings the app gives the HUD.
void appSettings(ProgressHUD& hud) {
    hud.defaultStyle = ProgressHUD::Style::Custom;
    hud.backgroundColor = Color::rgb255(97, 97, 97, 0.85);
    hud.foregroundColor = Color::white();
    hud.cornerRadius = 14;
    hud.imageViewSize = {28, 28};
    hud.defaultMaskType = ProgressHUD::MaskType::Clear;
    hud.graceTimeInterval = 0;
    // The tests add this fade time to a message's display time when they work out when the HUD is
    // gone.
    hud.fadeInAnimationDuration = hud.fadeOutAnimationDuration = 0.15;
    // The minimum is larger than the maximum here. The one-second duration expected in the first
    // test shows that the maximum wins in that case.
    hud.minimumDismissTimeInterval = 5;
    hud.maximumDismissTimeInterval = 1;
}
}  // namespace

TEST_F(UiTest, HUDMessageShowsForItsDurationOnTheVirtualClock) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto& hud = ProgressHUD::shared();
    appSettings(hud);
    std::vector<std::string> events;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    auto t1 = nc.addObserver(ProgressHUDWillAppearNotification, [&](auto&) { events.push_back("will"); });
    auto t2 = nc.addObserver(ProgressHUDDidAppearNotification, [&](auto&) { events.push_back("did"); });
    auto t3 = nc.addObserver(ProgressHUDDidDisappearNotification, [&](auto&) { events.push_back("gone"); });

    EXPECT_DOUBLE_EQ(hud.displayDurationForString("Flash on.."), 1.0);
    hud.showImage(Image::fromColor(Color::red(), {10, 10}), "Flash on..");
    EXPECT_FALSE(hud.isVisible());  // queued on the run loop
    idle();
    EXPECT_TRUE(hud.isVisible());
    // Only the first notification is due yet; the second follows when the 0.15 s fade-in has
    // ended.
    EXPECT_EQ(events, (std::vector<std::string>{"will"}));
    advance(0.15);
    EXPECT_EQ(events, (std::vector<std::string>{"will", "did"}));
    // The clock stands at 1.05 s, when the HUD is still up or fading. The next step takes it to
    // 1.35 s, past fade-in, display and fade-out together: 0.15 + 1 + 0.15 = 1.3 s.
    advance(0.9);
    EXPECT_TRUE(hud.isVisible());
    advance(0.3);  // 1 s after appearing, plus the 0.15 s fade
    EXPECT_FALSE(hud.isVisible());
    EXPECT_EQ(events, (std::vector<std::string>{"will", "did", "gone"}));
    EXPECT_EQ(hud.overlayView()->superviewRaw(), nullptr);

    // Other limits: 100 characters at min 1 / max 10 last 6.5 s.
    hud.minimumDismissTimeInterval = 1;
    hud.maximumDismissTimeInterval = 10;
    // The result lies between the two limits, so here the length of the text decides and neither
    // limit does.
    EXPECT_DOUBLE_EQ(hud.displayDurationForString(std::string(100, 'x')), 6.5);
}

TEST_F(UiTest, SecondHUDMessageReplacesTheFirstWithoutFadingInAgain) {
    auto window = showWindow(std::make_shared<ViewController>());
    auto& hud = ProgressHUD::shared();
    appSettings(hud);
    int wills = 0;
    auto t = foundation::NotificationCenter::defaultCenter().addObserver(ProgressHUDWillAppearNotification,
                                                                         [&](auto&) { ++wills; });
    hud.showImage(nullptr, "first", 1.0);
    advance(0.5);
    hud.showImage(nullptr, "second", 1.0);
    // At 1.2 s the first message's second is over, but the second message, shown at 0.5 s, runs
    // until about 1.5 s. Its timer has to replace the first one.
    advance(0.7);  // the first message's timer would have ended it by now
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.statusLabel()->text(), "second");
    EXPECT_EQ(wills, 1);
    // At 1.7 s the second message and its 0.15 s fade-out are both over.
    advance(0.5);
    EXPECT_FALSE(hud.isVisible());
}

TEST_F(UiTest, HUDMaskBlocksTouchesAndTintsImages) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect{0, 100, 200, 200});
    int taps = 0;
    button->addAction(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    root->view()->addSubview(button);
    auto& hud = ProgressHUD::shared();
    appSettings(hud);
    hud.show();
    idle();
    // The point lies inside the button, so only the HUD's mask can keep the tap from it.
    window->tap({50, 150});
    EXPECT_EQ(taps, 0);
    hud.dismiss();
    // Longer than the 0.15 s fade-out, so the mask is gone when the same point is tapped again.
    advance(0.2);
    window->tap({50, 150});
    EXPECT_EQ(taps, 1);

    hud.showImage(Image::fromColor(Color::red(), {10, 10}), "Starred", 1.0);
    idle();
    // Template rendering drops the image's own red and lets the foreground colour, white, show
    // through the tint.
    EXPECT_EQ(hud.imageView()->image()->renderingMode(), ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(hud.imageView()->tintColor(), Color::white());
    EXPECT_EQ(hud.hudView()->backgroundColor(), Color::rgb255(97, 97, 97, 0.85));
    // Set before the next showImage, so the new image is prepared with tinting off.
    hud.shouldTintImages = false;
    hud.showImage(Image::fromColor(Color::red(), {10, 10}), "Starred", 1.0);
    idle();
    EXPECT_NE(hud.imageView()->image()->renderingMode(), ImageRenderingMode::AlwaysTemplate);
}

TEST_F(UiTest, HUDLayoutHookPlacesImageBesideText) {
    auto window = showWindow(std::make_shared<ViewController>());
    auto& hud = ProgressHUD::shared();
    appSettings(hud);
    // A horizontal layout: image 12 from the left, text 12 right of it.
    auto horizontal = [](ProgressHUD& h) {
        Size text = boundingRect(h.statusLabel()->text(), h.statusLabel()->font(), {200, 300});
        // Rounded up so that the label is never a fraction of a point narrower than its text.
        text = {std::ceil(text.width), std::ceil(text.height)};
        // This is the image view's size, 28 x 28 from the settings, and not that of the 10 x 10
        // image.
        Size img = h.imageView()->frame().size;
        // The 36 is three gaps of 12: left of the image, between image and text, and right of the
        // text. A text narrower than the image is given the image's width.
        double w = std::max(text.width + img.width, img.width + img.width) + 36;
        double hh = std::max(text.height, img.height) + 24 + 8;
        h.hudView()->setBounds({0, 0, w, hh});
        h.imageView()->setCenter({img.width / 2 + 12, hh / 2});
        h.statusLabel()->setFrame({0, 0, text.width, text.height});
        // Half the text width is added because a centre is being set: 28 + 24 + 98 / 2 = 101.
        h.statusLabel()->setCenter({img.width + 24 + text.width / 2, hh / 2});
    };
    // 15 pt subheadline, fixed measurer: "abcdefghijklm" is 13 x 7.5 = 97.5 -> 98 wide.
    hud.showImage(Image::fromColor(Color::red(), {10, 10}), "abcdefghijklm", 1.0, horizontal);
    idle();
    EXPECT_DOUBLE_EQ(hud.hudView()->bounds().width(), 98 + 28 + 36);
    EXPECT_DOUBLE_EQ(hud.imageView()->center().x, 26);
    EXPECT_DOUBLE_EQ(hud.statusLabel()->center().x, 28 + 24 + 49);
}
