// The iCloud switch-over is a recorded transaction: a process killed at any
// step of turning iCloud on or off leaves, after the next launch finishes or
// undoes it, the whole library in the store "iCloudIsOn" then names, every
// page file in place, and "iCloudIsOn" saved only with a whole copy. Turned
// on, the library is as an uninterrupted switch leaves it: the pass after
// it fetched another device's pages and made its folders' directories, and
// the dump a launch without the container reloads holds the whole library.
#include <set>

#include <sqlite3.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StopPoint.h"
#include "store/LaunchSweep.h"
#include "sync/VQBackupText.h"
#include "tests/support/KilledChild.h"
#include "tests/sync/SyncFixture.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

namespace {

bool iCloudKey() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

// Keys of live rows of a table in one store.
std::set<std::string> keys(bool mirror, const char* table, const char* key) {
    auto dm = DataManager::shareInstance();
    auto where = coredata::Predicate::withFormat("isDelete != '1'");
    auto rows = mirror ? dm->iCloudDataArrayFromTableName(table, where) : dm->localDataArrayFromTableName(table, where);
    std::set<std::string> out;
    if (rows)
        for (auto& r : *rows) out.insert(r->valueForKey(key).asString());
    return out;
}

// The main loop of a forked child, turned until nothing is left: the global
// queue has no threads in a copied process, so its work is never waited for.
void turnMainLoop() {
    for (int turn = 0; turn < 1000 && foundation::RunLoop::main().runUntilIdle() > 0; ++turn) {
    }
}

std::vector<fs::path> stagingFolders(const fs::path& documents) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(documents))
        if (e.path().filename().string().rfind(".icloud-switch-", 0) == 0) out.push_back(e.path());
    return out;
}

}  // namespace

class SwitchTransactionTest : public SyncFixture {
protected:
    SwitchTransactionTest() {
        // What both shells do with the store's events.
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            kMirroringEventChangedNotification, [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });
    }

    // A library of a folder, two documents and four pages, made while iCloud is off.
    void makeLibrary() {
        auto bills = folder("Bills");
        for (const char* name : {"Gas", "Water"}) {
            auto d = doc(name, bills);
            for (int order = 1; order <= 2; ++order) {
                auto p = page(d, order);
                ASSERT_TRUE(p);
                pageFiles.push_back(p->fileImagePath());
            }
        }
        docKeys = keys(false, "VqDoc", "docPk");
        pageKeys = keys(false, "VqFile", "filePk");
    }

    // Another device's library in the container, as its own switch-on put
    // it there: a document of two pages in a folder, and one of a page.
    void makeTheirLibrary() {
        useHome(1);
        VQUserDefaults::SaveData(foundation::Value("0"), "iCloudIsOn");
        auto shared = folder("Shared");
        auto filed = doc("Theirs", shared);
        auto loose = doc("Loose");
        ASSERT_TRUE(page(filed, 1) && page(filed, 2) && page(loose, 1));
        theirDocKeys = keys(false, "VqDoc", "docPk");
        theirPageKeys = keys(false, "VqFile", "filePk");
        ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
        foundation::drainForTests();
        useHome(0);
    }

    // The switch, in a child process told to die at the point; true when it
    // died there. The child goes on to the pass after the switch.
    bool switchKilledAt(bool on, const std::string& point) {
        return testsupport::killedInChild([] { DataManager::resetSharedInstance(); },
                                          [&] {
                                              foundation::setStopAt(point);
                                              VQiCloudSync::switchiCloud(on);
                                              turnMainLoop();
                                          });
    }

    // The next launch: the stores opened again, the switch-over finished or undone, the sweep.
    VQiCloudSync::Unfinished relaunch(bool withContainer = true) {
        useHome(0, withContainer);
        auto outcome = VQiCloudSync::finishUnfinishedSwitch();
        auto sweep = launchSweep();
        EXPECT_EQ(sweep.outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(sweep.recovered, 0u);
        foundation::drainForTests();
        return outcome;
    }

    // The whole library in the store the key names (with the other device's
    // when it was merged), each page file in place.
    void expectWholeLibraryIn(bool mirror, bool withTheirs = false) {
        EXPECT_EQ(iCloudKey(), mirror);
        auto docs = docKeys, pages = pageKeys;
        if (withTheirs) {
            docs.insert(theirDocKeys.begin(), theirDocKeys.end());
            pages.insert(theirPageKeys.begin(), theirPageKeys.end());
        }
        EXPECT_EQ(keys(mirror, "VqDoc", "docPk"), docs);
        EXPECT_EQ(keys(mirror, "VqFile", "filePk"), pages);
        EXPECT_EQ(keys(mirror, "VqFolder", "name").count("Bills"), 1u);
        for (auto& f : pageFiles) EXPECT_TRUE(files::isRegularFile(f)) << f;
        EXPECT_TRUE(stagingFolders(homes[0].path() / "Documents").empty()) << "the record is left behind";
    }

    // The other device's pages and folder in this home, by the rows of the store in use.
    void expectTheirLibraryFetched(bool mirror) {
        for (const auto& key : theirPageKeys) {
            auto where = coredata::Predicate::withFormat("filePk = %@", {key});
            auto rows = mirror ? dm()->iCloudDataArrayFromTableName("VqFile", where) : dm()->localDataArrayFromTableName("VqFile", where);
            ASSERT_TRUE(rows && rows->size() == 1) << key;
            auto page = std::dynamic_pointer_cast<VqFile>(rows->front());
            EXPECT_TRUE(files::isRegularFile(page->fileImagePath())) << page->fileImagePath();
        }
        auto where = coredata::Predicate::withFormat("name = 'Shared'");
        auto folders = mirror ? dm()->iCloudDataArrayFromTableName("VqFolder", where) : dm()->localDataArrayFromTableName("VqFolder", where);
        ASSERT_TRUE(folders && folders->size() == 1);
        EXPECT_TRUE(files::isDirectory(std::dynamic_pointer_cast<VqFolder>(folders->front())->folderPath()));
    }

    // Turned on: this device's pages in the container, the pass stamped and nothing owed.
    void expectPassWhole() {
        auto pages = cloudRows<VqFile>("isDelete != '1'");
        VQiCloudContainerDrive drive;
        auto pairs = drive.pageFilePairs(pages);
        EXPECT_FALSE(pairs.empty());
        for (const auto& [local, mirror] : pairs) EXPECT_TRUE(files::isRegularFile(mirror)) << mirror;
        EXPECT_TRUE(VQUserDefaults::HasDataforkey("iCloudLastTime"));
        EXPECT_FALSE(cloud::MirroredStoreJournal::importOwed());
    }

    // What a launch that finds the container gone shows: the last dump of
    // the mirrored store, read into the local store.
    void expectDumpHoldsTheLibrary() {
        ASSERT_TRUE(VQBackupText::restoreiCloudData());
        auto local = keys(false, "VqDoc", "docPk");
        for (const auto& k : docKeys) EXPECT_TRUE(local.count(k)) << k;
        auto localPages = keys(false, "VqFile", "filePk");
        for (const auto& k : pageKeys) EXPECT_TRUE(localPages.count(k)) << k;
    }

    std::vector<std::string> pageFiles;
    std::set<std::string> docKeys, pageKeys, theirDocKeys, theirPageKeys;
    foundation::ObserverToken token_;
};

