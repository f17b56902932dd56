// The iPhone tab bar and the iPad three-pane shell.
#include <thread>

#include "platform/uikit/NavigationController.h"
#include "shell/VQTabBar.h"
#include "shell/VQTabBarController.h"
#include "shell/iPadShell.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

using foundation::Value;

namespace {

// Class names run from the root to the top screen, so one comparison checks a whole stack, both
// its order and its length.
std::vector<std::string> names(const uikit::NavigationController& nav) {
    std::vector<std::string> out;
    for (auto& vc : nav.viewControllers()) out.push_back(vc->className());
    return out;
}

// The class of the screen a pane shows (the root of the navigation controller it holds).
std::string shownIn(const uikit::ViewController& pane) {
    // The two failure strings differ on purpose: "" means the pane holds no child at all, "?"
    // means its first child is not a navigation controller or has an empty stack. A failed
    // comparison then shows which step broke.
    if (pane.childViewControllers().empty()) return "";
    auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(pane.childViewControllers().front());
    if (!nav || nav->viewControllers().empty()) return "?";
    return nav->viewControllers().front()->className();
}

// A null target converts to window coordinates, which is what Window::tap() is given throughout
// these tests.
uikit::Point centreInWindow(const uikit::View& v) { return v.convertPoint(v.bounds().center(), nullptr); }

// Builds the payload of a mirroring event: a dictionary nested under "event". The tests below use
// type 1 for an import and 2 for an export.
foundation::Value importEvent(int type, bool succeeded) {
    return Value(foundation::Dictionary{
        {"event", Value(foundation::Dictionary{{"type", Value(type)}, {"succeeded", Value(succeeded)}})}});
}

}  // namespace

// ---- iPhone ----

TEST_F(ShellTest, TabBarPutsTheTabsInTheOuterSlotsAndRaisesTheScanButtonInTheMiddle) {
    ASSERT_TRUE(launch());
    auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
    ASSERT_TRUE(tabs);
    auto bar = std::dynamic_pointer_cast<VQTabBar>(tabs->tabBarPtr());
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->itemButtons().size(), 2u);
    // The 390 wide bar is cut into three slots of 130: the tabs start at 0 and 260, and the scan
    // button fills the slot from 130 to 260 between them.
    const double w = 390.0 / 3;
    EXPECT_DOUBLE_EQ(bar->itemButtons()[0]->frame().minX(), 0);
    EXPECT_DOUBLE_EQ(bar->itemButtons()[1]->frame().minX(), 2 * w);
    EXPECT_DOUBLE_EQ(bar->itemButtons()[1]->frame().width(), w);
    auto scan = bar->centerBtn()->frame();
    // With a height of zero the check of minY below would compare 0 with 0 and pass without
    // proving anything.
    ASSERT_GT(scan.height(), 0);
    EXPECT_DOUBLE_EQ(scan.minX(), w);
    EXPECT_DOUBLE_EQ(scan.width(), w);
    // The y is in the bar's own coordinates, so a negative value means that a third of the button
    // stands out above the bar's top edge.
    EXPECT_DOUBLE_EQ(scan.minY(), -scan.height() / 3);
    // The caption label is laid out but never shown.
    EXPECT_FALSE(bar->centerLbl()->superview());
    EXPECT_EQ(bar->itemButtons()[0]->label()->text(), "Recent");
    EXPECT_EQ(bar->itemButtons()[1]->label()->text(), "All Scans");
    // Equal and opposite top and bottom insets move the icon down by 3 without changing its size.
    EXPECT_EQ(bar->itemButtons()[0]->item->imageInsets, (uikit::EdgeInsets{3, 0, -3, 0}));
}

