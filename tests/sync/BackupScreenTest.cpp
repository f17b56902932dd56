// The backup screen against the fake cloud: Google Drive backups create the
// folder and the file once and then update that file; a failed upload says
// so, keeps the archive and gives the button back; a refused restore is not
// reported as restored and changes nothing.
#include <chrono>
#include <set>
#include <cstdlib>
#include <thread>

#include "tests/support/Wait.h"
#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/DropboxClient.h"
#include "platform/cloud/GoogleSignIn.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Window.h"
#include "shell/ui/BaseNavigationController.h"
#include "store/Localization.h"
#include "store/VQUserDefaults.h"
#include "sync/VQBackupVC.h"
#include "tests/support/FakeCloudServer.h"
#include "tests/sync/BackupFixture.h"

namespace files = foundation::files;

namespace {

// A screen's navigation shown in a window, laid out and settled.
std::shared_ptr<uikit::Window> shownInWindow(const std::shared_ptr<uikit::ViewController>& root) {
    auto window = std::make_shared<uikit::Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    for (int i = 0; i < 3; ++i) {
        foundation::RunLoop::main().runUntilIdle();
        uikit::Application::shared().layoutAll();
    }
    return window;
}

}  // namespace

class BackupScreenTest : public BackupFixture {
protected:
    BackupScreenTest() : fake(cloudRoot.path()) {
        EXPECT_TRUE(fake.start());
        setenv("LUMADOC_CLOUD_BASE", fake.baseURL().c_str(), 1);
        cloud::GoogleSignIn::shared().setClientID("client-1");
        cloud::GoogleSignIn::shared().setReturnScheme("app.test.google");
        cloud::setReturnLinkHandler([](const std::string& url) { cloud::GoogleSignIn::shared().handleURL(url); });
        auto s = VQUserClass::Setting();
        s->setBackupType("google");
        dm()->save();
        buildTree();
        screen = std::make_shared<VQBackupVC>();
        screen->view();  // loads the layout and the outlets
    }
    ~BackupScreenTest() override {
        foundation::drainForTests(30);
        cloud::setReturnLinkHandler(nullptr);
        cloud::GoogleSignIn::shared().signOut();
        cloud::GoogleSignIn::shared().resetForTests();
        unsetenv("LUMADOC_CLOUD_BASE");
        fake.stop();
    }
    int count(const std::string& request) {
        int n = 0;
        for (auto& r : fake.requests()) n += r == request;
        return n;
    }
    std::vector<std::string> uploads() {
        std::vector<std::string> out;
        for (auto& r : fake.requests())
            if (r.rfind("PATCH /upload/drive/v3/files/", 0) == 0) out.push_back(r);
        return out;
    }
    bool backUp() {
        screen->backupBtnAction();
        return testsupport::waitFor([&] { return screen->backupBtn->isEnabled(); });
    }
    std::filesystem::path zip() const { return home.documents() / "Lumadoc.zip"; }

    testsupport::TempDir cloudRoot;
    testsupport::FakeCloudServer fake;
    std::shared_ptr<VQBackupVC> screen;
};

TEST_F(BackupScreenTest, GoogleBackupsCreateOnceThenUpdateAndFailuresSaySo) {
    ASSERT_TRUE(screen->backupBtn && screen->timeLbl);
    ASSERT_TRUE(backUp());
    EXPECT_EQ(VQUserClass::Setting()->googleDriveEmail(), fake.googleEmail);
    ASSERT_TRUE(VQUserClass::Setting()->googleDriveLastTime());
    EXPECT_FALSE(files::exists(zip()));
    EXPECT_EQ(count("POST /drive/v3/files"), 2);  // the folder, then the file in it
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_FALSE(screen->timeLbl->isHidden());

    // The second backup updates the same file.
    foundation::RunLoop::main().advance(60);
    ASSERT_TRUE(backUp());
    EXPECT_EQ(count("POST /drive/v3/files"), 2);
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(uploads()[1], uploads()[0]);
    auto last = VQUserClass::Setting()->googleDriveLastTime();

    // A server error: failure shown, archive kept, time unchanged, button back.
    fake.failNext("/upload/drive/v3/files", 500);
    foundation::RunLoop::main().advance(60);
    ASSERT_TRUE(backUp());
    EXPECT_TRUE(files::exists(zip()));
    EXPECT_EQ(VQUserClass::Setting()->googleDriveLastTime(), last);
    EXPECT_TRUE(log.contains("Google Drive upload failed: HTTP 500"));
}

TEST_F(BackupScreenTest, ARefusedRestoreIsReportedAndChangesNothing) {
    auto docs = dm()->dataArrayFromTableName("VqDoc")->size();
    auto page = top->files()[0]->fileImagePath();
    auto bytes = files::readBytes(page, 1 << 30);
    ASSERT_TRUE(files::atomicWrite(zip(), std::string("not a zip at all")));
    screen->restoreData();
    EXPECT_FALSE(files::exists(zip()));
    EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc")->size(), docs);
    EXPECT_EQ(files::readBytes(page, 1 << 30), bytes);
    EXPECT_TRUE(log.contains("Restore failed"));
}

