// The launch sequence: fresh install, upgrades, repeated launches, the iCloud
// check, the build's Dropbox scheme and what a cancelled capture left behind.
#include <functional>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/AlertController.h"
#include "store/StoreCondition.h"
#include "tests/shell/ShellTest.h"

namespace files = foundation::files;
using foundation::Value;

namespace {

// Read from the bundle in use, so the version checks keep holding when the build's version
// changes.
std::string currentVersion() {
    return foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString").asString();
}

// Returns every row with the Starred key, so a size of 1 proves both that the folder exists and
// that no launch added a second one. A failed fetch also gives an empty list.
std::vector<std::shared_ptr<VqFolder>> starredFolders() {
    std::vector<std::shared_ptr<VqFolder>> out;
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {std::string(AppDelegate::kStarredFolderKey)}));
    if (rows)
        for (auto& r : *rows) out.push_back(std::dynamic_pointer_cast<VqFolder>(r));
    return out;
}

// A Dropbox client manager whose sign-in was kept from an earlier installation.
struct KeptSignIn : cloud::DropboxClientsManager {
    struct Client : cloud::DropboxUserClient {
        // Answers at once with no account and an error, so no test waits for a network.
        void getCurrentAccount(AccountBlock block) override { block(std::nullopt, "offline"); }
    };
    // Starts signed in by feeding itself a successful return link. The members are already
    // initialised when the constructor's body runs, so the client made here isn't overwritten by
    // their defaults.
    KeptSignIn() { handleRedirectURL("db-lumadoc7q2k9x://1/connect#access_token=t&account_id=a", nullptr); }
    void setupWithAppKey(const std::string& key) override {
        key_ = key;
        ++setups;
    }
    std::string returnScheme() const override { return "db-lumadoc7q2k9x"; }
    bool handleRedirectURL(const std::string& url, OAuthBlock completion) override {
        auto r = cloud::parseDropboxRedirect(url, returnScheme());
        // A link of another scheme is reported as not handled and the completion isn't called.
        if (!r) return false;
        // Only a success replaces the client; a cancelled or failed sign-in leaves the one that
        // was there.
        if (r->kind == cloud::DropboxOAuthResult::Kind::Success) client = std::make_shared<Client>();
        if (completion) completion(*r);
        return true;
    }
    std::shared_ptr<cloud::DropboxUserClient> authorizedClient() override { return client; }
    void unlinkAndResetClients() override {
        client.reset();
        ++unlinks;
    }
    std::string key_;
    std::shared_ptr<cloud::DropboxUserClient> client;
    int setups = 0, unlinks = 0;
};

}  // namespace

