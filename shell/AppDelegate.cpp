#include "shell/AppDelegate.h"

#include <system_error>

#include "platform/cloud/Analytics.h"
#include "platform/cloud/GoogleSignIn.h"
#include "platform/cloud/TrackingManager.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/VQPlaceholderScreens.h"
#include "shell/VQTabBarController.h"
#include "shell/WriteFailureAlert.h"
#include "shell/iPadShell.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQRequiredScreen.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/UnsavedWork.h"
#include "store/StagedExports.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/StoreCondition.h"
#include "store/VQNotification.h"
#include "store/VQPublic.h"
#include "store/LaunchSweep.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/BackupZipping.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQWebTransferServer.h"
#include "sync/VQiCloudSync.h"

using foundation::Value;
namespace files = foundation::files;

namespace {

std::shared_ptr<AppDelegate>& sharedDelegate() {
    static auto* d = new std::shared_ptr<AppDelegate>();  // never destroyed at exit, like the application object
    return *d;
}

bool isOne(const std::string& key) { return VQUserDefaults::GetDataforKey(key).asString() == "1"; }

// The launch sweep reads the library this long after the launch, once the
// first screens are drawn, so it does not share the processor with them.
constexpr double kSweepReadsAfter = 1.0;

bool reportStoreCondition(const std::shared_ptr<uikit::Window>& window);
void reportSweep(const std::shared_ptr<uikit::Window>& window, const SweepReport& sweep);

// Runs on the main thread: at once when already there, else queued on the main queue.
void onMain(std::function<void()> task) {
    if (foundation::RunLoop::main().isMainThread()) task();
    else foundation::dispatch_async(foundation::mainQueue(), std::move(task));
}

std::string infoString(const std::string& key) {
    return foundation::Bundle::main().objectForInfoDictionaryKey(key).asString();
}

// The first scheme of the URL type at `index`, when the build config has one.
std::optional<std::string> urlScheme(size_t index) {
    const auto& types = foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes").array();
    if (index >= types.size()) return std::nullopt;
    const auto& schemes = types[index]["CFBundleURLSchemes"].array();
    if (schemes.empty() || !schemes.front().isString()) return std::nullopt;
    auto scheme = schemes.front().asString();
    if (scheme.empty()) return std::nullopt;
    return scheme;
}

// Every attribute of the given names that is unset gets its value; saved after each row.
template <class Rows>
void repairMissing(const Rows& rows, std::initializer_list<std::pair<const char*, const char*>> fields) {
    auto dm = DataManager::shareInstance();
    for (const auto& row : rows) {
        bool missing = false;
        for (const auto& [key, value] : fields)
            if (row->valueForKey(key).isNil()) missing = true;
        if (!missing) continue;
        for (const auto& [key, value] : fields) row->setValue(Value(value), key);
        dm->save();
    }
}

// Removes what a folder holds and keeps the folder; the first error, if any.
std::optional<std::error_code> emptyDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::optional<std::error_code> first;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory) first = ec;
        return first;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code rm;
        std::filesystem::remove_all(it->path(), rm);
        if (rm && !first) first = rm;
        if (ec) break;
    }
    if (ec && !first) first = ec;
    return first;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared() { return sharedDelegate(); }
void AppDelegate::setShared(std::shared_ptr<AppDelegate> delegate) {
    uikit::AppLifecycle::setDelegate(delegate);
    sharedDelegate() = std::move(delegate);
    // The application's delegate answers which orientations its windows take.
    auto& app = uikit::Application::shared();
    if (!sharedDelegate()) {
        app.supportedInterfaceOrientationsForWindow = nullptr;
        return;
    }
    std::weak_ptr<AppDelegate> weak = sharedDelegate();
    app.supportedInterfaceOrientationsForWindow = [weak](const uikit::Window& w) {
        auto me = weak.lock();
        return me ? me->supportedInterfaceOrientationsForWindow(&w) : uikit::DeviceProfile::current().supportedOrientations;
    };
}

std::optional<std::string> VQDropboxReturnScheme() { return urlScheme(1); }

// ---- launch ----

