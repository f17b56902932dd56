// Setting, changing and turning off the passcode, and the lock screen at launch.
#include "settings/VQMainPasscodeVC.h"
#include "settings/VQPasscodeVC.h"
#include "settings/VQSettingDetailsVC.h"
#include "sync/VQWebTransferServer.h"
#include "tests/settings/SettingsTest.h"

class PasscodeScreensTest : public SettingsTest {
protected:
    // Stores the code directly, without going through the screens, for tests that need a passcode
    // already in place.
    void setPasscode(const std::string& digits) {
        VQPasscode::store(digits);
    }
    // Null once the root is another controller, so a result also shows that the app is still
    // locked.
    std::shared_ptr<VQMainPasscodeVC> lockScreen() {
        return std::dynamic_pointer_cast<VQMainPasscodeVC>(window().rootViewController());
    }
    // Null when the root is no navigation controller or another screen is on top of it.
    std::shared_ptr<VQPasscodeVC> passcodeOnRootNav() {
        auto* nav = dynamic_cast<uikit::NavigationController*>(window().rootViewController().get());
        return nav ? std::dynamic_pointer_cast<VQPasscodeVC>(nav->topViewController()) : nullptr;
    }
};

TEST_F(PasscodeScreensTest, NewPasscodeOnPhoneIsStoredHashedAfterAMatchingSecondEntry) {
    openSettingsOnPhone();
    step("tap \"Security\"");
    step("tap \"Turn Passcode On\"");
    auto code = std::dynamic_pointer_cast<VQPasscodeVC>(top());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->fromWhere, "new");
    advance(0.6);  // the keyboard comes up by itself
    step("type 123");
    EXPECT_TRUE(settingRow()->passcode().empty()) << "three digits do nothing";
    // The fourth digit completes the entry by itself; there is no button to confirm it.
    step("type 4");
    EXPECT_EQ(code->Titlelabel->text(), "Enter the passcode again");
    advance(0.6);
    step("type 5678");  // a mismatch keeps the first entry waiting
    EXPECT_TRUE(settingRow()->passcode().empty());
    // The second entry is compared with this one, so after a mismatch only the repeat has to be
    // typed again.
    EXPECT_EQ(code->passcode, "1234");
    advance(0.6);
    step("type 1234");
    auto stored = settingRow()->passcode();
    EXPECT_EQ(stored.rfind("pbkdf2_sha256:", 0), 0u);
    // The prefix is 14 characters long with its colon, so the search starts just after it and asks
    // for a further separator in the stored text.
    EXPECT_NE(stored.find(':', 14), std::string::npos);
    EXPECT_EQ(VQPasscode::verify("1234", stored), VQPasscode::Verdict::Match);
    auto page = std::dynamic_pointer_cast<VQSettingDetailsVC>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->settingDetailType(), 3);
    // Back from the security page skips the passcode screen.
    page->backaction();
    advance(1);
    EXPECT_EQ(top()->className(), "VQSettingVC");
}

TEST_F(PasscodeScreensTest, RotationKeepsTypedDigitsAndNeverResubmitsAnEntry) {
    openSettingsOnPhone();
    auto code = std::make_shared<VQPasscodeVC>();
    code->fromWhere = "new";
    phoneNav()->push(code, false);
    advance(0.6);
    // The screen switches this application-wide setting off while it is up; the check after the
    // pop makes sure that other screens get it back.
    EXPECT_FALSE(uikit::Application::shared().keyboardAvoidance);
    step("type 12");
    code->rotate();
    advance(0.1);
    // The two digits survive the rotation, so two more complete the entry as 1234.
    EXPECT_EQ(code->codeview()->shownStars(), "**");
    step("type 34");  // the first entry
    EXPECT_EQ(code->Titlelabel->text(), "Enter the passcode again");
    code->rotate();  // right after it: the cleared boxes submit nothing
    advance(0.1);
    EXPECT_EQ(code->codeview()->shownStars(), "");
    EXPECT_TRUE(settingRow()->passcode().empty());
    // Had the rotation handed in 1234 a second time, it would have passed as the matching repeat
    // and been stored without the user confirming it.
    EXPECT_EQ(code->passcode, "1234");
    phoneNav()->pop(false);
    advance(1);
    EXPECT_TRUE(uikit::Application::shared().keyboardAvoidance);
}

TEST_F(PasscodeScreensTest, AKeystrokeRightAfterTheFirstEntryIsNoConfirmation) {
    openSettingsOnPhone();
    auto code = std::make_shared<VQPasscodeVC>();
    code->fromWhere = "new";
    phoneNav()->push(code, false);
    advance(0.6);
    step("type 1234");
    // A fifth key within the boxes' 10 ms rebuild.
    uikit::Application::shared().sendText("5");
    advance(0.6);
    EXPECT_TRUE(settingRow()->passcode().empty());
    EXPECT_EQ(code->passcode, "1234");
    EXPECT_EQ(code->Titlelabel->text(), "Enter the passcode again");
    // The early key was dropped, not kept for later. Had the 5 stayed in the boxes, the next entry
    // would have begun 5123 and failed to match.
    EXPECT_EQ(code->codeview()->shownStars(), "");
    step("type 1234");
    EXPECT_EQ(VQPasscode::verify("1234", settingRow()->passcode()), VQPasscode::Verdict::Match);
}

