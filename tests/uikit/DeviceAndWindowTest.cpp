/*
 * Puts windows, controllers and image loading through the simulated device and checks the
 * geometry, events and pixels that result. The tests share process-wide state: the current device
 * profile, the application object, the main bundle path and the named-image cache. Each one
 * therefore sets that state first, then shows a window or loads an image, and the image tests put
 * the bundle path back at their end. Work that the library queues is run with idle() before its
 * result is read. The letterboxing arithmetic is tested first on the plain fitting function and
 * then through a live window.
 */
#include <fstream>

#include "UiTest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/TempHome.h"

using namespace uikit;

// One table row per device drives the same controller tree, a navigation controller inside a tab
// bar controller, so the bars can be checked against the insets of each screen. The profile is
// made current before the window is shown, because the window's size and insets are expected to
// follow it.
TEST_F(UiTest, EachDeviceGivesItsScreenSafeAreaAndBars) {
    struct Case {
        DeviceProfile profile;
        Size screen;
        // Insets and the navigation bar height are in points. The height leaves out the top inset,
        // which the bar's frame is expected to carry as its y origin.
        double top, bottom, navHeight;
        bool notch;
        Idiom idiom;
    } cases[] = {
        {DeviceProfile::iphone(), {390, 844}, 47, 34, 44, true, Idiom::Phone},
        {DeviceProfile::iphoneSE(), {375, 667}, 20, 0, 44, false, Idiom::Phone},
        {DeviceProfile::ipad(), {1024, 1366}, 24, 20, 50, false, Idiom::Pad},
    };
    for (auto& c : cases) {
        resetWorld();
        DeviceProfile::setCurrent(c.profile);
        SCOPED_TRACE(c.profile.name);
        EXPECT_EQ(DeviceProfile::named(c.profile.name)->screenSize, c.screen);
        EXPECT_EQ(c.profile.hasNotch(), c.notch);
        EXPECT_EQ(c.profile.idiom, c.idiom);
        auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({nav});
        auto window = showWindow(tabs);
        EXPECT_EQ(window->bounds().size, c.screen);
        EXPECT_EQ(window->safeAreaInsets().top, c.top);
        EXPECT_EQ(window->safeAreaInsets().bottom, c.bottom);
        // The bar starts below the top inset instead of growing over it: on the first row that
        // gives {0, 47, 390, 44}.
        EXPECT_EQ(nav->navigationBar().frame(), (Rect{0, c.top, c.screen.width, c.navHeight}));
        Rect tab = tabs->tabBar().frame();
        EXPECT_EQ(tab.maxY(), c.screen.height);
        // Unlike the navigation bar, the tab bar takes the bottom inset into its own height, so it
        // still reaches the lower edge of the screen.
        EXPECT_EQ(tab.height(), c.profile.tabBarHeight + c.bottom);
        // A view inside the bar area has no safe-area inset of its own.
        auto inner = std::make_shared<View>(Rect{0, 100, 10, 10});
        // At y 100 the view starts below the largest top inset in the table, 47, so nothing of the
        // inset is left for it to report.
        window->addSubview(inner);
        EXPECT_EQ(inner->safeAreaInsets().top, 0);
    }
    // A form sheet is a centred card on the iPad.
    resetWorld();
    DeviceProfile::setCurrent(DeviceProfile::ipad());
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto sheet = std::make_shared<ViewController>();
    sheet->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    root->present(sheet, false);
    idle();
    // Centred on the 1024 x 1366 screen: (1024 - 540) / 2 = 242 and (1366 - 620) / 2 = 373.
    EXPECT_EQ(sheet->view()->frame(), (Rect{242, 373, 540, 620}));
}

// Both controllers write to one shared log, so the order of events between them can be checked and
// not just the order within each.
TEST_F(UiTest, RootSwapAndWindowLevelsDecideWhatShowsAndWhereTheHUDGoes) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto lock = std::make_shared<LoggingVC>("Lock", log);
    auto main = std::make_shared<LoggingVC>("Main", log);
    auto window = showWindow(lock);
    // Drops what Lock logged while it was first shown, leaving only the events of the swap.
    log->clear();
    window->setRootViewController(main);
    // The old root disappears completely before the new root's view is even loaded, so the two
    // never count as visible together.
    EXPECT_EQ(*log, (std::vector<std::string>{"Lock.willDisappear", "Lock.didDisappear", "Main.didLoad",
                                              "Main.willAppear", "Main.didAppear"}));
    EXPECT_EQ(lock->view()->window(), nullptr);
    EXPECT_EQ(Application::shared().keyWindow(), window.get());

    // An alert-level window on top is not where status messages go.
    auto alertWindow = std::make_shared<Window>();
    alertWindow->windowLevel = Window::LevelAlert;
    alertWindow->makeKeyAndVisible();
    EXPECT_EQ(Application::shared().windows().back(), alertWindow);
    EXPECT_EQ(ProgressHUD::frontWindow(), nullptr);  // the key window is not at the normal level
    // Only the key status moves here. The alert window is still in place, yet the HUD finds a
    // window again, so the choice depends on the key window and its level and not on which window
    // is topmost.
    window->makeKeyWindow();
    EXPECT_EQ(ProgressHUD::frontWindow(), window);
    ProgressHUD::shared().showWithStatus("Recognizing");
    idle();
    EXPECT_EQ(ProgressHUD::shared().overlayView()->superviewRaw(), window.get());
}