bool AppDelegate::didFinishLaunchingWithOptions(const Value&) {
    // 0. The mirrored store's events: the pass after an import runs whatever
    // the root screen is (the lock screen included), from the event the
    // opening of the store posts on.
    mirroringToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kMirroringEventChangedNotification, [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });
    auto dm = DataManager::shareInstance();

    // 1. Google sign-in.
    cloud::GoogleSignIn::shared().setClientID(infoString("GIDClientID"));
    cloud::GoogleSignIn::shared().setReturnScheme(urlScheme(0).value_or(""));

    // 2. Analytics and crash reporting.
    cloud::Analytics::configure(foundation::AppPaths::home() / "analytics.log", infoString("AnalyticsAppID"));

    // 3. The device identifier.
    if (!VQUserDefaults::HasDataforkey("MUUIDStr")) {
        const auto& vendor = uikit::DeviceProfile::current().vendorIdentifier;
        if (vendor && !vendor->empty()) VQUserDefaults::SaveData(Value(*vendor), "MUUIDStr");
    }

    // 4. Coming from before 2.1.
    const std::string current = infoString("CFBundleShortVersionString");
    const bool versionStored = VQUserDefaults::HasDataforkey("App_version");
    const std::string stored = VQUserDefaults::GetDataforKey("App_version").asString();
    const bool versionChanged = versionStored && stored != current;
    const bool fromBelow21 = versionChanged && VQPublic::compareVesionWithServerVersion(stored, "2.1") == -1;
    if (fromBelow21) {
        VQUserDefaults::SaveData(Value(true), "backupIsShow");
        VQUserDefaults::SaveData(Value("1"), "iCloudMainReminder");
    }

    // 5. Dropbox: a return scheme still holding its placeholder (or none at all) is a build fault.
    auto scheme = VQDropboxReturnScheme();
    if (!scheme || scheme->find('<') != std::string::npos) {
        foundation::Tell("You must set the Dropbox application key and its URL scheme (\"db-\" + key) in the build "
                        "config before Dropbox can be used.");
        foundation::Tell("Terminating...");
        exitStatus_ = 1;
        return false;
    }
    cloud::DropboxClientsManager::shared().setupWithAppKey(infoString("DropboxAppKey"));

    // 6. The window.
    window = std::make_shared<uikit::Window>(uikit::DeviceProfile::current().screenBounds());
    window->setBackgroundColor(uikit::Color::white());
    // A write that fails from here on is told in this window.
    WriteFailureAlert::install(shared_from_this(), window);
    // 7. The root screen for the device (shown once the launch steps are done).
    installRootScreen();
    // 8.
    window->makeKeyAndVisible();

    // 9. iCloud. A switch-over a crash cut short is finished, or undone,
    // first: the key then names the store that holds the library.
    VQiCloudSync::finishUnfinishedSwitch();
    iCloudCheck(true);

    // 10. The settings row.
    if (auto rows = dm->dataArrayFromTableName("Setting"); rows && rows->empty()) {
        if (auto s = std::dynamic_pointer_cast<Setting>(dm->insertObjectByTableName("Setting"))) {
            VQUserClass::applySettingDefaults(s);
            dm->save();
        }
    }

    // 11. First launch: no Starred folder in the store.
    auto starredPredicate = coredata::Predicate::withFormat("folderPk = %@", {std::string(kStarredFolderKey)});
    if (auto starred = dm->dataArrayFromTableName("VqFolder", starredPredicate); starred && starred->empty()) {
        VQUserDefaults::SaveData(Value(false), "showScanFrom");
        VQUserDefaults::SaveData(Value(false), "showCheckthephoto");
        if (auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"))) {
            folder->setName("Starred");
            folder->setCreateDate(foundation::Date{0});
            folder->setModifyDate(foundation::Date{0});
            folder->setIsSave(true);
            folder->setFolderPk(kStarredFolderKey);
            dm->save();
        }
        VQUserDefaults::SaveData(Value(false), "DocdetailsShowType");
        VQUserDefaults::SaveData(Value(false), "backupIsShow");
        auto& dropbox = cloud::DropboxClientsManager::shared();
        if (dropbox.authorizedClient()) dropbox.unlinkAndResetClients();
    }

    // 12. Repairs after a version change.
    if (versionChanged) {
        if (auto rows = dm->dataArrayFromTableName("Setting"); rows && !rows->empty()) {
            if (auto s = std::dynamic_pointer_cast<Setting>(rows->front()); s && s->userID().empty()) {
                s->setUserID(VQUserDefaults::GetDataforKey("MUUIDStr").asString());
                s->setOther1("1");
                dm->save();
            }
        }
        if (auto folders = dm->dataArrayFromTableName("VqFolder")) repairMissing(*folders, {{"folderFk", ""}, {"isDelete", "0"}});
        if (auto docs = dm->dataArrayFromTableName("VqDoc")) repairMissing(*docs, {{"docFk", ""}});
    }

    // 13. Missing settings defaults.
    auto setDefault = [](const char* key, const Value& value) {
        if (!VQUserDefaults::HasDataforkey(key)) VQUserDefaults::SaveData(value, key);
    };
    setDefault("AutoDetectionLast", Value("1"));
    setDefault("WiFiDrive", Value("0"));
    setDefault("RecentShowType", Value("RecentShowGrids"));
    setDefault("iCloudIsOn", Value("0"));
    if (!VQUserDefaults::HasDataforkey("AllScannerSortBy")) {
        VQUserDefaults::SaveData(Value("AllScannerSortByCreate"), "AllScannerSortBy");
        VQUserDefaults::SaveData(Value(true), "AllScannerSortByAD");
        VQUserDefaults::SaveData(Value(false), "ShowSubtitle");
    }
    setDefault("AllScannerShowType", Value("AllScannerShowGrids"));
    if (!VQUserDefaults::HasDataforkey("SearchSortBy")) {
        VQUserDefaults::SaveData(Value(false), "SearchDocDetailsShowType");
        VQUserDefaults::SaveData(Value("SearchSortByCreate"), "SearchSortBy");
        VQUserDefaults::SaveData(Value(true), "SearchSortByAD");
        VQUserDefaults::SaveData(Value(false), "SearchShowSubtitle");
    }
    setDefault("SearchShowType", Value("SearchShowList"));

    // A restore a crash cut short is finished, or the old library put back,
    // before anything reads the trees.
    const auto unfinishedRestore = VQBackupArchive::finishUnfinishedRestore();
    // A backup a killed run was zipping is as if it had not been started.
    backupzipping::removeLeftOver(VQUserClass::lumadocZIPPath());

    // 14. Unsaved documents and their files: this device's, left by runs
    // that are over (another device's capture in progress, or a running
    // copy's, stays).
    if (auto unsaved = dm->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("isSave != %d", {1}))) {
        const auto me = unsavedwork::thisOwner();
        for (const auto& row : *unsaved)
            if (auto doc = std::dynamic_pointer_cast<VqDoc>(row); doc && unsavedwork::isLeftover(me, *doc))
                VQUserClass::DeleteDoc(doc);
    }

    // 15. Document directories named after the document become named after its key.
    if (fromBelow21) {
        if (auto docs = dm->dataArrayFromTableName("VqDoc")) {
            for (const auto& row : *docs) {
                auto doc = std::dynamic_pointer_cast<VqDoc>(row);
                if (!doc) continue;
                auto legacy = doc->docPath();
                if (!legacy.empty() && !doc->docPk().empty()) VQUserClass::ReNameWithPath(legacy, doc->docPk());
                if (doc->docFk().empty()) {
                    doc->setDocFk("");
                    dm->save();
                }
            }
        }
        if (auto folders = dm->dataArrayFromTableName("VqFolder")) repairMissing(*folders, {{"folderFk", ""}});
    }

    // 16, 17, 18.
    files::removeAll(VQUserClass::shareFolderPath());
    // Uploads an earlier run was receiving when it ended.
    VQWebTransferServer::clearPartialUploads();
    VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
    VQUserDefaults::SaveData(Value(current), "App_version");

    // Documents in folders whose directory name changed with the naming
    // rule move to where their rows now look, before anything reads them.
    VQUserClass::moveLegacyFolderDirectories();

    // 19. Links restored, files recorded as going removed, others nobody
    // names kept aside: here at once when it must run whole; otherwise read
    // and planned on another thread once the first screens have been drawn
    // (a second from now), and carried out on the main loop. What it reports
    // is told once the screens are there, unless the store's condition was
    // told.
    struct Told {
        bool screens = false, condition = false;
        std::optional<SweepReport> early;  // a report that came before the screens
    };
    auto told = std::make_shared<Told>();
    if (unfinishedRestore != VQBackupArchive::Unfinished::Failed) {
        std::weak_ptr<uikit::Window> shown = window;
        startLaunchSweep(
            [shown, told](const SweepReport& sweep) {
                if (!told->screens) told->early = sweep;
                else if (auto w = shown.lock(); w && !told->condition) reportSweep(w, sweep);
            },
            kSweepReadsAfter);
    }

    // The screens load only now, so no list is built from a store the launch
    // has not finished with.
    launchFinished_ = true;
    showRootScreen();
    told->screens = true;
    told->condition = reportStoreCondition(window);
    if (told->early && !told->condition) reportSweep(window, *told->early);
    return true;
}