TEST_F(ShellTest, FreshInstallOnIPhoneSetsUpTheStoreAndShowsTheTabBar) {
    std::vector<std::pair<std::string, bool>> loads;
    // Runs as each screen loads and notes what was true at that moment. Looking after the launch
    // would be too late, since by then the steps are done whichever order they ran in.
    ScreenDouble::loadObserver() = [&](const std::string& name) {
        loads.emplace_back(name, delegate->launchFinished() && !starredFolders().empty());
    };
    ASSERT_TRUE(launch());

    ASSERT_TRUE(window().rootViewController());
    EXPECT_EQ(window().rootViewController()->className(), "VQTabBarController");
    EXPECT_TRUE(window().isKeyWindow());

    // No screen loaded before the launch steps were done (and Starred was there).
    ASSERT_FALSE(loads.empty());
    for (auto& [name, afterLaunch] : loads) EXPECT_TRUE(afterLaunch) << name;

    auto starred = starredFolders();
    ASSERT_EQ(starred.size(), 1u);
    EXPECT_EQ(starred[0]->name(), "Starred");
    EXPECT_TRUE(starred[0]->isSave());
    // Both dates are zero and not the time of the launch, so Starred is the same row on every
    // installation.
    EXPECT_EQ(starred[0]->createDate(), foundation::Date{0});
    EXPECT_EQ(starred[0]->modifyDate(), foundation::Date{0});

    auto settings = dm()->dataArrayFromTableName("Setting");
    ASSERT_TRUE(settings);
    // One settings row, owned by the device: its userID is the same vendor identifier that is
    // stored under MUUIDStr.
    ASSERT_EQ(settings->size(), 1u);
    auto row = std::dynamic_pointer_cast<Setting>(settings->front());
    EXPECT_EQ(row->userID(), *uikit::DeviceProfile::iphone().vendorIdentifier);
    EXPECT_EQ(row->other1(), "1");
    EXPECT_EQ(row->defaultPdfSize(), 1);
    EXPECT_TRUE(row->showPageDetails());

    EXPECT_EQ(setting("MUUIDStr").asString(), *uikit::DeviceProfile::iphone().vendorIdentifier);
    EXPECT_EQ(setting("App_version").asString(), currentVersion());
    // The switches come in two forms: AutoDetectionLast, WiFiDrive and iCloudIsOn are the texts
    // "0" or "1", while the others that are on or off are Booleans. Code that reads or writes them
    // has to keep to the form of the key.
    const std::map<std::string, Value> defaults = {
        {"AutoDetectionLast", Value("1")},
        {"WiFiDrive", Value("0")},
        {"RecentShowType", Value("RecentShowGrids")},
        {"iCloudIsOn", Value("0")},
        {"AllScannerSortBy", Value("AllScannerSortByCreate")},
        {"AllScannerSortByAD", Value(true)},
        {"ShowSubtitle", Value(false)},
        {"AllScannerShowType", Value("AllScannerShowGrids")},
        {"SearchDocDetailsShowType", Value(false)},
        {"SearchSortBy", Value("SearchSortByCreate")},
        {"SearchSortByAD", Value(true)},
        {"SearchShowSubtitle", Value(false)},
        {"SearchShowType", Value("SearchShowList")},
        {"showScanFrom", Value(false)},
        {"showCheckthephoto", Value(false)},
        {"DocdetailsShowType", Value(false)},
        {"backupIsShow", Value(false)},
    };
    for (auto& [key, value] : defaults) EXPECT_EQ(setting(key), value) << key;
    // Absent, not false: the key is written only when an older version is upgraded, and its mere
    // presence is what the other tests look for.
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("iCloudMainReminder"));

    // Analytics went to its log file.
    EXPECT_TRUE(files::exists(foundation::AppPaths::home() / "analytics.log"));
}

// Related defaults are written as a group, decided by the group's first key alone.
// AllScannerSortBy is absent, so the stored false of AllScannerSortByAD is overwritten with true.
// SearchSortBy is present, so SearchSortByAD stays unwritten although it is missing.
TEST_F(ShellTest, DefaultsAlreadyStoredAreKeptAndGroupsFollowTheirFirstKey) {
    set("WiFiDrive", Value("1"));
    set("AllScannerSortByAD", Value(false));  // the group's first key is absent: the whole group is written
    set("SearchSortBy", Value("SearchSortByName"));  // present: the group is left alone
    ASSERT_TRUE(launch());
    EXPECT_EQ(setting("WiFiDrive").asString(), "1");
    EXPECT_EQ(setting("AllScannerSortByAD"), Value(true));
    EXPECT_EQ(setting("SearchSortBy").asString(), "SearchSortByName");
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("SearchSortByAD"));
}