TEST_F(ShellTest, TheScanButtonAnswersTouchesAboveTheBarInsideItsImageOnly) {
    ASSERT_TRUE(launch());
    auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
    auto bar = std::dynamic_pointer_cast<VQTabBar>(tabs->tabBarPtr());
    // The bar's frame is in its superview's coordinates. Using it for window taps relies on that
    // superview starting at the window's origin.
    const double top = bar->frame().minY();
    EventCounter clicks("clickAdd");

    // x = 20 is in the first tab's slot, 0 to 130, while 195 below is the middle of the 390 wide
    // window and so of the button. Both taps are 10 above the bar, so only the x decides.
    window().tap({20, top - 10});  // above the bar, left of the button: the list underneath
    idle();
    EXPECT_EQ(clicks.count(), 0);
    window().tap({195, top - 10});
    idle();
    EXPECT_EQ(clicks.count(), 1);
    // The tap did not select a tab; the Recent stack shows a camera now.
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    auto recent = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers()[0]);
    EXPECT_TRUE(VQIsCameraScreen(*recent->topViewController()));

    // The area above the bar must stop answering once the bar is hidden, or an invisible button
    // would swallow touches meant for the screen below. The null source view marks the point as a
    // window coordinate.
    bar->setHidden(true);
    EXPECT_NE(bar->hitTest(bar->convertPointFrom({195, top - 10}, nullptr)), bar->centerBtn());
}

TEST_F(ShellTest, TabTitlesSitThreePointsHigherWithoutANotch) {
    // One label position per device, in loop order: index 0 is the notched iPhone, index 1 the
    // iPhone SE. They are compared after the loop because each launch shows just one of them.
    double labelY[2];
    int i = 0;
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::iphoneSE()}) {
        useDevice(device);
        ASSERT_TRUE(relaunch());
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        auto& button = tabs->tabBar().itemButtons()[0];
        labelY[i++] = button->label()->frame().minY();
        EXPECT_EQ(button->item->titlePositionAdjustment.vertical, device.hasNotch() ? 0 : -3);
    }
    // y grows downwards, so 3 less is 3 points higher. This checks the laid-out label, not just
    // the adjustment stored on the item.
    EXPECT_DOUBLE_EQ(labelY[1], labelY[0] - 3);
}

TEST_F(ShellTest, SwitchingTabsTakesTheCamerasOffTheTabShown) {
    ASSERT_TRUE(launch());
    auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
    auto recent = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers()[0]);
    auto all = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers()[1]);
    tabs->userSelected(1);  // the All Scans list loads
    idle();
    tabs->userSelected(0);
    idle();

    // Both lists have been shown by now and both answer the single post, so the hidden All Scans
    // stack gets a camera as well. That is the state the tab switch has to clear up.
    VQNotification::PostNotificationWithName("clickAdd");
    idle();
    EXPECT_EQ(names(*recent), (std::vector<std::string>{"RecentVC", "VQCameraVC"}));
    EXPECT_EQ(names(*all), (std::vector<std::string>{"AllScanVC", "VQCameraVC"}));

    tabs->userSelected(1);
    idle();
    EXPECT_EQ(names(*all), std::vector<std::string>{"AllScanVC"});
    // A trimmed stack is not enough: the list that is left must really be on screen.
    EXPECT_TRUE(all->topViewController()->isVisible());
    EXPECT_EQ(names(*recent).size(), 2u);  // the other tab keeps its stack
    // A camera screen hides the bottom bar when pushed, so taking it off the stack has to bring
    // the bar back.
    EXPECT_FALSE(tabs->tabBar().isHidden());
}

TEST_F(ShellTest, StartWithCameraPushesTheCameraAtLaunchWithoutAnimation) {
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::ipad()}) {
        SCOPED_TRACE(device.name);
        useDevice(device);
        {
            // The setting is saved before the relaunch because the launch has to find it in the
            // store. The inner block lets go of the row before the app starts again.
            DataManager::resetSharedInstance();
            auto row = VQUserClass::Setting();
            row->setStartWithCarema(true);
            ASSERT_TRUE(dm()->save());
        }
        ASSERT_TRUE(relaunch());
        std::shared_ptr<uikit::NavigationController> nav;
        // On the iPhone the camera goes on the first tab's stack, on the iPad on the root
        // navigation controller itself. The type of the root decides which one is looked at.
        if (auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController()))
            nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers()[0]);
        else
            nav = std::dynamic_pointer_cast<uikit::NavigationController>(window().rootViewController());
        ASSERT_TRUE(nav);
        ASSERT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_TRUE(VQIsCameraScreen(*nav->topViewController()));
        EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed);
        // A push without animation is complete at once: the camera is the visible screen and no
        // transition is left running.
        EXPECT_FALSE(nav->isTransitioning());
        EXPECT_TRUE(nav->topViewController()->isVisible());
    }
}