namespace {
void presentNotice(const std::shared_ptr<uikit::Window>& window, const std::string& title, const std::string& message) {
    auto alert = std::make_shared<uikit::AlertController>(title, message, uikit::AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default);
    if (auto root = window ? window->rootViewController() : nullptr) root->present(alert, true);
}

// Tells the user when the library could not be opened as it was: kept aside
// as damaged, or not opened at all. One message is enough: true when it told
// the user something.
bool reportStoreCondition(const std::shared_ptr<uikit::Window>& window) {
    using State = StoreCondition::State;
    // The store in use, and the local one when the launch has opened it too.
    std::vector<StoreCondition> conditions{activeStoreCondition()};
    if (DataManager::shareInstance()->iCloudIsOn()) conditions.push_back(localStoreCondition());
    for (const auto& condition : conditions) {
        std::string title, message;
        if (condition.state == State::KeptAside) {
            title = localizedText("Alert_LibraryKeptAside_Title");
            message = localizedText("Alert_LibraryKeptAside");
            if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, condition.keptAsideAs);
        } else if (condition.state == State::Unavailable) {
            title = localizedText("Alert_LibraryUnavailable_Title");
            message = localizedText("Alert_LibraryUnavailable");
        } else {
            continue;
        }
        presentNotice(window, title, message);
        return true;
    }
    return false;
}