// The restore's warning says what the restore does: with iCloud off it
// replaces this device's library; with iCloud on it changes every device and
// keeps what the backup lacks. Cancel restores nothing.
TEST_F(BackupScreenTest, TheRestoreWarningSaysWhatTheRestoreDoes) {
    auto nav = std::make_shared<BaseNavigationController>(screen);
    auto window = shownInWindow(nav);
    std::set<std::string> told;
    for (bool iCloud : {false, true}) {
        SCOPED_TRACE(iCloud ? "iCloud on" : "iCloud off");
        VQUserDefaults::SaveData(foundation::Value(iCloud ? "1" : "0"), "iCloudIsOn");
        screen->retoreBtnAction();
        ASSERT_TRUE(testsupport::waitFor([&] { return nav->presentedViewController() != nullptr; }));
        auto alert = std::dynamic_pointer_cast<uikit::AlertController>(nav->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message, localizedText(iCloud ? "Restore_WarniCloud" : "Restore_Warn"));
        told.insert(alert->message);
        ASSERT_FALSE(alert->actions().empty());
        alert->performAction(alert->actions()[0]);  // Cancel
        foundation::RunLoop::main().advance(1);
        ASSERT_TRUE(testsupport::waitFor([&] { return !nav->presentedViewController(); }));
    }
    VQUserDefaults::SaveData(foundation::Value("0"), "iCloudIsOn");
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(fake.requests().size(), 0u);  // nothing was downloaded
    window->setHidden(true);
}

// The account on the card is signed out once the service has ended the
// sign-in (the user withdrew the app's access); the failed backup or restore
// asks to sign in again. A token endpoint that fails ends nothing and says
// the usual failure.
TEST_F(BackupScreenTest, ASignInTheServiceEndedShowsSignedOut) {
    auto nav = std::make_shared<BaseNavigationController>(screen);
    auto window = shownInWindow(nav);
    auto dropbox = std::make_shared<cloud::HttpDropboxClients>();
    dropbox->setupWithAppKey("testkey");
    cloud::DropboxClientsManager::install(dropbox);
    struct Uninstall {
        ~Uninstall() { cloud::DropboxClientsManager::install(nullptr); }
    } uninstall;
    cloud::setReturnLinkHandler([dropbox](const std::string& url) {
        if (!cloud::GoogleSignIn::shared().handleURL(url)) dropbox->handleRedirectURL(url, nullptr);
    });
    const std::string signedOut = localizedText("Backup_SignedOut");
    struct Row {
        const char* service;
        bool restore;
        bool revoked;  // else the token endpoint answers 503
    };
    const Row rows[] = {{"dropbox", true, true}, {"google", false, true}, {"google", true, false}};
    for (const auto& row : rows) {
        const bool google = std::string(row.service) == "google";
        SCOPED_TRACE(std::string(row.service) + (row.restore ? " restore" : " backup"));
        std::string email;
        if (google) {
            std::optional<bool> answered;
            ASSERT_TRUE(cloud::GoogleSignIn::shared().signIn("drive.file", [&](auto u, const std::string&) { answered = u.has_value(); }));
            ASSERT_TRUE(testsupport::waitFor([&] { return answered.has_value(); }) && *answered);
            email = fake.googleEmail;
            VQUserClass::Setting()->setGoogleDriveEmail(email);
        } else {
            ASSERT_TRUE(dropbox->startAuthorization());
            ASSERT_TRUE(testsupport::waitFor([&] { return dropbox->authorizedClient() != nullptr; }));
            email = fake.dropboxEmail;
            VQUserClass::Setting()->setDropboxEmail(email);
        }
        VQUserClass::Setting()->setBackupType(row.service);
        dm()->save();
        screen->relod_UI();
        EXPECT_EQ(screen->emailLbl->text(), email);

        if (row.revoked) {
            fake.revokeTokens();
        } else {
            fake.expireTokens();
            fake.failNext("/token", 503);
        }
        const std::string told = row.revoked ? signedOut : localizedText(row.restore ? "Restore_Failed" : "Backup_Failed");
        auto& hud = uikit::ProgressHUD::shared();
        hud.resetForTests();
        if (row.restore) {
            screen->retoreBtnAction();
            ASSERT_TRUE(testsupport::waitFor([&] { return nav->presentedViewController() != nullptr; }));
            auto alert = std::dynamic_pointer_cast<uikit::AlertController>(nav->presentedViewController());
            ASSERT_TRUE(alert);
            ASSERT_TRUE(alert->confirmKey());
            foundation::RunLoop::main().advance(1);  // the alert goes, then its action runs
        } else {
            ASSERT_TRUE(backUp());
        }
        ASSERT_TRUE(testsupport::waitFor([&] { return hud.statusLabel() && !hud.statusLabel()->text().empty(); }));
        EXPECT_EQ(hud.statusLabel()->text(), told);
        EXPECT_EQ(screen->emailLbl->text(), row.revoked ? signedOut : email);
        EXPECT_EQ(VQUserClass::Setting()->backupType(), row.service);
        EXPECT_EQ(cloud::TokenStore::read(row.service).has_value(), !row.revoked);
        ASSERT_TRUE(testsupport::waitFor([&] { return !nav->presentedViewController(); }));
    }
    window->setHidden(true);
}

// The iPad chooser's card is centred in the room the bar leaves, not in the whole pane.
TEST_F(BackupFixture, PadChooserCardIsCentredBelowTheBar) {
    uikit::DeviceProfile::setCurrent(uikit::DeviceProfile::ipad());
    auto chooser = std::make_shared<VQBackupVC_iPad>();
    auto nav = std::make_shared<NavigationController_iPad>(chooser);
    auto window = shownInWindow(nav);
    ASSERT_TRUE(chooser->bgView);
    const auto& d = uikit::DeviceProfile::current();
    const double lift = (d.navigationBarHeight + d.safeAreaInsets.top) / 2;
    EXPECT_DOUBLE_EQ(chooser->bgView->frame().midY(), chooser->view()->bounds().midY() - lift);
    window->setHidden(true);
    uikit::DeviceProfile::setCurrent(uikit::DeviceProfile::iphone());
}