// Builds a library in the old layout, launches once, then checks four things: the flags, the
// directory move, the repaired rows and the recorded version. The order of the setup matters,
// since the page must be stored under the document's key before its directory can be renamed to
// the old form.
TEST_F(ShellTest, UpgradeFromBefore21SetsTheFlagsAndMovesDocumentDirectoriesToTheirKeys) {
    useDevice(uikit::DeviceProfile::ipad());
    // The library of 2.0.3: Starred there, a document whose pages lie in a directory named after it.
    auto starred = savedFolder(AppDelegate::kStarredFolderKey, "Starred");
    auto folder = savedFolder("F-1", "Work");
    auto doc = savedDoc("D-1", "Trip");
    auto settingRow = insert<Setting>();
    settingRow->setUserID("");
    // Rows of an older store lack the keys and flags later versions always write.
    ASSERT_TRUE(folder->setValue(Value(), "folderFk") && folder->setValue(Value(), "isDelete"));
    ASSERT_TRUE(doc->setValue(Value(), "docFk"));
    ASSERT_TRUE(dm()->save());
    // The bytes needn't be a real image; the test only follows the file from one directory to the
    // other.
    auto page = VQUserClass::SaveFileDataWithFolder(nullptr, std::vector<std::uint8_t>(64, 7), doc,
                                                    std::vector<std::uint8_t>(64, 8), false, 1);
    ASSERT_TRUE(page);
    page->setFilePk("P-1");
    page->setFileFk("D-1");
    page->setFile_doc(doc);
    page->setIsSave(true);
    ASSERT_TRUE(dm()->save());
    // docAbsolutePath is named by the document's key and docPath by its title. Both are noted
    // before the rename, so the checks after the launch compare against fixed paths.
    const std::string keyDir = doc->docAbsolutePath(), nameDir = doc->docPath();
    // Renames the directory from the key to "Trip", which is how the older version left it and
    // what the launch has to undo.
    ASSERT_TRUE(VQUserClass::ReNameWithPath(keyDir, "Trip"));
    ASSERT_TRUE(files::isDirectory(nameDir));
    set("App_version", Value("2.0.3"));
    set("MUUIDStr", Value("DEVICE-OLD"));

    ASSERT_TRUE(launch());

    // A fresh install writes false here, so true can only come from the upgrade.
    EXPECT_EQ(setting("backupIsShow"), Value(true));
    EXPECT_EQ(setting("iCloudMainReminder").asString(), "1");
    // The flag was there before the root screen was chosen: backup on the right.
    EXPECT_EQ(VQControllerClass::instance()->rightContentType, 2u);
    EXPECT_FALSE(files::exists(nameDir));
    EXPECT_TRUE(files::isDirectory(keyDir));
    auto pages = dm()->dataArrayFromTableName("VqFile");
    ASSERT_TRUE(pages && pages->size() == 1);
    auto kept = std::dynamic_pointer_cast<VqFile>(pages->front());
    // Going through the row's own path shows that row and file still agree after the move; a
    // directory under the right name wouldn't prove that.
    EXPECT_TRUE(files::exists(kept->fileImagePath()));
    // Repairs: missing parent keys and flags, the settings row's owner.
    EXPECT_EQ(doc->valueForKey("docFk"), Value(""));
    EXPECT_EQ(folder->valueForKey("folderFk"), Value(""));
    EXPECT_EQ(folder->valueForKey("isDelete"), Value("0"));
    // Starred was already in the old library, so the launch must find it and not insert another.
    EXPECT_EQ(starredFolders().size(), 1u);
    // The empty owner is filled from the stored MUUIDStr, not from the identifier of the device
    // the test runs on, so an upgraded library keeps its identity.
    EXPECT_EQ(settingRow->userID(), "DEVICE-OLD");
    EXPECT_EQ(setting("App_version").asString(), currentVersion());
}

// The limit itself is excluded: "2.0" is older, "2.1" is not. A shorter version compares like a
// longer one, so "1.9" and "2.0.3" fall on the same side.
TEST_F(ShellTest, OnlyAVersionOlderThan21RaisesTheUpgradeFlags) {
    const std::pair<const char*, bool> cases[] = {
        {"2.0.3", true}, {"1.9", true}, {"2.0", true}, {"2.1", false}, {"2.1.5", false}, {"3.0", false}};
    for (auto [stored, older] : cases) {
        SCOPED_TRACE(stored);
        // Defaults outlive a relaunch, so a flag raised by "2.0" would still be there for "2.1"
        // and make that case fail.
        VQUserDefaults::SetNilForKey("iCloudMainReminder");
        set("App_version", Value(stored));
        ASSERT_TRUE(relaunch());
        EXPECT_EQ(VQUserDefaults::HasDataforkey("iCloudMainReminder"), older);
    }
}