TEST_F(SwitchTransactionTest, AKillAtAnyStepLeavesTheWholeLibraryInTheStoreInUse) {
    using U = VQiCloudSync::Unfinished;
    struct Case {
        bool on;
        const char* point;
        bool keySaved;  // when the process died
        bool containerAtRelaunch;
        U outcome;
        bool libraryInMirror;  // where the next launch finds it
    };
    const Case cases[] = {
        {true, "icloud-switch-recorded", false, true, U::Finished, true},
        {true, "icloud-merge-saved:1", false, true, U::Finished, true},
        {true, "icloud-merge-saved:4", false, true, U::Finished, true},
        {true, "icloud-on-copied", false, true, U::Finished, true},
        {true, "icloud-on-switched", true, true, U::Finished, true},
        {true, "icloud-dump-written", true, true, U::Finished, true},
        {true, "icloud-on-local-emptied:2", true, true, U::Finished, true},
        // The switch-over is whole; the pass after it is not.
        {true, "icloud-sync-started", true, true, U::None, true},
        // The container is gone at the next launch: the merge cannot be finished and is undone.
        {true, "icloud-merge-saved:4", false, false, U::RolledBack, false},
        // Once the key says on the copy was whole: the next launch ends it without the container.
        {true, "icloud-on-switched", true, false, U::Finished, true},
        {true, "icloud-on-local-emptied:2", true, false, U::Finished, true},
        {true, "icloud-sync-started", true, false, U::None, true},
        {false, "icloud-switch-recorded", false, true, U::Finished, false},
        {false, "icloud-dump-written", false, true, U::Finished, false},
        {false, "icloud-off-copied", false, true, U::Finished, false},
        {false, "icloud-off-switched", true, true, U::Finished, false},
        {false, "icloud-off-copied", false, false, U::Finished, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on, " : "off, ") + c.point +
                     (c.containerAtRelaunch ? "" : ", no container at the next launch"));
        cloud::MirroredStoreJournal::detach();
        foundation::drainForTests();
        DataManager::resetSharedInstance();
        std::error_code ec;
        for (auto& home : homes) fs::remove_all(home.path() / "Documents", ec);
        fs::remove_all(container.path() / "Lumadoc");
        fs::remove_all(container.path() / ".mirror");
        makeTheirLibrary();
        VQUserDefaults::SaveData(foundation::Value("0"), "iCloudIsOn");
        VQUserDefaults::SetNilForKey("iCloudLastTime");
        pageFiles.clear();
        makeLibrary();
        // The launches before the switch read the other device's journals, as they do while iCloud is off.
        dm()->context();
        foundation::drainForTests();
        if (!c.on) {
            ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
            foundation::drainForTests();
            ASSERT_TRUE(keys(false, "VqDoc", "docPk").empty());
        }
        const bool before = iCloudKey();

        ASSERT_TRUE(switchKilledAt(c.on, c.point));
        // Until the copy is whole the key keeps its value.
        useHome(0);
        EXPECT_EQ(iCloudKey() != before, c.keySaved);

        EXPECT_EQ(relaunch(c.containerAtRelaunch), c.outcome);
        // Turning off, the other device's library was merged before.
        expectWholeLibraryIn(c.libraryInMirror, c.libraryInMirror || !c.on);
        if (c.libraryInMirror) {
            EXPECT_TRUE(keys(false, "VqDoc", "docPk").empty()) << "the local store is emptied";
        }
        if (c.containerAtRelaunch) {
            expectTheirLibraryFetched(c.libraryInMirror);
            if (c.libraryInMirror) expectPassWhole();
        }
        // A later launch finds nothing under way.
        EXPECT_EQ(relaunch(c.containerAtRelaunch), U::None);
        if (c.libraryInMirror && !c.containerAtRelaunch) expectDumpHoldsTheLibrary();
    }
}

