#pragma once
// The application delegate: the launch sequence (stores and settings brought
// into a known state, data of older versions repaired and upgraded, what a
// cancelled capture left behind removed, the window and the root screen for
// the device), the answer to the mirrored store's import events (observed
// from the start of the launch, whatever root screen is shown), the
// lifecycle handlers, the sign-in return links and the allowed
// orientations. Everything here runs on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/DropboxClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/AppLifecycle.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

class AppDelegate : public foundation::Object,
                    public uikit::ApplicationDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    std::string className() const override { return "AppDelegate"; }

    // The delegate of the running app, also the application object's delegate.
    static std::shared_ptr<AppDelegate> shared();
    static void setShared(std::shared_ptr<AppDelegate> delegate);

    // The app's only window, made at launch.
    std::shared_ptr<uikit::Window> window;
    // 1 while the signature pad is shown on iPhone.
    std::int64_t allowRotate = 0;
    // Set by the backup screen before a Dropbox sign-in: YES once the account
    // is recorded in the settings row, NO when the sign-in or the account
    // fetch failed or was cancelled.
    std::function<void(bool)> dropboxLogin;

    // The launch sequence. NO when the launch stopped the app (see exitStatus).
    bool didFinishLaunchingWithOptions(const foundation::Value& launchOptions = {});
    // The status the process must end with, when the launch stopped it.
    std::optional<int> exitStatus() const { return exitStatus_; }
    // YES once the launch steps are done (the root screen is shown after them).
    bool launchFinished() const { return launchFinished_; }

    // The lifecycle steps; the application object calls them as its window
    // is minimised or hidden (background) and restored or shown (foreground),
    // and the script steps `background` and `foreground` do the same.
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override {}
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // The launch lock was passed. The Wi-Fi transfer server, which serves
    // the library, starts only now (and only while the app is active).
    void didUnlock();
    bool isLocked() const { return locked_; }
    // A sign-in return link: to the Dropbox client, then to Google sign-in,
    // whose answer is returned.
    bool openURL(const std::string& url, const foundation::Value& options = {});
    // Asks for the tracking permission; while the answer is "not determined"
    // it asks again a second later. One chain at a time.
    void Apptrack();

    // The platform's questions about orientations.
    unsigned supportedInterfaceOrientationsForWindow(const uikit::Window* window) const;
    bool shouldAutorotate() const { return allowRotate != 0; }

    // The root screen chosen at launch (before and after it is in the window).
    const uikit::ViewControllerPtr& rootScreen() const { return root_; }

    static constexpr const char* kStarredFolderKey = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";

private:
    void installRootScreen();
    void showRootScreen();
    void iCloudCheck(bool atLaunch);
    void presentICloudAlert();
    void dropboxDidReturn(const cloud::DropboxOAuthResult& result);
    void dropboxAccountArrived(const std::optional<cloud::DropboxAccount>& account, const std::string& error);
    void reportDropboxLogin(bool ok);

    uikit::ViewControllerPtr root_;
    std::shared_ptr<class mainController_iPad> mainScreen_;
    bool pushCameraAtLaunch_ = false;
    bool launchFinished_ = false;
    bool trackingChain_ = false;
    bool locked_ = false;  // the launch lock screen is up
    bool active_ = false;
    std::optional<int> exitStatus_;
    foundation::ObserverToken mirroringToken_;
};

// The Dropbox return scheme of the build (the first scheme of the second URL
// type); nothing when the build config lacks it.
std::optional<std::string> VQDropboxReturnScheme();