TEST_F(PasscodeScreensTest, SecurityRowAsksForTheCodeFirstAndTurnOffClearsBiometricLockToo) {
    openSettingsOnPhone();
    setPasscode("1234");
    settingRow()->setFaceIDLock(true);
    step("tap \"Security\"");
    auto code = std::dynamic_pointer_cast<VQPasscodeVC>(top());
    ASSERT_TRUE(code);
    // With a passcode set, the row leads to the code screen first, and the security page takes its
    // place only after a match.
    EXPECT_EQ(code->fromWhere, "confirm");
    advance(0.6);
    step("type 9999");
    EXPECT_EQ(top(), code);
    advance(0.6);
    step("type 1234");
    ASSERT_EQ(top()->className(), "VQSettingDetailsVC");
    step("tap \"Turn Passcode Off\"");
    // Both locks are cleared together, so no biometric lock is left without a passcode behind it.
    EXPECT_TRUE(settingRow()->passcode().empty());
    EXPECT_FALSE(settingRow()->faceIDLock());
    advance(1);
    EXPECT_EQ(top()->className(), "VQSettingVC");
}

TEST_F(PasscodeScreensTest, PadChangeProvesTheOldCodeAndConfirmTurnsTheLockOff) {
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(launch());
    setPasscode("1111");
    settingRow()->setFaceIDLock(true);
    auto* nav = dynamic_cast<uikit::NavigationController*>(window().rootViewController().get());
    ASSERT_TRUE(nav);
    auto change = std::make_shared<VQPasscodeVC>();
    // This mode asks for the current code first. A match turns it into "change", which takes the
    // new code twice as a first setting does.
    change->fromWhere = "change_iPad";
    nav->push(change, false);
    advance(0.6);
    step("type 2222");  // wrong current code: the mode stays
    EXPECT_EQ(change->fromWhere, "change_iPad");
    EXPECT_EQ(change->Titlelabel->text(), "Enter your passcode");
    advance(0.6);
    step("type 1111");
    EXPECT_EQ(change->fromWhere, "change");
    EXPECT_EQ(change->Titlelabel->text(), "Enter a new passcode");
    advance(0.6);
    step("type 3333");
    advance(0.6);
    step("type 3333");
    EXPECT_TRUE(VQPasscode::check("3333"));
    advance(1);
    // The test still holds the controller, so its identity can be compared after the pop.
    EXPECT_NE(passcodeOnRootNav(), change) << "popped after the new code was stored";

    auto confirm = std::make_shared<VQPasscodeVC>();
    // Pushed on the iPad's root navigation controller, this mode removes the passcode and the
    // biometric lock on a match. On the phone the Security row uses the same mode to open the
    // security page, with the code kept.
    confirm->fromWhere = "confirm";
    nav->push(confirm, false);
    advance(0.6);
    step("type 3333");
    EXPECT_TRUE(settingRow()->passcode().empty());
    EXPECT_FALSE(settingRow()->faceIDLock());
}

TEST_F(PasscodeScreensTest, LockAtLaunchRefusesAWrongCodeAndOpensTheTabBarOrTheCamera) {
    ASSERT_TRUE(launch());
    setPasscode("1234");
    settingRow()->setStartWithCarema(true);
    dm()->save();
    // The lock screen is chosen at launch, so the code and the camera setting have to be in place
    // before this second start.
    ASSERT_TRUE(relaunch());
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    advance(0.6);
    step("type 0000");
    // A wrong code leaves the same lock screen as the root and only raises its error count.
    EXPECT_EQ(window().rootViewController(), lock);
    EXPECT_EQ(lock->errorCount, 1);
    advance(0.6);
    step("type 1234");
    EXPECT_EQ(window().rootViewController()->className(), "VQTabBarController");
    auto* nav = phoneNav();
    ASSERT_TRUE(nav);
    // Compared with the class that the factory makes, so the test does not depend on which camera
    // screen that is.
    EXPECT_EQ(nav->topViewController()->className(), BaseViewController::makeCamera()->className());
}

// The Wi-Fi transfer server serves the whole library: behind the launch lock
// it stays stopped, and starts with the unlock.
TEST_F(PasscodeScreensTest, TheWiFiServerStartsOnlyAfterTheUnlock) {
    ASSERT_TRUE(launch());
    setPasscode("1234");
    set("WiFiDrive", foundation::Value("1"));
    ASSERT_TRUE(relaunch());
    auto server = VQWebTransferServer::webServer();
    // Port 0 lets the system pick a free port, so the test does not clash with a port already in
    // use.
    server->setPorts({0});
    delegate->applicationDidBecomeActive();
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    EXPECT_FALSE(server->isRunning());
    lock->CompileWithCode("0000");
    // Becoming active again after a wrong code must not start the server either.
    delegate->applicationDidBecomeActive();
    EXPECT_FALSE(server->isRunning());
    lock->CompileWithCode("1234");
    // The unlock itself starts it; no further activation is sent.
    EXPECT_TRUE(server->isRunning());
    server->stop();
}