// The pass after an import is owed until its downloads are whole: a run that
// dies before brings the other device's pages at the next launch, though the
// journals were read.
TEST_F(SwitchTransactionTest, APassAfterAnImportCutShortIsTakenUpAtTheNextLaunch) {
    makeLibrary();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    foundation::RunLoop::main().advance(60);
    makeTheirLibrary();

    ASSERT_TRUE(testsupport::killedInChild([] { DataManager::resetSharedInstance(); },
                                           [] {
                                               foundation::setStopAt("icloud-sync-started");
                                               DataManager::shareInstance()->context();  // reads the journals
                                               turnMainLoop();
                                           }));
    EXPECT_EQ(relaunch(), VQiCloudSync::Unfinished::None);
    expectWholeLibraryIn(true, true);
    expectTheirLibraryFetched(true);
    expectPassWhole();
}

// A second device's rows already in the container when the first is killed
// halfway through turning on: the finished switch-over holds both libraries.
TEST_F(SwitchTransactionTest, AFinishedSwitchOnMergesWithAnotherDevicesLibrary) {
    useHome(1);
    auto theirs = doc("Theirs");
    ASSERT_TRUE(page(theirs, 1));
    const std::string theirKey = theirs->docPk();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();

    useHome(0);
    makeLibrary();
    ASSERT_TRUE(switchKilledAt(true, "icloud-merge-saved:3"));
    EXPECT_EQ(relaunch(), VQiCloudSync::Unfinished::Finished);
    EXPECT_TRUE(iCloudKey());
    auto inMirror = keys(true, "VqDoc", "docPk");
    for (auto& k : docKeys) EXPECT_TRUE(inMirror.count(k)) << k;
    EXPECT_TRUE(inMirror.count(theirKey));
    auto mirrorPages = keys(true, "VqFile", "filePk");
    for (auto& k : pageKeys) EXPECT_TRUE(mirrorPages.count(k)) << k;
}

// A switch-over that cannot move the library whole changes neither the key
// nor the store that holds the library, and leaves no record.
TEST_F(SwitchTransactionTest, ASwitchOnThatCannotMergeEveryRowKeepsTheKeyOff) {
    makeLibrary();
    // A mirrored store (made as a copy of the local one when first opened)
    // that lost its pages and refuses them: the merge is not whole.
    DataManager::shareInstance()->context();
    useHome(0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((homes[0].path() / "Documents" / "Lumadoc-iCloud.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM VqFile; CREATE TRIGGER refuse BEFORE INSERT ON VqFile BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(VQiCloudSync::switchiCloud(true));
    EXPECT_FALSE(iCloudKey());
    EXPECT_EQ(keys(false, "VqDoc", "docPk"), docKeys);
    EXPECT_EQ(keys(false, "VqFile", "filePk"), pageKeys);
    foundation::drainForTests();
    EXPECT_TRUE(stagingFolders(homes[0].path() / "Documents").empty());
}