TEST_F(UiTest, NamedImagesComeFromTheBundleAndFilesDecodeThroughTheImageCore) {
    testsupport::TempDir dir;
    auto images = dir.path() / "Images";
    std::filesystem::create_directories(images / "NoDataPlaceholder.bundle");
    // A size of 4 x 3 with three different colour components would expose swapped axes or swapped
    // channels after the round trip through PNG.
    auto png = Image::fromColor(Color::rgb255(10, 200, 30), {4, 3})->pngData();
    ASSERT_FALSE(png.empty());
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before anything reads it.
    std::ofstream(images / "NoDataPlaceholder.bundle" / "无数据.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(images / "icon_toast_flash_open 3.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='28' height='28'><rect width='28' height='28'/></svg>";
    auto jpeg = Image::fromColor(Color::rgb255(200, 40, 40), {16, 16})->jpegData(0.9);
    std::ofstream(dir.path() / "photo.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));

    auto oldBundle = foundation::Bundle::main().resourcePath();
    foundation::Bundle::setMainPath(dir.path());
    // An image remembered under the same name would otherwise answer without looking in the new
    // bundle path.
    Image::clearNamedCache();
    // The name carries a folder but no extension and no "Images" prefix; the lookup has to supply
    // both. The non-ASCII file name checks that UTF-8 survives the trip to the file system.
    auto empty = Image::named("NoDataPlaceholder.bundle/无数据");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), (Size{4, 3}));
    EXPECT_EQ(empty->pixel(1, 1), Color::rgb255(10, 200, 30));
    auto flash = Image::named("icon_toast_flash_open 3");
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->size(), (Size{28, 28}));  // drawn at the device scale
    // Points and pixels part here: 28 points at three pixels each make 84 pixels, while size()
    // stays at 28.
    EXPECT_EQ(flash->pixelWidth(), 28 * 3);
    auto photo = Image::fromFile(dir.path() / "photo.jpg");
    ASSERT_TRUE(photo);
    // JPEG is lossy, so the red component, about 0.784, is compared with a tolerance of 0.05,
    // roughly 13 of 255 levels. The pixel is taken from the middle of the image.
    EXPECT_NEAR(photo->pixel(8, 8).r, 200 / 255.0, 0.05);
    EXPECT_EQ(Image::fromFile(dir.path() / "missing.png"), nullptr);
    foundation::Bundle::setMainPath(oldBundle);
    // Keeps images loaded from the temporary folder from answering for the same names in later
    // tests.
    Image::clearNamedCache();
}