TEST_F(ShellTest, WithAPasscodeTheLockScreenIsRootAndNoCameraIsPushed) {
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::ipad()}) {
        SCOPED_TRACE(device.name);
        useDevice(device);
        {
            DataManager::resetSharedInstance();
            auto row = VQUserClass::Setting();
            // The text is never checked as a passcode here. It only has to be non-empty for the
            // app to start locked.
            row->setPasscode("salted-hash");
            row->setStartWithCarema(true);
            ASSERT_TRUE(dm()->save());
        }
        ASSERT_TRUE(relaunch());
        auto root = window().rootViewController();
        EXPECT_EQ(root->className(), "VQMainPasscodeVC");
        // Starting with the camera is switched on too, so this shows that the lock wins and
        // nothing is put over it.
        EXPECT_FALSE(root->presentedViewController());
        auto registry = VQControllerClass::instance();
        bool pad = device.idiom == uikit::Idiom::Pad;
        // On the iPad the three pane controllers exist even behind the lock screen, on the iPhone
        // not at all. The cast to bool lets the pointers be compared with the flag.
        EXPECT_EQ(bool(registry->sliderController), pad);
        EXPECT_EQ(bool(registry->leftController), pad);
        EXPECT_EQ(bool(registry->rightController), pad);
        // The main controller is not registered while the app is locked, so code that reads the
        // registry can find the panes there and still get a null MainVC.
        EXPECT_FALSE(registry->MainVC);
        EXPECT_EQ(registry->leftContentType, 0u);
    }
}

// Whatever the root screen is, the lock screen included, a successful import
// gets its pass once, and nothing else does.
TEST_F(ShellTest, OnlyASuccessfulImportOfTheMirroredStoreIsMergedWhateverScreenIsShown) {
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::ipad()}) {
        for (const bool locked : {false, true}) {
            SCOPED_TRACE(device.name + (locked ? " locked" : ""));
            useDevice(device);
            {
                DataManager::resetSharedInstance();
                // An empty passcode means unlocked, so the same line sets up both cases and
                // overwrites what the round before left in the store.
                VQUserClass::Setting()->setPasscode(locked ? "salted-hash" : "");
                ASSERT_TRUE(dm()->save());
            }
            ASSERT_TRUE(relaunch());
            EXPECT_EQ(window().rootViewController()->className() == "VQMainPasscodeVC", locked);
            // Drops whatever the launch itself recorded, so the calls checked below come from the
            // posted events alone.
            sync->calls.clear();
            auto& center = foundation::NotificationCenter::defaultCenter();
            center.post(kMirroringEventChangedNotification, importEvent(2, true));  // export
            center.post(kMirroringEventChangedNotification, importEvent(1, false));
            // An event without any payload has to be ignored like the export and the failed
            // import, not trip the handler.
            center.post(kMirroringEventChangedNotification, Value());
            EXPECT_TRUE(sync->calls.empty());

            // There is no idle() between this post and the check: on the main thread the work runs
            // inside the post itself, with "sync" ahead of "download".
            center.post(kMirroringEventChangedNotification, importEvent(1, true));
            EXPECT_EQ(sync->calls, (std::vector<std::string>{"sync", "download"}));

            // From another thread the work waits for the main loop.
            sync->calls.clear();
            // join() returns only after the post has finished, so an empty list right after it
            // shows that the work was queued and not run on the posting thread. idle() then lets
            // the main loop run it.
            std::thread([&] { center.post(kMirroringEventChangedNotification, importEvent(1, true)); }).join();
            EXPECT_TRUE(sync->calls.empty());
            idle();
            EXPECT_EQ(sync->calls, (std::vector<std::string>{"sync", "download"}));
        }
    }
}

// ---- iPad ----