// What the launch sweep kept: a store that lost its page rows, or files
// nobody named moved aside.
void reportSweep(const std::shared_ptr<uikit::Window>& window, const SweepReport& sweep) {
    using Outcome = SweepReport::Outcome;
    if (sweep.outcome == Outcome::Damaged) {
        presentNotice(window, localizedText("Alert_LibraryRowsMissing_Title"), localizedText("Alert_LibraryRowsMissing"));
    } else if (sweep.recovered > 0) {
        std::string message = localizedText(sweep.recovered == 1 ? "Alert_PagesRecovered_One" : "Alert_PagesRecovered");
        if (auto at = message.find("%d"); at != std::string::npos) message.replace(at, 2, std::to_string(sweep.recovered));
        const std::string folder = std::filesystem::path(sweep.recoveredFolder).filename().string();
        if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, folder);
        presentNotice(window, localizedText("Alert_PagesRecovered_Title"), message);
    }
}
}  // namespace

namespace {
// The lock screen. Without it (a build fault) the root is an empty screen:
// the library stays hidden behind a passcode.
uikit::ViewControllerPtr lockScreen() { return VQMakeRequiredScreen("VQMainPasscodeVC"); }
}  // namespace

void AppDelegate::installRootScreen() {
    const auto& device = uikit::DeviceProfile::current();
    auto setting = VQUserClass::Setting();
    const bool locked = setting && !setting->passcode().empty();
    locked_ = locked;
    pushCameraAtLaunch_ = !locked && setting && setting->startWithCarema();

    // After a sync the iPad's change notices carry the document its right pane shows.
    VQiCloudSync::setShownDocument(device.idiom == uikit::Idiom::Phone ? VQiCloudSync::ShownDocument() : [] {
        auto registry = VQControllerClass::instance();
        return registry->leftContentType == 0 ? registry->recentsDoc : registry->allScansDoc;
    });
    if (device.idiom != uikit::Idiom::Phone) {
        VQUserDefaults::SetNilForKey("iPad_RecentsContentOffset");
        VQUserDefaults::SetNilForKey("iPad_AllScansContentOffset");
        VQUserDefaults::SaveData(Value(false), "iPad_SliderBar_Def");
        auto registry = VQControllerClass::instance();
        registry->leftContentType = 0;
        registry->rightContentType = VQUserDefaults::GetDataforKey("backupIsShow").asBool() ? 2 : 3;
        registry->sliderController = std::make_shared<VQSliderVC_iPad>();
        registry->leftController = std::make_shared<VQLeft_iPad>();
        registry->rightController = std::make_shared<VQRight_iPad>();
        if (locked) {
            root_ = lockScreen();
            return;
        }
        mainScreen_ = std::make_shared<mainController_iPad>();
        auto nav = std::make_shared<NavigationController_iPad>(mainScreen_);
        nav->setNavigationBarHidden(true, false);
        registry->MainVC = mainScreen_;
        root_ = nav;
        return;
    }
    if (locked) root_ = lockScreen();
    else root_ = std::make_shared<VQTabBarController>();
}