// The folder's missing folderFk serves as a probe. An upgrade turns it into an empty text, so
// finding it still nil after the second launch shows that the repairs were skipped.
TEST_F(ShellTest, TheSameVersionLaunchedTwiceRepairsNothing) {
    ASSERT_TRUE(launch());
    auto loose = insert<VqFolder>();
    loose->setFolderPk("F-2");
    loose->setName("Loose");
    loose->setIsSave(true);
    ASSERT_TRUE(loose->setValue(Value(), "folderFk"));
    ASSERT_TRUE(dm()->save());
    set("backupIsShow", Value(true));

    ASSERT_TRUE(relaunch());
    EXPECT_EQ(starredFolders().size(), 1u);
    // Fetched again through the store, so the check reads what the relaunched app holds and not
    // the object made before.
    auto rows = dm()->dataArrayFromTableName("VqFolder", coredata::Predicate::withFormat("folderPk = %@", {"F-2"}));
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_TRUE(rows->front()->valueForKey("folderFk").isNil());
    EXPECT_EQ(setting("backupIsShow"), Value(true));  // not a first launch
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("iCloudMainReminder"));
    EXPECT_EQ(setting("App_version").asString(), currentVersion());
}

TEST_F(ShellTest, FirstLaunchDropsADropboxSignInLeftFromAnEarlierInstallation) {
    auto dropbox = std::make_shared<KeptSignIn>();
    // Installed before the launch, so the launch sets up and unlinks this manager and its counters
    // see both calls.
    cloud::DropboxClientsManager::install(dropbox);
    ASSERT_TRUE(dropbox->authorizedClient());
    ASSERT_TRUE(launch());
    EXPECT_EQ(dropbox->setups, 1);
    // No App_version is stored yet, which makes this a first launch: the sign-in that outlived the
    // earlier installation is dropped once, after which the manager has no client.
    EXPECT_EQ(dropbox->unlinks, 1);
    EXPECT_FALSE(dropbox->authorizedClient());

    // A later launch keeps a sign-in made since.
    dropbox->handleRedirectURL("db-lumadoc7q2k9x://1/connect#access_token=t&account_id=a", nullptr);
    ASSERT_TRUE(relaunch());
    // The count is a running total, so staying at 1 means the second launch didn't unlink.
    EXPECT_EQ(dropbox->unlinks, 1);
    EXPECT_TRUE(dropbox->authorizedClient());
}

// The first launch comes before the document is made, so the one that cleans up is an ordinary
// repeated launch. The cleanup therefore can't depend on an install or an upgrade.
TEST_F(ShellTest, UnsavedDocumentsOfAnEarlierRunGoWithTheirFiles) {
    ASSERT_TRUE(launch());
    auto doc = insert<VqDoc>();
    doc->setDocPk("D-9");
    doc->setName("Cancelled");
    // The row itself does reach the disk with the save below; this flag marks it as never
    // confirmed, and the next launch goes by it.
    doc->setIsSave(false);
    ASSERT_TRUE(dm()->save());
    auto page = VQUserClass::SaveFileDataWithFolder(nullptr, std::vector<std::uint8_t>(64, 7), doc,
                                                    std::vector<std::uint8_t>(64, 8), false, 1);
    ASSERT_TRUE(page);
    page->setFile_doc(doc);
    ASSERT_TRUE(dm()->save());
    // Noted now because the document is gone after the relaunch and can't be asked for its path.
    auto dir = doc->docAbsolutePath();
    ASSERT_TRUE(files::isDirectory(dir));

    ASSERT_TRUE(relaunch());
    auto docs = dm()->dataArrayFromTableName("VqDoc");
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->empty());
    EXPECT_FALSE(files::exists(dir));
}