// Follows one SVG through four loads: drawn and stored, read again, drawn again after the stored
// file is damaged, and drawn again after the SVG itself changes. The cache folder is moved into
// the temporary directory through the environment, so the number of files in it is known.
TEST_F(UiTest, SvgAssetsAreDrawnOnceIntoTheIconCacheAndRedrawnWhenTheirFileChanges) {
    testsupport::TempDir dir;
    auto images = dir.path() / "Images";
    std::filesystem::create_directories(images);
    auto svg = images / "icon.svg";
    // Rewrites the same path with a new colour and side length, so a later load differs in the
    // content of the file and not in its name.
    auto drawIcon = [&](const char* fill, int side) {
        std::ofstream(svg, std::ios::trunc) << "<svg xmlns='http://www.w3.org/2000/svg' width='" << side << "' height='"
                                            << side << "'><rect width='" << side << "' height='" << side
                                            << "' fill='" << fill << "'/></svg>";
    };
    drawIcon("#0000ff", 10);
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable. Afterwards oldCache serves only to tell whether the variable was set.
    const std::string kept = oldCache ? oldCache : "";
    ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    auto oldBundle = foundation::Bundle::main().resourcePath();
    foundation::Bundle::setMainPath(dir.path());
    // Empties the in-memory cache before each load. Without that, the second and later calls could
    // return the image already held and never touch the files.
    auto fresh = [] {
        Image::clearNamedCache();
        return Image::named("icon");
    };
    auto first = fresh();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixel(2, 2), Color::rgb255(0, 0, 255));
    std::vector<std::filesystem::path> cached;
    for (auto& e : std::filesystem::directory_iterator(dir.path() / "cache" / "lumadoc" / "icons")) cached.push_back(e.path());
    // Exactly one file is expected for one icon, and cached[0] is the file damaged below.
    ASSERT_EQ(cached.size(), 1u);
    auto again = fresh();  // from the cache: the same pixels
    ASSERT_TRUE(again);
    // Compares the whole buffers, at four bytes a pixel, so a difference in size fails as well as
    // a difference in colour.
    EXPECT_EQ(std::vector<std::uint8_t>(again->rgba(), again->rgba() + again->pixelWidth() * again->pixelHeight() * 4),
              std::vector<std::uint8_t>(first->rgba(), first->rgba() + first->pixelWidth() * first->pixelHeight() * 4));
    // A damaged cache file is drawn again.
    std::ofstream(cached[0], std::ios::binary | std::ios::trunc) << "LDICON1\nsomething else";
    auto redrawn = fresh();
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->pixel(2, 2), Color::rgb255(0, 0, 255));
    // A changed asset is not served from the cache.
    drawIcon("#ff0000", 12);
    auto changed = fresh();
    ASSERT_TRUE(changed);
    // Size and colour both changed, so an image kept from the earlier drawing would fail on
    // either.
    EXPECT_EQ(changed->size(), (Size{12, 12}));
    EXPECT_EQ(changed->pixel(2, 2), Color::rgb255(255, 0, 0));
    foundation::Bundle::setMainPath(oldBundle);
    Image::clearNamedCache();
    // A variable that was set but empty is put back as empty, while one that was not set is
    // removed; the two are different states for getenv.
    if (oldCache) ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(UiTest, KeyboardStandInPostsItsNotifications) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 34});
    root->view()->addSubview(field);
    std::vector<std::string> names;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    auto a = nc.addObserver(KeyboardWillShowNotification, [&](auto& n) { names.push_back(n.name); });
    auto b = nc.addObserver(KeyboardWillHideNotification, [&](auto& n) { names.push_back(n.name); });
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_LT(Application::shared().keyboardFrame().y(), 844);
    field->removeFromSuperview();  // leaving the window gives up the keyboard
    EXPECT_FALSE(Application::shared().isKeyboardVisible());
    // Comparing the full list also proves that each notification was posted once and in this
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{KeyboardWillShowNotification, KeyboardWillHideNotification}));
}

