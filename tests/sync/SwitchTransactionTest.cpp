// The iCloud switch-over is a recorded transaction: a process killed at any
// step of turning iCloud on or off leaves, after the next launch finishes or
// undoes it, the whole library in the store "iCloudIsOn" then names, every
// page file in place, and "iCloudIsOn" saved only with a whole copy.
#include <set>

#include <sqlite3.h>

#include "platform/foundation/StopPoint.h"
#include "store/LaunchSweep.h"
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

std::vector<fs::path> stagingFolders(const fs::path& documents) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(documents))
        if (e.path().filename().string().rfind(".icloud-switch-", 0) == 0) out.push_back(e.path());
    return out;
}

}  // namespace

class SwitchTransactionTest : public SyncFixture {
protected:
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

    // The switch, in a child process told to die at the point; true when it died there.
    bool switchKilledAt(bool on, const std::string& point) {
        return testsupport::killedInChild([] { DataManager::resetSharedInstance(); },
                                          [&] {
                                              foundation::setStopAt(point);
                                              VQiCloudSync::switchiCloud(on);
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

    // The whole library in the store the key names, each page file in place.
    void expectWholeLibraryIn(bool mirror) {
        EXPECT_EQ(iCloudKey(), mirror);
        EXPECT_EQ(keys(mirror, "VqDoc", "docPk"), docKeys);
        EXPECT_EQ(keys(mirror, "VqFile", "filePk"), pageKeys);
        EXPECT_EQ(keys(mirror, "VqFolder", "name").count("Bills"), 1u);
        for (auto& f : pageFiles) EXPECT_TRUE(files::isRegularFile(f)) << f;
        EXPECT_TRUE(stagingFolders(homes[0].path() / "Documents").empty()) << "the record is left behind";
    }

    std::vector<std::string> pageFiles;
    std::set<std::string> docKeys, pageKeys;
};

TEST_F(SwitchTransactionTest, AKillAtAnyStepLeavesTheWholeLibraryInTheStoreInUse) {
    using U = VQiCloudSync::Unfinished;
    struct Case {
        bool on;
        const char* point;
        bool containerAtRelaunch;
        U outcome;
        bool libraryInMirror;  // where the next launch finds it
    };
    const Case cases[] = {
        {true, "icloud-switch-recorded", true, U::Finished, true},
        {true, "icloud-merge-saved:1", true, U::Finished, true},
        {true, "icloud-merge-saved:4", true, U::Finished, true},
        {true, "icloud-on-copied", true, U::Finished, true},
        {true, "icloud-on-switched", true, U::Finished, true},
        {true, "icloud-on-local-emptied:2", true, U::Finished, true},
        // The container is gone at the next launch: the merge cannot be finished and is undone.
        {true, "icloud-merge-saved:4", false, U::RolledBack, false},
        // Once the key says on the copy was whole: the next launch ends it without the container.
        {true, "icloud-on-switched", false, U::Finished, true},
        {false, "icloud-switch-recorded", true, U::Finished, false},
        {false, "icloud-dump-written", true, U::Finished, false},
        {false, "icloud-off-copied", true, U::Finished, false},
        {false, "icloud-off-switched", true, U::Finished, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on, " : "off, ") + c.point +
                     (c.containerAtRelaunch ? "" : ", no container at the next launch"));
        cloud::MirroredStoreJournal::detach();
        foundation::drainForTests();
        DataManager::resetSharedInstance();
        std::error_code ec;
        fs::remove_all(homes[0].path() / "Documents", ec);
        fs::remove_all(container.path() / "Lumadoc");
        fs::remove_all(container.path() / ".mirror");
        useHome(0);
        VQUserDefaults::SaveData(foundation::Value("0"), "iCloudIsOn");
        pageFiles.clear();
        makeLibrary();
        if (!c.on) {
            ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
            foundation::drainForTests();
            ASSERT_TRUE(keys(false, "VqDoc", "docPk").empty());
        }
        const bool before = iCloudKey();

        ASSERT_TRUE(switchKilledAt(c.on, c.point));
        // Until the copy is whole the key keeps its value.
        useHome(0);
        const bool keySaved = iCloudKey() != before;
        const std::string point = c.point;
        if (point == "icloud-switch-recorded" || point.rfind("icloud-merge-saved", 0) == 0 ||
            point == "icloud-dump-written" || point.find("-copied") != std::string::npos)
            EXPECT_FALSE(keySaved);
        else
            EXPECT_TRUE(keySaved);

        EXPECT_EQ(relaunch(c.containerAtRelaunch), c.outcome);
        expectWholeLibraryIn(c.libraryInMirror);
        if (c.libraryInMirror) {
            EXPECT_TRUE(keys(false, "VqDoc", "docPk").empty()) << "the local store is emptied";
        }
        // A later launch finds nothing under way.
        EXPECT_EQ(relaunch(c.containerAtRelaunch), U::None);
    }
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