// An upload the previous run was receiving when it ended is removed; what the
// transfer page stored, and other files in the temporary folder, stay.
TEST_F(ShellTest, PartialUploadsOfAnEarlierRunGo) {
    ASSERT_TRUE(launch());
    const auto tmp = foundation::AppPaths::tmp();
    const std::string left = "upload-0F8A12B4-3C5D-4E6F-8A9B-0C1D2E3F4A5B";
    // The same name in the documents folder shows that the name alone doesn't condemn a file; it
    // must also lie in the temporary folder. ImageCache.db shows the reverse, that lying there
    // isn't enough without the upload name.
    const auto stored = std::filesystem::path(VQUserClass::DocumentPath()) / left;
    ASSERT_TRUE(files::atomicWrite(tmp / left, "partial"));
    ASSERT_TRUE(files::atomicWrite(tmp / "ImageCache.db", "cache"));
    ASSERT_TRUE(files::atomicWrite(stored, "the user's"));

    ASSERT_TRUE(relaunch());
    EXPECT_FALSE(files::exists(tmp / left));
    EXPECT_TRUE(files::exists(tmp / "ImageCache.db"));
    EXPECT_TRUE(files::exists(stored));
}

// No container path is set, so iCloud is switched on with nothing to reach. The launch then turns
// the switch off, tells the listeners once each and carries on as with iCloud off, which includes
// reloading the last dump.
TEST_F(ShellTest, ICloudOnButUnreachableAlertsOnceAndTurnsTheSwitchOff) {
    set("iCloudIsOn", Value("1"));
    // Both counters must exist before the launch, since the notifications are sent during it.
    EventCounter docs("VQNotiDocHadChanged"), settingsChanged("VQNotiSettingHasChanged");
    ASSERT_TRUE(launch());
    advance(1);

    EXPECT_EQ(setting("iCloudIsOn").asString(), "0");
    EXPECT_EQ(docs.count(), 1);
    EXPECT_EQ(settingsChanged.count(), 1);
    EXPECT_EQ(sync->count("restore"), 1);

    auto root = window().rootViewController();
    auto alert = std::dynamic_pointer_cast<uikit::AlertController>(root->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, "Cannot Connect to iCloud");
    // A second alert could hide in two places: on top of this one, checked here, or waiting in the
    // root's queue, checked at the end once this one is closed.
    EXPECT_FALSE(alert->presentedViewController());
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title, "Got It");
    alert->performAction(alert->actions()[0]);
    // Gives the dismissal time to finish; a queued second alert would also come up in this time.
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(root->pendingPresentationCount(), 0u);
}

// With iCloud reachable the local rows must leave memory but not the disk. The test looks twice:
// first through the running store, which shows none, then through a new one that reads the file
// again.
TEST_F(ShellTest, ICloudOnAndReachableDropsTheLocalRowsWithoutSaving) {
    testsupport::TempDir container;
    cloud::ICloudContainer::setContainerPath(container.path());
    auto folder = std::dynamic_pointer_cast<VqFolder>(dm()->insertLocalObjectByTableName("VqFolder"));
    folder->setFolderPk("F-L");
    folder->setName("Local");
    auto doc = std::dynamic_pointer_cast<VqDoc>(dm()->insertLocalObjectByTableName("VqDoc"));
    doc->setDocPk("D-L");
    doc->setName("Local doc");
    doc->setIsSave(true);
    // Puts the rows on disk before the launch; without this the last check would have nothing to
    // find.
    ASSERT_TRUE(dm()->localSave());
    set("iCloudIsOn", Value("1"));

    ASSERT_TRUE(launch());
    EXPECT_EQ(setting("iCloudIsOn").asString(), "1");
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
    EXPECT_EQ(sync->count("restore"), 0);
    auto localDocs = dm()->localDataArrayFromTableName("VqDoc");
    ASSERT_TRUE(localDocs);
    EXPECT_TRUE(localDocs->empty());

    // Nothing saved the local store: the rows are still on disk.
    DataManager::resetSharedInstance();
    auto again = DataManager::shareInstance()->localDataArrayFromTableName("VqDoc");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 1u);
}

