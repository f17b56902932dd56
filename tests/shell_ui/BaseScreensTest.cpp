#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQNamedPlaceholderVC.h"
#include "store/DataManager.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "tests/shell_ui/KitTest.h"
#include "tests/support/TempHome.h"

using namespace uikit;

namespace {

using Screen = Named<BaseViewController>;

std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name); }

// Every settings detail page answers with the same class name, so the swipe-back rule cannot tell
// them apart by name. The number from settingDetailType() makes the difference, and the tests vary
// just that.
class SettingsDetail : public BaseViewController, public VQSettingDetailsTyped {
public:
    explicit SettingsDetail(int type) : type_(type) {}
    std::string className() const override { return "VQSettingDetailsVC"; }
    int settingDetailType() const override { return type_; }

private:
    int type_;
};

// Lists the stack from the root to the top, so the last name is the screen on show.
std::vector<std::string> names(const NavigationController& nav) {
    std::vector<std::string> out;
    for (auto& vc : nav.viewControllers()) out.push_back(vc->className());
    return out;
}

}  // namespace

// Each loaded screen in a stack answers the notification with its own push. The first stack holds
// two such screens and so gains two cameras, while the second holds one and gains one. The second
// post finds just the root left in the first stack, hence a single camera there.
TEST_F(KitTest, ScanButtonPushesACameraOnEveryLiveBaseScreenInAStack) {
    auto home = screen("RecentVC");
    auto nav1 = std::make_shared<BaseNavigationController>(home);
    auto nav2 = std::make_shared<BaseNavigationController>(screen("AllScanVC"));
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav1, nav2});
    auto window = showWindow(tabs);
    nav1->push(screen("VQFolderDetailsVC"), false);
    nav2->view();  // the second tab's screens have loaded
    idle();
    auto loose = screen("Loose");
    loose->view();  // loaded, but in no stack: pushes nothing

    VQNotification::PostNotificationWithName("clickAdd");
    idle();
    EXPECT_EQ(names(*nav1),
              (std::vector<std::string>{"RecentVC", "VQFolderDetailsVC", "VQCameraVC", "VQCameraVC"}));
    EXPECT_EQ(names(*nav2), (std::vector<std::string>{"AllScanVC", "VQCameraVC"}));
    EXPECT_TRUE(nav1->topViewController()->hidesBottomBarWhenPushed);

    // A screen that is gone no longer answers.
    nav1->popToRoot(false);
    // The test kept no pointer of its own to the folder screen, so the stack was what held it. The
    // root is also held by the local variable and goes on answering.
    idle();
    VQNotification::PostNotificationWithName("clickAdd");
    idle();
    EXPECT_EQ(names(*nav1), (std::vector<std::string>{"RecentVC", "VQCameraVC"}));

    // With nothing registered the camera is the named placeholder; the
    // camera maker's screen replaces it.
    EXPECT_TRUE(std::dynamic_pointer_cast<VQNamedPlaceholderVC>(nav1->topViewController()));
    auto camera = std::make_shared<Named<ViewController>>("VQCameraVC");
    BaseViewController::setCameraMaker([camera] { return camera; });
    home->ScanFrom();
    // The maker is static and its lambda holds a reference to the camera. Clearing it drops that
    // reference and keeps the setting from leaking into later tests.
    BaseViewController::setCameraMaker(nullptr);
    EXPECT_EQ(nav1->topViewController(), camera);
}