class IPadShellTest : public ShellTest {
protected:
    // The device is chosen after the base setup and before any launch, so the app starts with the
    // iPad shell. Launching is left to each test.
    void SetUp() override {
        ShellTest::SetUp();
        useDevice(uikit::DeviceProfile::ipad());
    }
    void launchPad() {
        ASSERT_TRUE(launch());
        // Both pointers are copies taken at this launch. A test that relaunches has to fetch them
        // again before using them.
        registry = VQControllerClass::instance();
        main = registry->MainVC;
        ASSERT_TRUE(main);
    }
    // The touch goes through the window at the view's centre and not straight to the button, so a
    // view covered by another one would not get it.
    void tap(const std::shared_ptr<uikit::View>& v) {
        ASSERT_TRUE(v);
        window().tap(centreInWindow(*v));
        idle();
    }
    // The open overlay has its left edge at 0. When closed it is moved aside by its left
    // constraint, not hidden, so the frame is what tells.
    bool overlayOpen() const { return main->bigSliderView->frame().minX() == 0; }

    std::shared_ptr<VQControllerClass> registry;
    std::shared_ptr<mainController_iPad> main;
};

TEST_F(IPadShellTest, LaunchShowsRecentsOnTheLeftAndTheDocumentPaneOnTheRight) {
    launchPad();
    auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(window().rootViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->className(), "NavigationController_iPad");
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(nav->topViewController(), main);
    EXPECT_EQ(main->view()->frame(), uikit::DeviceProfile::ipad().screenBounds());
    EXPECT_EQ(setting("iPad_SliderBar_Def"), Value(false));
    // This is the registry's own value, not what the pane shows: the pane holds the document
    // screen, which is code 1 in the change events, while this one starts at 3.
    EXPECT_EQ(registry->rightContentType, 3u);

    EXPECT_EQ(shownIn(*registry->leftController), "VQLeftContentVC_iPad");
    // The pane's first child is the navigation controller, whose first child is the list.
    // Comparing pointers shows that the pane holds the shared list controller and not a second
    // instance.
    EXPECT_EQ(registry->leftController->childViewControllers()[0]->childViewControllers()[0],
              VQControllerClass::recentController());
    EXPECT_EQ(shownIn(*registry->rightController), "VQRightContentVC_iPad");
    // The choice is marked twice, on the side bar and in the overlay, and the two have to agree.
    EXPECT_TRUE(registry->sliderController->recentsBtn->isSelected());
    EXPECT_TRUE(main->recentsBtn->isSelected());
    EXPECT_FALSE(overlayOpen());
    // The panes fill their containers.
    EXPECT_EQ(registry->leftController->view()->frame().size, main->leftView->bounds().size);
    // Two empty sizes would be equal as well, so the width has to be more than zero for the
    // comparison above to mean something.
    EXPECT_GT(main->leftView->bounds().width(), 0);

    // Each accessor has to return the same instance on every call, or a pane would lose its list's
    // state whenever it is shown again.
    EXPECT_EQ(VQControllerClass::recentController(), VQControllerClass::recentController());
    EXPECT_NE(VQControllerClass::recentController(), VQControllerClass::allScansController());
    EXPECT_EQ(VQControllerClass::leftContentTypeOf(VQControllerClass::allScansController()), 1u);
}

TEST_F(IPadShellTest, TheOverlayOpensFromTheSideBarAndClosesOnTheDimmedArea) {
    launchPad();
    tap(registry->sliderController->sliderBtn);
    EXPECT_EQ(setting("iPad_SliderBar_Def"), Value(true));
    // The constant and the frame are checked separately because a new constant moves nothing until
    // layout has run.
    EXPECT_EQ(main->bigSliderViewLeft->constant(), 0);
    EXPECT_TRUE(overlayOpen());
    auto mask = main->maskView();
    EXPECT_EQ(mask->backgroundColor(), uikit::Color::black().withAlpha(0.2));
    const auto& subs = main->view()->subviews();
    // The size is unsigned, so size() - 2 below would wrap round with fewer than two subviews.
    ASSERT_GE(subs.size(), 2u);
    // Later subviews are drawn in front. With the overlay last and the mask just before it, the
    // mask dims and covers the panes but not the overlay.
    EXPECT_EQ(subs.back(), main->bigSliderView);
    EXPECT_EQ(subs[subs.size() - 2], mask);
    EXPECT_EQ(main->sliderTitleLbl->text(), "Lumadoc");

    window().tap({700, 700});  // the dimmed area
    // Closing is animated, so time has to pass before the frame and the mask reach their final
    // state.
    advance(0.3);
    EXPECT_EQ(setting("iPad_SliderBar_Def"), Value(false));
    EXPECT_EQ(main->bigSliderViewLeft->constant(), mainController_iPad::kOverlayClosedLeft);
    EXPECT_FALSE(overlayOpen());
    EXPECT_TRUE(mask->backgroundColor().isClear());
    // The mask is not removed but sent to the back, where it no longer takes touches meant for the
    // panes in front of it.
    EXPECT_EQ(main->view()->subviews().front(), mask);
}