// The first launch finds a store without pages and reloads the dump, which makes the count 1. With
// one page saved the relaunch must leave it at 1, or the dump would be loaded over a library in
// use.
TEST_F(ShellTest, ICloudOffReloadsTheLastDumpOnlyWhenTheLocalStoreHasNoPages) {
    ASSERT_TRUE(launch());
    EXPECT_EQ(sync->count("restore"), 1);

    auto doc = insert<VqDoc>();
    doc->setDocPk("D-3");
    doc->setName("Kept");
    doc->setIsSave(true);
    auto page = insert<VqFile>();
    page->setFilePk("P-3");
    page->setFile_doc(doc);
    page->setIsSave(true);
    ASSERT_TRUE(dm()->save());
    ASSERT_TRUE(relaunch());
    EXPECT_EQ(sync->count("restore"), 1);
}

TEST_F(ShellTest, ADropboxReturnSchemeThatIsMissingOrAPlaceholderStopsTheLaunch) {
    testsupport::TempDir bundle;
    // Four ways to lack a usable scheme: a placeholder still in the second entry, no second entry,
    // a second entry with an empty list, and no URL types at all. The first three also carry
    // another service's scheme, which must not be taken for Dropbox's.
    const std::string cases[] = {
        R"({"CFBundleShortVersionString": "2.1.7", "CFBundleURLTypes": [
             {"CFBundleURLSchemes": ["app.google"]}, {"CFBundleURLSchemes": ["db-<APP_KEY>"]}]})",
        R"({"CFBundleShortVersionString": "2.1.7", "CFBundleURLTypes": [{"CFBundleURLSchemes": ["app.google"]}]})",
        R"({"CFBundleShortVersionString": "2.1.7", "CFBundleURLTypes": [
             {"CFBundleURLSchemes": ["app.google"]}, {"CFBundleURLSchemes": []}]})",
        R"({"CFBundleShortVersionString": "2.1.7"})",
    };
    // The main bundle path is set for the whole process, so the usual one has to be known before
    // the loop replaces it and put back afterwards.
    const char* restore = std::getenv("LUMADOC_BUNDLE");
    ASSERT_TRUE(restore);
    size_t stops = 0;
    for (const auto& config : cases) {
        SCOPED_TRACE(config);
        ASSERT_TRUE(files::atomicWrite(bundle.path() / "BuildConfig.json", config));
        foundation::Bundle::setMainPath(bundle.path());
        EXPECT_FALSE(launch());
        EXPECT_EQ(delegate->exitStatus(), std::optional<int>(1));
        EXPECT_FALSE(delegate->window);
        auto lines = log.lines();
        // The log keeps its lines from case to case, so the expected number grows with each one: 1
        // after the first, 4 after the last.
        EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), "Terminating...")), ++stops);
        // The stop comes before the version is recorded, so the next good launch still counts as a
        // first one.
        EXPECT_FALSE(VQUserDefaults::HasDataforkey("App_version"));
    }
    foundation::Bundle::setMainPath(restore);
    // The same home launches once the bundle is right again, so the stopped attempts left nothing
    // behind that blocks it.
    EXPECT_TRUE(launch());
    EXPECT_FALSE(delegate->exitStatus());
}