void AppDelegate::showRootScreen() {
    if (!window || !root_) return;
    if (mainScreen_) mainScreen_->view()->setFrame(uikit::DeviceProfile::current().screenBounds());
    window->setRootViewController(root_);
    if (!pushCameraAtLaunch_) return;
    std::shared_ptr<uikit::NavigationController> nav;
    if (auto tabs = std::dynamic_pointer_cast<uikit::TabBarController>(root_)) {
        if (!tabs->viewControllers().empty())
            nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().front());
    } else {
        nav = std::dynamic_pointer_cast<uikit::NavigationController>(root_);
    }
    if (!nav) return;
    auto camera = BaseViewController::makeCamera();
    camera->hidesBottomBarWhenPushed = true;
    nav->push(camera, false);
}

// ---- iCloud ----

void AppDelegate::iCloudCheck(bool atLaunch) {
    auto dm = DataManager::shareInstance();
    if (isOne("iCloudIsOn")) {
        auto container = VQiCloudDrive::shared().GetiCloudFileByName("");
        if (container && !container->empty()) {
            // Left unsaved: the rows go with the next save of the local store.
            for (const char* table : {"VqFolder", "VqDoc"})
                if (auto rows = dm->localDataArrayFromTableName(table))
                    for (const auto& row : *rows) dm->localDeleteManageObject(row);
        } else {
            presentICloudAlert();
            VQUserDefaults::SaveData(Value("0"), "iCloudIsOn");
            VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
            VQiCloudSync::shared().restoreiCloudData();
        }
        return;
    }
    if (!atLaunch) return;
    if (auto pages = dm->localCountFromTableName("VqFile"); pages && *pages == 0)
        VQiCloudSync::shared().restoreiCloudData();
}

void AppDelegate::presentICloudAlert() {
    auto alert = std::make_shared<uikit::AlertController>(localizedText("Alert_FaildOniCloud"),
                                                          localizedText("Alert_OpeniCloud"),
                                                          uikit::AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default);
    // Before the root is in the window the presentation waits for it to appear.
    uikit::ViewControllerPtr root = window ? window->rootViewController() : nullptr;
    if (!root) root = root_;
    if (root) root->present(alert, true);
}

// ---- lifecycle ----

void AppDelegate::Apptrack() {
    trackingChain_ = true;
    std::weak_ptr<AppDelegate> me = weak_from_this();
    cloud::TrackingManager::requestTrackingAuthorization([me](cloud::TrackingManager::Status status) {
        if (status == cloud::TrackingManager::Status::NotDetermined) {
            foundation::dispatch_after(1.0, foundation::mainQueue(), [me] {
                if (auto d = me.lock()) d->Apptrack();
            });
        } else {
            foundation::dispatch_async(foundation::mainQueue(), [me] {
                if (auto d = me.lock()) d->trackingChain_ = false;
            });
        }
    });
}

void AppDelegate::applicationDidBecomeActive() {
    active_ = true;
    if (!trackingChain_) Apptrack();
    // Behind the launch lock nothing of the library is served.
    if (isOne("WiFiDrive") && !locked_) {
        auto server = VQWebTransferServer::webServer();
        if (!server->isRunning()) server->start();
    }
}