// Styling happens in two steps, and the order of calls here separates them. Asking for the view
// loads the screen with no window, which shows the load-time values; putting the stack in a window
// then makes the screen appear, which replaces the tint and the status bar style.
TEST_F(KitTest, BaseScreenStylesTheBarWhenLoadedAndBeforeShowing) {
    auto root = screen("RecentVC");
    auto nav = std::make_shared<BaseNavigationController>(root);
    nav->view();
    auto& bar = nav->navigationBar();
    // At load: the load-time tint and dark status bar content.
    EXPECT_EQ(bar.barTintColor, Color::black());
    EXPECT_EQ(Application::shared().statusBarStyle, StatusBarStyle::DarkContent);
    EXPECT_FALSE(bar.translucent);
    ASSERT_TRUE(bar.backIndicatorImage);
    EXPECT_EQ(root->navigationItem().backBarButtonItem->title, "");
    EXPECT_EQ(root->view()->backgroundColor(), Color::white());

    auto window = showWindow(nav);
    EXPECT_EQ(bar.barTintColor, VQColor::VQNavColor());
    EXPECT_EQ(bar.titleTextAttributes.font, Font::boldSystem(18));
    EXPECT_EQ(bar.titleTextAttributes.color, Color::black());
    EXPECT_EQ(Application::shared().statusBarStyle, StatusBarStyle::Default);
    ASSERT_TRUE(bar.standardAppearance);
    EXPECT_EQ(bar.standardAppearance->backgroundColor, Color::white());
    EXPECT_EQ(bar.standardAppearance->shadowColor, Color::clear());
    EXPECT_EQ(bar.titleLabel()->alpha(), 1);

    // Dark appearance: the title goes light grey, the bar black.
    auto dark = DeviceProfile::iphone();
    dark.userInterfaceStyle = UserInterfaceStyle::Dark;
    useDevice(dark);
    // A new stack is built after the device change because the bar takes its colours as plain
    // values when it is styled. The bar from the first half would not show what the dark
    // appearance selects.
    auto nav2 = std::make_shared<BaseNavigationController>(screen("AllScanVC"));
    auto window2 = showWindow(nav2);
    EXPECT_EQ(nav2->navigationBar().barTintColor, Color::black());
    EXPECT_EQ(nav2->navigationBar().titleTextAttributes.color, Color::rgb255(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(nav2->navigationBar().standardAppearance->backgroundColor, Color::rgb255(19, 20, 20));

    // Before version 15 the bar is styled directly.
    auto old = DeviceProfile::iphone();
    old.systemVersion = 14;
    useDevice(old);
    // The root is a plain ViewController, not a base screen, so the styling checked below comes
    // from the navigation controller itself.
    auto ipadNav = std::make_shared<NavigationController_iPad>(std::make_shared<ViewController>());
    ipadNav->view();
    EXPECT_FALSE(ipadNav->navigationBar().standardAppearance);
    EXPECT_EQ(ipadNav->navigationBar().barTintColor, Color::black());
    EXPECT_FALSE(ipadNav->navigationBar().translucent);
    EXPECT_EQ(ipadNav->preferredStatusBarStyle(), StatusBarStyle::DarkContent);
    EXPECT_TRUE(ipadNav->shouldAutorotate());
}

TEST_F(KitTest, LazyButtonsAreMadeOnceWithTheirFramesOnEachDevice) {
    // Worked through for the iPhone: the top inset is 91 - 44 = 47 and the bottom inset 83 - 49 =
    // 34. With a width of 390 the add button starts at x = 390 - 72 = 318 and y = 844 - 91 - 72 -
    // 83 = 598. The SE has no bottom inset, so just the 49 of the tab bar is taken off. The iPad
    // has a bar of 50 and insets of 24 and 20.
    struct Case {
        DeviceProfile device;
        Rect back, add;
    };
    // Back: 30 x (bar 44, on iPad 50, + top inset); add: 66 x 66 at (W - 72, H - (bar + top) - 72 - (bottom + 49)).
    const Case cases[] = {
        {DeviceProfile::iphone(), {0, 0, 30, 91}, {318, 844 - 91 - 72 - 83, 66, 66}},
        {DeviceProfile::iphoneSE(), {0, 0, 30, 64}, {303, 667 - 64 - 72 - 49, 66, 66}},
        {DeviceProfile::ipad(), {0, 0, 30, 74}, {952, 1366 - 74 - 72 - 69, 66, 66}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.name);
        useDevice(c.device);
        auto vc = screen("Any");
        auto nav = std::make_shared<BaseNavigationController>(vc);
        auto window = showWindow(nav);
        // The button is asked for twice and compared by pointer, which shows that the second call
        // returns the stored button and does not build another.
        auto back = vc->LeftBackbButton();
        EXPECT_EQ(back, vc->LeftBackbButton());
        EXPECT_EQ(back->frame(), c.back);
        EXPECT_TRUE(back->currentImage());
        EXPECT_EQ(vc->AddButton()->frame(), c.add);
        EXPECT_EQ(vc->AddButton()->layer().cornerRadius, 28);
        EXPECT_TRUE(vc->AddButton()->clipsToBounds());
        // The expected font size on the 390-point iPhone is 390 * 16 / 414, about 15.07. The iPad
        // is 1024 points wide, so the width is capped at 414 and the size is exactly 16.
        auto right = vc->RightButton();
        EXPECT_EQ(right->contentHorizontalAlignment, ContentHorizontalAlignment::Right);
        // Scaled with the phone's width, never past the 414-point phone's 16 points.
        EXPECT_DOUBLE_EQ(right->titleLabel()->font().size, std::min(c.device.screenSize.width, 414.0) * 16 / 414);
        EXPECT_NE(vc->RightButton_1(), vc->RightButton_2());
        window->setRootViewController(nullptr);
    }
}

// With no navigation controller to push onto, both entry points must leave the screen as it is:
// nothing is presented modally instead, and the window keeps its root.
TEST_F(KitTest, ScanWithoutAStackDoesNothing) {
    auto vc = screen("Alone");
    auto window = showWindow(vc);
    vc->ScanFrom();
    vc->chooseFromCamera();
    idle();
    EXPECT_FALSE(vc->presentedViewController());
    EXPECT_EQ(window->rootViewController(), vc);
}

TEST_F(KitTest, AnimatedPopToRootShowsTheTabBarDuringTheAnimation) {
    auto nav = std::make_shared<BaseNavigationController>(screen("RecentVC"));
    auto window = showWindow(nav);
    auto camera = screen("VQCameraVC");
    camera->hidesBottomBarWhenPushed = true;
    nav->push(camera, false);
    idle();
    nav->popToRoot(true);
    // Checked before the clock moves, so the flag must be cleared inside popToRoot itself.
    // Clearing it after the animation would be too late for the tab bar to be shown while the
    // screens slide.
    EXPECT_FALSE(camera->hidesBottomBarWhenPushed);
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Without animation the flag is left alone.
    auto again = screen("VQCameraVC");
    again->hidesBottomBarWhenPushed = true;
    nav->push(again, false);
    idle();
    nav->popToRoot(false);
    EXPECT_TRUE(again->hidesBottomBarWhenPushed);
}

// The swipe back, driven by a real edge drag.
class SwipeBackTest : public KitTest {
protected:
    std::shared_ptr<BaseNavigationController> nav;
    std::shared_ptr<Window> window;

    // The first entry becomes the root and the rest are pushed in order without animation, so the
    // last one is on top. The list must not be empty, because front() is read straight away.
    // Calling it again replaces the stack and the window, which lets one test try several stacks.
    void build(std::vector<ViewControllerPtr> stack) {
        nav = std::make_shared<BaseNavigationController>(stack.front());
        window = showWindow(nav);
        for (size_t i = 1; i < stack.size(); ++i) nav->push(stack[i], false);
        idle();
    }
    // The drag starts 5 points from the left edge, where the pop gesture begins, and travels 295
    // points to the right. The clock is then advanced so that the pop has finished before the
    // stack is inspected.
    void swipe() {
        window->drag({5, 400}, {300, 400});
        advance(1);
    }
};

// From a document the swipe skips the capture screens in between. Here the list is at position 1
// of six screens, so two remain: the root and the list.
TEST_F(SwipeBackTest, DocumentReturnsStraightToTheListItCameFrom) {
    for (std::string list : {"RecentVC", "AllScanVC", "VQFolderDetailsVC", "VQSearchVC"}) {
        SCOPED_TRACE(list);
        build({screen("VQSettingVC"), screen(list), screen("VQCameraVC"), screen("VQCropVC"),
               screen("VQCameraDetailsVC"), screen("VQDocDetailsVC")});
        swipe();
        EXPECT_EQ(nav->topViewController()->className(), list);
        EXPECT_EQ(nav->viewControllers().size(), 2u);
    }
    // The nearest list from the top wins.
    build({screen("AllScanVC"), screen("VQFolderDetailsVC"), screen("VQDocDetailsVC"), screen("VQPageDetailsVC"),
           screen("VQDocDetailsVC")});
    // Searching down from the document, the page details and the other document are passed over
    // because neither is a list. The folder at position 1 is met before the scan list at position
    // 0.
    swipe();
    EXPECT_EQ(names(*nav), (std::vector<std::string>{"AllScanVC", "VQFolderDetailsVC"}));
    // No list below the document: an ordinary swipe back.
    build({screen("VQCameraVC"), screen("VQDocDetailsVC")});
    swipe();
    EXPECT_EQ(names(*nav), (std::vector<std::string>{"VQCameraVC"}));
}

// Type 3 with a settings list below drops the type 1 page in between as well, leaving one screen.
// With type 2 on top just that page goes, leaving two. Type 3 over a stack without the list also
// goes back a single step.
TEST_F(SwipeBackTest, SecuritySettingsReturnToTheSettingsList) {
    build({screen("VQSettingVC"), std::make_shared<SettingsDetail>(1), std::make_shared<SettingsDetail>(3)});
    swipe();
    EXPECT_EQ(names(*nav), (std::vector<std::string>{"VQSettingVC"}));
    // Other detail types and a security page with no settings list swipe back as usual.
    build({screen("VQSettingVC"), std::make_shared<SettingsDetail>(1), std::make_shared<SettingsDetail>(2)});
    swipe();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    build({screen("RecentVC"), screen("Other"), std::make_shared<SettingsDetail>(3)});
    swipe();
    EXPECT_EQ(names(*nav), (std::vector<std::string>{"RecentVC", "Other"}));
}

TEST_F(SwipeBackTest, NeverStartsOnAOneScreenStack) {
    build({screen("RecentVC")});
    auto& g = *nav->interactivePopGestureRecognizer();
    // The delegate method is asked directly as well as through a drag, so a refusal is seen at its
    // source and not just as an unchanged stack.
    EXPECT_FALSE(nav->gestureRecognizerShouldBegin(g));
    swipe();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(nav->topViewController()->isVisible());
    // Other gestures are not judged.
    TapGestureRecognizer tap;
    EXPECT_TRUE(nav->gestureRecognizerShouldBegin(tap));

    // The iPad controller follows the same count rule: refused with one screen, allowed as soon as
    // a second is pushed.
    auto ipad = std::make_shared<NavigationController_iPad>(screen("VQDocDetailsVC"));
    ipad->view();
    EXPECT_FALSE(ipad->gestureRecognizerShouldBegin(*ipad->interactivePopGestureRecognizer()));
    ipad->push(screen("Next"), false);
    EXPECT_TRUE(ipad->gestureRecognizerShouldBegin(*ipad->interactivePopGestureRecognizer()));
}

// Pages of picked photos.
class SavePagesTest : public KitTest {
protected:
    // The TempHome member is constructed before SetUp runs, so the fresh DataManager is created
    // with the temporary home already in place.
    void SetUp() override {
        KitTest::SetUp();
        DataManager::resetSharedInstance();
        doc = std::dynamic_pointer_cast<VqDoc>(DataManager::shareInstance()->insertObjectByTableName("VqDoc"));
        doc->setDocPk(VQUserClass::getUniqueUUID());
        doc->setName("Scan");
    }
    void TearDown() override {
        // The document goes before the manager that made it, and the base fixture is torn down
        // last, in the reverse of the order in SetUp.
        doc.reset();
        DataManager::resetSharedInstance();
        KitTest::TearDown();
    }
    // A single flat colour compresses very well, so these pictures stay far below the size at
    // which a page is turned into JPEG. cv::Mat takes rows first, hence height before width.
    static coreimage::ImagePtr plain(int w, int h) {
        return coreimage::Image::fromMat(cv::Mat(h, w, CV_8UC3, cv::Scalar(40, 90, 200)));
    }
    // Noise does not compress: its PNG passes 1,000,000 bytes.
    static coreimage::ImagePtr noisy(int w, int h) {
        cv::Mat m(h, w, CV_8UC3);
        cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
        return coreimage::Image::fromMat(m);
    }
    // Two bytes are enough to tell the formats apart: PNG files begin with 89 50 and JPEG files
    // with FF D8. A file that cannot be read gives an empty vector, and a short one is not padded,
    // so the comparison fails cleanly.
    static std::vector<std::uint8_t> head(const std::string& path) {
        auto bytes = foundation::files::readBytes(path, 1 << 30).value_or(std::vector<std::uint8_t>{});
        bytes.resize(std::min<size_t>(bytes.size(), 2));
        return bytes;
    }

    testsupport::TempHome home;
    std::shared_ptr<VqDoc> doc;
};

TEST_F(SavePagesTest, OverlayIsUpWhileThePagesAreSavedAndGoesAfter) {
    auto vc = screen("AllScanVC");
    auto window = showWindow(vc);
    auto big = noisy(700, 700);
    // The raw picture has 700 * 700 * 3 = 1,470,000 bytes. The check confirms that its PNG really
    // is over the limit, since the JPEG expectation below depends on it.
    ASSERT_GT(big->pngData().size(), 1'000'000u);
    // One entry is added per callback, so comparing with a single true shows both that the overlay
    // was up and that the callback ran exactly once.
    std::vector<bool> hudDuringSave;
    std::vector<std::shared_ptr<VqFile>> rows;
    bool done = false;
    // An observer of the save's first page row sees whether the overlay is up.
    vc->saveFilesWithImage({plain(60, 80), nullptr, big}, nullptr, doc, 3, [&](std::vector<std::shared_ptr<VqFile>> r) {
        hudDuringSave.push_back(ProgressHUD::shared().isVisible());
        rows = std::move(r);
        done = true;
    });
    EXPECT_FALSE(done);  // nothing is written in the caller's turn
    ASSERT_TRUE(foundation::drainForTests());  // the pictures are encoded off the main loop
    ASSERT_TRUE(done);
    EXPECT_EQ(hudDuringSave, (std::vector<bool>{true}));
    advance(0.5);
    EXPECT_FALSE(ProgressHUD::shared().isVisible());

    ASSERT_EQ(rows.size(), 2u);  // the missing image adds nothing
    // The order is the starting number plus the position in the input. The first image gets 3 + 0
    // = 3, the missing one uses up 4 without making a row, and the last gets 3 + 2 = 5.
    EXPECT_EQ(rows[0]->fileOrder(), 3);
    EXPECT_EQ(rows[1]->fileOrder(), 5);
    std::string dir = doc->docAbsolutePath() + "/";
    EXPECT_EQ(head(dir + rows[0]->name()), (std::vector<std::uint8_t>{0x89, 0x50}));  // PNG as it was
    EXPECT_EQ(head(dir + rows[1]->name()), (std::vector<std::uint8_t>{0xFF, 0xD8}));  // compressed to JPEG
    EXPECT_FALSE(rows[1]->filePlaceholderName().empty());
    // A picture small enough to be kept has identical bytes under its page name and its original
    // name. Two unreadable files would also compare equal, but the header check above has already
    // shown that the first one exists.
    EXPECT_EQ(foundation::files::readBytes(dir + rows[0]->name(), 1 << 30),
              foundation::files::readBytes(dir + rows[0]->fileOriginImageName(), 1 << 30));
}

// Leaving the program while pictures are still encoded on the import queue
// ends it cleanly: the workers stop before OpenCV's statics go.
TEST_F(SavePagesTest, ExitWhilePicturesAreEncodedEndsCleanly) {
    // The threadsafe style runs the test binary again for the child process instead of relying on
    // a bare fork, which matters because worker threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto vc = screen("AllScanVC");
    // The statement runs in a child process. std::exit runs static destructors, which is the
    // moment under test, and a crash there would end the child with a signal instead of code 0.
    // Eight pictures of 1200 * 1200 * 3 = 4,320,000 raw bytes each give the workers plenty to do
    // when the exit comes.
    EXPECT_EXIT(
        {
            std::vector<coreimage::ImagePtr> images;
            for (int i = 0; i < 8; ++i) images.push_back(noisy(1200, 1200));
            vc->saveFilesWithImage(images, nullptr, doc, 1, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the workers are under way
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The slowest picture first: the rows still come in the images' order.
TEST_F(SavePagesTest, RowsFollowTheImagesWhicheverIsEncodedFirst) {
    auto vc = screen("AllScanVC");
    auto window = showWindow(vc);
    std::vector<std::shared_ptr<VqFile>> rows;
    vc->saveFilesWithImage({noisy(900, 900), plain(60, 80), plain(80, 60)}, nullptr, doc, 1,
                           [&](std::vector<std::shared_ptr<VqFile>> r) { rows = std::move(r); });
    ASSERT_TRUE(foundation::drainForTests());
    ASSERT_EQ(rows.size(), 3u);
    std::string dir = doc->docAbsolutePath() + "/";
    // The first entry is a filler that keeps the indices aligned. The size is compared just for
    // the two flat pictures, not for the large one that is compressed again.
    const std::vector<cv::Size> sizes{{0, 0}, {60, 80}, {80, 60}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->fileOrder(), std::int64_t(i + 1));
        // The names must also sort in page order, so each is compared with the one before it; the
        // first has no predecessor.
        if (i > 0) {
            EXPECT_LT(rows[i - 1]->name(), rows[i]->name());
        }
        auto image = coreimage::Image::fromFile(dir + rows[i]->name());
        ASSERT_TRUE(image);
        if (i > 0) {
            EXPECT_EQ(image->size(), sizes[i]);
        }
    }
    EXPECT_EQ(head(dir + rows[0]->name()), (std::vector<std::uint8_t>{0xFF, 0xD8}));
}