// A store that cannot be used is reported at launch and no page file is touched.
class DamagedStoreLaunch : public ShellTest {
protected:
    // Lays out nine page files that no row knows, damages the store through the callback,
    // launches, and expects all nine files still there and the given alert title. A failed ASSERT
    // leaves only this helper, so the checks that follow the call in each test still run.
    void launchAndExpectReport(const std::function<void(const std::filesystem::path&)>& damage, const char* title) {
        auto documents = foundation::AppPaths::documents();
        auto dir = documents / "Documents" / "D-1";
        files::createDirectories(dir);
        for (int i = 0; i < 9; ++i)
            files::atomicWrite(dir / ("2024031509301210" + std::to_string(i) + ".jpg"), std::string_view("jpeg"));
        // Has to come before the launch, which is when the store is opened.
        damage(documents / "Lumadoc.sqlite");

        ASSERT_TRUE(launch());
        advance(1);
        auto left = files::listDirectory(dir);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->size(), 9u);
        auto alert = std::dynamic_pointer_cast<uikit::AlertController>(window().rootViewController()->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle, title);
    }
};

// A store file of zero bytes exists but holds no library. Taking it for a new, empty store would
// make the nine pages look like leftovers, so it is moved aside and reported.
TEST_F(DamagedStoreLaunch, AnEmptyStoreFileIsKeptAside) {
    launchAndExpectReport([](const auto& f) { files::atomicWrite(f, std::string_view()); }, "Library Could Not Be Read");
    EXPECT_TRUE(hasStoreKeptAside());
    // Later launches keep the tree as it is while the damaged store lies beside it.
    ASSERT_TRUE(relaunch());
    EXPECT_EQ(files::listDirectory(foundation::AppPaths::documents() / "Documents" / "D-1")->size(), 9u);
}

TEST_F(DamagedStoreLaunch, AStoreThatCannotBeOpenedIsLeftAsItIs) {
    // A directory at the store's path can't be opened as a database file. Unlike the empty file it
    // isn't moved aside: the check below finds it under its own name.
    launchAndExpectReport([](const auto& f) { files::createDirectories(f); }, "Library Unavailable");
    EXPECT_TRUE(files::isDirectory(foundation::AppPaths::documents() / "Lumadoc.sqlite"));
}

// What the launch sweep found is told once the screens are there: planned
// beside the launch once the first screens are drawn (iCloud off), or run
// whole before the screens (iCloud on).
TEST_F(ShellTest, TheSweepsReportIsToldOnceTheScreensAreThere) {
    for (bool iCloud : {false, true}) {
        SCOPED_TRACE(iCloud ? "iCloud on" : "iCloud off");
        testsupport::TempDir container;
        cloud::ICloudContainer::setContainerPath(container.path());
        set("iCloudIsOn", Value(iCloud ? "1" : "0"));
        ASSERT_TRUE(launch());  // the stores made, so the next launch trusts them
        // Guards the iCloud pass: had the container been unreachable, the launch would have
        // switched iCloud off and the rest would test the other path under the wrong name.
        ASSERT_EQ(setting("iCloudIsOn").asString(), iCloud ? "1" : "0");
        // A document's directory (named in the form of the app's keys) whose row is lost.
        auto dir = foundation::AppPaths::documents() / "Documents" / "0A1B2C3D-0000-4000-8000-000000000001";
        ASSERT_TRUE(files::createDirectories(dir));
        ASSERT_TRUE(files::atomicWrite(dir / "20240315093012100.jpg", std::string_view("jpeg")));

        ASSERT_TRUE(relaunch());
        // Looks the root up on each call, so it sees the alert that is up at that moment.
        auto told = [&] {
            return std::dynamic_pointer_cast<uikit::AlertController>(
                window().rootViewController()->presentedViewController());
        };
        if (!iCloud) {
            // Nothing is read while the first screens are drawn.
            EXPECT_FALSE(told());
            // Lets the planned sweep run and report. With iCloud on no time passes, because there
            // the sweep is finished before the screens come up.
            advance(1.0);
        }
        auto alert = told();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle, "Library Records Incomplete");  // files beside no document at all
        EXPECT_TRUE(files::exists(dir / "20240315093012100.jpg"));
        window().rootViewController()->dismiss(false);
        // Both passes share one home and use the same directory name, so leftovers would be found
        // by the first launch of the next pass, before its own setup is done.
        files::removeAll(dir);
    }
}