void AppDelegate::didUnlock() {
    if (!locked_) return;
    locked_ = false;
    if (active_) applicationDidBecomeActive();
}

void AppDelegate::applicationDidEnterBackground() {
    active_ = false;
    // 1. Share staging.
    files::removeAll(VQUserClass::shareZIPPath());
    files::removeAll(VQUserClass::shareFolderPath());
    // 2. Exported PDFs the app staged in documents' directories: the listed
    // files only, never a file of the user's whose name holds ".pdf".
    foundation::dispatch_async(foundation::globalQueue(), [] { stagedexports::removeStaged(); });
    // 3. The temporary directory.
    auto error = emptyDirectory(foundation::AppPaths::tmp());
    // 4. The server.
    if (isOne("WiFiDrive")) {
        auto server = VQWebTransferServer::webServer();
        if (server->isRunning()) server->stop();
    }
    // 5. iCloud back to the local store.
    if (isOne("iCloudIsOn")) VQiCloudSync::shared().CopyiCloudToLocal();
    // 6.
    foundation::Log(error ? error->message() : "(null)");
}

void AppDelegate::applicationWillEnterForeground() {
    if (uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad) {
        auto registry = VQControllerClass::instance();
        if (registry->recentsDoc && registry->leftContentType == 0)
            VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(registry->recentsDoc));
        if (registry->allScansDoc && registry->leftContentType == 1)
            VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(registry->allScansDoc));
    } else {
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(foundation::Dictionary{{"HadEnter", Value("")}}));
    }
    if (isOne("iCloudIsOn")) iCloudCheck(false);
    // What other devices wrote meanwhile comes in now.
    cloud::MirroredStoreJournal::importNow();
}

// ---- sign-in return links ----

bool AppDelegate::openURL(const std::string& url, const Value&) {
    std::weak_ptr<AppDelegate> me = weak_from_this();
    cloud::DropboxClientsManager::shared().handleRedirectURL(url, [me](const cloud::DropboxOAuthResult& result) {
        onMain([me, result] {
            if (auto d = me.lock()) d->dropboxDidReturn(result);
        });
    });
    return cloud::GoogleSignIn::shared().handleURL(url);
}

void AppDelegate::dropboxDidReturn(const cloud::DropboxOAuthResult& result) {
    using Kind = cloud::DropboxOAuthResult::Kind;
    if (result.kind != Kind::Success) {
        foundation::Log(result.kind == Kind::Cancel ? "Dropbox sign-in cancelled"
                                                    : "Dropbox sign-in failed: " + result.errorDescription);
        reportDropboxLogin(false);
        return;
    }
    foundation::Log("Dropbox sign-in succeeded");
    auto client = cloud::DropboxClientsManager::shared().authorizedClient();
    if (!client) {
        reportDropboxLogin(false);
        return;
    }
    std::weak_ptr<AppDelegate> me = weak_from_this();
    client->getCurrentAccount([me](std::optional<cloud::DropboxAccount> account, const std::string& error) {
        onMain([me, account, error] {
            if (auto d = me.lock()) d->dropboxAccountArrived(account, error);
        });
    });
}

void AppDelegate::dropboxAccountArrived(const std::optional<cloud::DropboxAccount>& account, const std::string& error) {
    if (!account) {
        foundation::Log("Dropbox account could not be read: " + error);
        reportDropboxLogin(false);
        return;
    }
    auto setting = VQUserClass::Setting();
    if (!setting) {
        reportDropboxLogin(false);
        return;
    }
    setting->setBackupType("dropbox");
    setting->setDropboxEmail(account->email);
    reportDropboxLogin(DataManager::shareInstance()->saveStoreOf(*setting));
}

void AppDelegate::reportDropboxLogin(bool ok) {
    if (dropboxLogin) dropboxLogin(ok);
}

// ---- orientations ----

unsigned AppDelegate::supportedInterfaceOrientationsForWindow(const uikit::Window*) const {
    if (uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad) return uikit::OrientationMaskAll;
    return allowRotate == 1 ? uikit::OrientationMaskLandscapeLeft : uikit::OrientationMaskPortrait;
}