TEST_F(IPadShellTest, ChoosingAllScansInTheOverlayClosesItAndSwitchesBothPanes) {
    launchPad();
    // The counter has to exist before the taps, as it counts from here on. Opening the overlay,
    // closing it and switching the list must add up to one change.
    EventCounter leftChanges("iPad_LeftViewChange");
    tap(registry->sliderController->sliderBtn);
    ASSERT_TRUE(overlayOpen());
    tap(main->allScansbtn);
    advance(0.3);

    EXPECT_FALSE(overlayOpen());
    EXPECT_EQ(registry->leftContentType, 1u);
    EXPECT_EQ(registry->leftController->childViewControllers()[0]->childViewControllers()[0],
              VQControllerClass::allScansController());
    EXPECT_EQ(shownIn(*registry->rightController), "VQRightContentVC_iPad");
    EXPECT_TRUE(registry->sliderController->allScansBtn->isSelected());
    EXPECT_FALSE(registry->sliderController->recentsBtn->isSelected());
    EXPECT_TRUE(main->allScansbtn->isSelected());
    EXPECT_FALSE(main->recentsBtn->isSelected());
    EXPECT_EQ(leftChanges.count(), 1);
}

TEST_F(IPadShellTest, SettingsOnTheSideBarShowsTheSettingsListAndTheLastSettingsPage) {
    for (bool backupShown : {false, true}) {
        SCOPED_TRACE(backupShown);
        launchPad();
        set("backupIsShow", Value(backupShown));
        // The setting is changed under one launch and has to show its effect in the next. The
        // registry and main controller are read again afterwards because launchPad() stored those
        // of the first launch.
        ASSERT_TRUE(relaunch());
        registry = VQControllerClass::instance();
        main = registry->MainVC;
        tap(registry->sliderController->settingsBtn);
        EXPECT_EQ(registry->leftContentType, 2u);
        EXPECT_EQ(shownIn(*registry->leftController), "VQSettingVC");
        // With no other choice made, "backupIsShow" picks the page: the backup page when true, the
        // Wi-Fi drive when false.
        EXPECT_EQ(shownIn(*registry->rightController), backupShown ? "VQBackupVC_iPad" : "VQWiFiDriveVC");
        EXPECT_TRUE(registry->sliderController->settingsBtn->isSelected());
        EXPECT_FALSE(registry->sliderController->recentsBtn->isSelected());
    }
}

TEST_F(IPadShellTest, TheRightPaneFollowsChangeEventsWithACodeFrom1To7Only) {
    launchPad();
    auto& right = *registry->rightController;
    auto post = [](const Value& object) {
        VQNotification::PostNotificationWithName("ChangeRightContentType", object);
        idle();
    };
    // The same string is both the notification's name and the key of the code inside its
    // dictionary.
    auto code = [](const Value& v) { return Value(foundation::Dictionary{{"ChangeRightContentType", v}}); };
    // Code 7 comes last because the checks after the loop expect the pane to be left on it. Codes
    // 4 and 7 share a class, so the class name alone cannot tell them apart.
    const std::pair<int, const char*> shown[] = {{3, "VQWiFiDriveVC"}, {4, "VQSettingDetailsVC"},
                                                 {2, "VQBackupVC_iPad"}, {1, "VQRightContentVC_iPad"},
                                                 {7, "VQSettingDetailsVC"}};
    for (auto [c, name] : shown) {
        post(code(Value(c)));
        EXPECT_EQ(shownIn(right), name) << c;
        EXPECT_EQ(right.rightContentType, std::uint64_t(c));
    }
    auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(right.childViewControllers().front());
    auto page = std::dynamic_pointer_cast<ScreenDouble>(nav->viewControllers().front());
    ASSERT_TRUE(page);
    // The pane's code and the page's detail type are different numberings: code 7 reaches the page
    // as type 4.
    EXPECT_EQ(page->args["settingDetailType"].asInt(), 4);

    // 0 and 8 lie just outside the range, and -1 would turn into a huge number if it were made
    // unsigned before the check. The rest are a string in place of a number, no object at all and
    // a dictionary with another key.
    for (const Value& bad : {code(Value(0)), code(Value(8)), code(Value(-1)), code(Value("3")), Value(),
                             Value(foundation::Dictionary{{"other", Value(3)}})}) {
        post(bad);
        EXPECT_EQ(shownIn(right), "VQSettingDetailsVC");
        // The stored code must survive a refused event as well, or the pane would disagree with
        // the screen it shows.
        EXPECT_EQ(right.rightContentType, 7u);
    }

    // Backup with an account chosen.
    VQUserClass::Setting()->setBackupType("dropbox");
    post(code(Value(2)));
    EXPECT_EQ(shownIn(right), "VQBackupVC");
}