TEST_F(PasscodeScreensTest, ThirdFailureAddsTheBiometricButtonOnce) {
    auth::BiometricDevice::setCurrent({auth::BiometryType::FaceID, true, {}, {}});
    ASSERT_TRUE(launch());
    setPasscode("1234");
    ASSERT_TRUE(relaunch());
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    // The first two failures add nothing, the third adds the button, and the fourth checks that it
    // is not added again.
    for (int i = 1; i <= 4; ++i) {
        lock->CompileWithCode("0000");
        EXPECT_EQ(bool(lock->biometricButton), i >= 3) << i;
    }
    int buttons = 0;
    // Counts how often the held button sits among the subviews; the comparison adds 1 for a match
    // and 0 otherwise.
    for (auto& v : lock->view()->subviews()) buttons += v == lock->biometricButton;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(lock->biometricButton->currentTitle(), "Unlock with Face ID");
}

TEST_F(PasscodeScreensTest, BiometricAnswersAtLaunch) {
    // A result of 0 is success and unlocks. After a cancel, the fallback or a lockout the keyboard
    // comes up for the passcode; the other errors leave the lock screen without it.
    const struct {
        int result;
        bool unlocks, keyboard;
    } cases[] = {
        {0, true, false},
        {auth::LAErrorUserCancel, false, true},
        {auth::LAErrorUserFallback, false, true},
        {auth::LAErrorSystemCancel, false, true},
        {auth::LAErrorBiometryLockout, false, true},
        {auth::LAErrorAuthenticationFailed, false, false},
        {auth::LAErrorPasscodeNotSet, false, false},
        {auth::LAErrorBiometryNotAvailable, false, false},
        {auth::LAErrorBiometryNotEnrolled, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        auth::BiometricDevice::setCurrent({auth::BiometryType::TouchID, true, {}, c.result});
        // The first start gives the case a running app whose settings can be written; the second,
        // after the save, is the one whose lock screen is examined.
        ASSERT_TRUE(relaunch());
        setPasscode("1234");
        settingRow()->setFaceIDLock(true);
        dm()->save();
        ASSERT_TRUE(relaunch());  // runs the launch and the biometric reply
        EXPECT_EQ(auth::Context::lastReason(), "Lumadoc needs your Touch ID.");
        auto root = window().rootViewController();
        EXPECT_EQ(root->className() == "VQTabBarController", c.unlocks);
        if (!c.unlocks) {
            auto lock = lockScreen();
            ASSERT_TRUE(lock);
            advance(1);  // boxes that were told to wait do not raise the keyboard by themselves
            EXPECT_EQ(lock->codeview()->textView()->isFirstResponder(), c.keyboard);
        }
        // No answer, not even a failed one, turns the setting off. Only a device that cannot
        // evaluate at all does, as the next test shows.
        EXPECT_TRUE(settingRow()->faceIDLock());
    }
}

TEST_F(PasscodeScreensTest, BiometricLockOffWhenTheDeviceCannotEvaluateAndOnAfterAButtonUnlock) {
    ASSERT_TRUE(launch());
    setPasscode("1234");
    settingRow()->setFaceIDLock(true);
    dm()->save();
    auth::BiometricDevice::setCurrent({auth::BiometryType::TouchID, false, {}, {}});  // not enrolled
    ASSERT_TRUE(relaunch());
    // The launch itself cleared the setting, and the keyboard comes up because the passcode is the
    // only way in.
    EXPECT_FALSE(settingRow()->faceIDLock());
    advance(0.6);
    auto lock = lockScreen();
    EXPECT_TRUE(lock->codeview()->textView()->isFirstResponder());

    // faceIDLock off, biometrics succeed through the button: the lock turns it on.
    auth::BiometricDevice::setCurrent({auth::BiometryType::TouchID, true, {}, 0});
    lock->evaluateAuthenticate();
    // The reply comes through the run loop and not within the call, so the loop has to run before
    // the result can be checked.
    advance(0.1);
    EXPECT_TRUE(settingRow()->faceIDLock());
    EXPECT_EQ(window().rootViewController()->className(), "VQTabBarController");
}

TEST_F(PasscodeScreensTest, PadUnlockInstallsTheMainScreenInABarlessNavigationController) {
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(launch());
    setPasscode("1234");
    ASSERT_TRUE(relaunch());
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    lock->CompileWithCode("1234");
    idle();
    auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(window().rootViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->className(), "NavigationController_iPad");
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The cast brings both sides to the same base pointer type, so this compares identity: the
    // very main screen held by the shared instance is at the bottom of the stack.
    EXPECT_EQ(nav->viewControllers().front(), std::static_pointer_cast<uikit::ViewController>(VQControllerClass::instance()->MainVC));
}