// Each row gives a host size and orientation mask with the screen, scale and offset expected from
// them. A host that the rules accept becomes the screen at scale 1. Otherwise the screen keeps the
// device's size, turned if the mask calls for it, and is shrunk by the smaller of the two ratios
// and centred. For 390 x 844 in a 337 x 700 host the ratios are 0.864 and 0.829, so the height
// decides, and the 323.5 points of width leave about 6.8 on either side.
TEST_F(UiTest, AHostOfAShapeTheOrientationsRefuseShowsTheScreenLetterboxed) {
    const Size phone{390, 844}, pad{1024, 1366};
    struct Case {
        const char* name;
        Size portrait;
        unsigned mask;
        Size host;
        Size screen;
        double scale;
        Point origin;
        // When true, a host narrower than the device scales the screen down instead of giving it
        // less width. The 389.6 row shows that a shortfall of a fraction of a point is still taken
        // as the full width.
        bool keepsWidth = false;  // a phone's screens
    } cases[] = {
        {"phone, its own size", phone, OrientationMaskPortrait, {390, 844}, {390, 844}, 1, {0, 0}, true},
        {"phone, taller window", phone, OrientationMaskPortrait, {500, 1000}, {500, 1000}, 1, {0, 0}, true},
        {"phone, its width in whole desktop pixels", phone, OrientationMaskPortrait, {389.6, 844}, {389.6, 844}, 1, {0, 0}, true},
        {"phone, narrower window", phone, OrientationMaskPortrait, {360, 844}, {390, 844}, 360.0 / 390, {0, (844 - 844 * 360.0 / 390) / 2}, true},
        {"phone, narrower and lower window", phone, OrientationMaskPortrait, {337, 700}, {390, 844}, 700.0 / 844, {(337 - 390 * 700.0 / 844) / 2, 0}, true},
        {"phone turned for a landscape screen, narrower", phone, OrientationMaskLandscapeLeft, {700, 390}, {844, 390}, 700.0 / 844, {0, (390 - 390 * 700.0 / 844) / 2}, true},
        {"iPad, narrower window", pad, OrientationMaskAll, {600, 1366}, {600, 1366}, 1, {0, 0}},
        {"phone, wide window", phone, OrientationMaskPortrait, {1000, 600}, {390, 844}, 600.0 / 844, {(1000 - 390 * 600.0 / 844) / 2, 0}},
        {"phone turned", phone, OrientationMaskPortrait, {844, 390}, {390, 844}, 390.0 / 844, {(844 - 390 * 390.0 / 844) / 2, 0}},
        {"square window is portrait", phone, OrientationMaskPortrait, {600, 600}, {600, 600}, 1, {0, 0}},
        {"landscape only, portrait window", phone, OrientationMaskLandscapeLeft, {390, 844}, {844, 390}, 390.0 / 844, {0, (844 - 390 * 390.0 / 844) / 2}},
        {"landscape only, wide window", phone, OrientationMaskLandscapeLeft, {900, 400}, {900, 400}, 1, {0, 0}},
        {"iPad turned", pad, OrientationMaskAll, {1366, 1024}, {1366, 1024}, 1, {0, 0}},
        {"no mask allows all", phone, 0, {1000, 600}, {1000, 600}, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostFit fit = fitScreenInHost(c.host, c.portrait, c.mask, c.keepsWidth);
        EXPECT_EQ(fit.screen, c.screen);
        EXPECT_NEAR(fit.scale, c.scale, 1e-9);
        EXPECT_NEAR(fit.origin.x, c.origin.x, 1e-9);
        EXPECT_NEAR(fit.origin.y, c.origin.y, 1e-9);
        EXPECT_EQ(fit.letterboxed(), c.scale != 1);
        // The whole screen lies inside the host, and input maps back and forth.
        const Point far = fit.toHost({fit.screen.width, fit.screen.height});
        EXPECT_LE(far.x, c.host.width + 1e-9);
        EXPECT_LE(far.y, c.host.height + 1e-9);
        // The bands on opposite sides are equal, so the middle of the host must land on the middle
        // of the screen at whatever scale.
        const Point middle = fit.toScreen({c.host.width / 2, c.host.height / 2});
        EXPECT_NEAR(middle.x, fit.screen.width / 2, 1e-9);
        EXPECT_NEAR(middle.y, fit.screen.height / 2, 1e-9);
        const Point corner = fit.toScreen(fit.toHost({10, 20}));
        EXPECT_NEAR(corner.x, 10, 1e-9);
        EXPECT_NEAR(corner.y, 20, 1e-9);
    }
}

TEST_F(UiTest, TheWindowTurnsAsTheApplicationAllowsInItsHost) {
    unsigned mask = OrientationMaskPortrait;
    // The callback reads mask by reference, so assigning to the variable changes the next answer.
    // The window learns of it when attemptRotationToDeviceOrientation() is called.
    Application::shared().supportedInterfaceOrientationsForWindow = [&](const Window&) { return mask; };
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    // A phone's window dragged wide keeps its portrait screen.
    window->setHostSize({1000, 600});
    idle();
    EXPECT_EQ(window->bounds().size, (Size{390, 844}));
    EXPECT_EQ(root->view()->frame().size, (Size{390, 844}));
    EXPECT_TRUE(window->hostFit().letterboxed());
    EXPECT_EQ(DeviceProfile::current().orientation, InterfaceOrientation::Portrait);
    // A screen that takes landscape only shows: the window turns, and fills the wide host.
    mask = OrientationMaskLandscapeLeft;
    window->attemptRotationToDeviceOrientation();
    idle();
    // The 1000 x 600 host is itself landscape, so it is now accepted as the screen, without
    // scaling or bands.
    EXPECT_EQ(window->bounds().size, (Size{1000, 600}));
    EXPECT_EQ(root->view()->frame().size, (Size{1000, 600}));
    EXPECT_FALSE(window->hostFit().letterboxed());
    EXPECT_EQ(DeviceProfile::current().orientation, InterfaceOrientation::LandscapeLeft);
    // It goes: portrait again.
    mask = OrientationMaskPortrait;
    window->attemptRotationToDeviceOrientation();
    idle();
    EXPECT_EQ(window->bounds().size, (Size{390, 844}));
    // Back to the phone's own size: no bands.
    window->setHostSize({390, 844});
    EXPECT_FALSE(window->hostFit().letterboxed());
    // Dragged narrower: the screen keeps the phone's width, scaled down.
    window->setHostSize({360, 844});
    idle();
    EXPECT_EQ(root->view()->frame().size, (Size{390, 844}));
    // The width decides the scale here, about 0.923, while layout inside the window still works
    // with 390 points.
    EXPECT_NEAR(window->hostFit().scale, 360.0 / 390, 1e-9);
}