TEST_F(IPadShellTest, ChangeNoticesAfterAMergeCarryTheDocumentOfTheShownList) {
    launchPad();
    auto recent = insert<VqDoc>();
    recent->setDocPk("D-1");
    auto scanned = insert<VqDoc>();
    scanned->setDocPk("D-2");
    // Both documents are set in both rounds, so only leftContentType can decide which one the
    // notice carries: 0 takes the recents document, 1 the All Scans one.
    registry->recentsDoc = recent;
    registry->allScansDoc = scanned;
    EventCounter changed("VQNotiDocHadChanged");
    for (auto [type, want] : {std::pair{0, recent}, std::pair{1, scanned}}) {
        registry->leftContentType = std::uint64_t(type);
        VQiCloudSync::shared().uniqueFolder();  // ends with the change notice
        ASSERT_GE(changed.count(), 1) << type;
        // The counter runs over both rounds, so the last object is the one that belongs to this
        // round.
        EXPECT_EQ(changed.objects.back().objectAs<VqDoc>(), want) << type;
    }
}

TEST_F(IPadShellTest, ReturningToAllScansAfterAFolderShowsNoDocument) {
    launchPad();
    auto folder = insert<VqFolder>();
    folder->setFolderPk("F-1");
    folder->setName("Work");
    auto doc = insert<VqDoc>();
    doc->setDocPk("D-1");
    // The document is tied to the folder by key and by relation. topDoc gets neither, which makes
    // it a top-level document.
    doc->setDocFk("F-1");
    doc->setDoc_folder(folder);
    auto topDoc = insert<VqDoc>();
    topDoc->setDocPk("D-2");

    EventCounter selected("leftContentSelectDoc_iPad");
    // Sets up the state left behind when a document was opened inside a folder of All Scans.
    registry->allScansDoc = doc;
    registry->allScansFolder = folder;
    tap(registry->sliderController->allScansBtn);
    ASSERT_EQ(selected.count(), 1);
    // The notice is still sent, with a nil object, so that listeners learn that no document is
    // selected. The registry forgets the document and the folder too.
    EXPECT_TRUE(selected.objects[0].isNil());
    EXPECT_FALSE(registry->allScansDoc);
    EXPECT_FALSE(registry->allScansFolder);

    // A top-level document stays selected.
    registry->allScansDoc = topDoc;
    // Called directly, without a tap: 101 chooses All Scans and 100, further down, Recents. All
    // Scans is already shown here, and choosing it again still sends the selection.
    main->sliderBarDelete(101);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.objects[1].objectAs<VqDoc>(), topDoc);
    EXPECT_EQ(setting("iPad_SelectFolderIsStarred"), Value(false));

    registry->recentsDoc = topDoc;
    main->sliderBarDelete(100);
    ASSERT_EQ(selected.count(), 3);
    EXPECT_EQ(selected.objects[2].objectAs<VqDoc>(), topDoc);
    EXPECT_EQ(shownIn(*registry->leftController), "VQLeftContentVC_iPad");
    EXPECT_EQ(registry->leftContentType, 0u);
}
