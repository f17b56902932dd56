// The two stores behind DataManager: the switch read at every call, the
// seed of the mirrored store, failed saves and fetches, batch delete.
#include <thread>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "store/StoreCondition.h"
#include "store/WriteFailure.h"
#include "tests/store_records/RecordsFixture.h"

using coredata::Predicate;
using foundation::Value;
namespace files = foundation::files;

namespace {

class DataManagerTest : public RecordsFixture {
protected:
    std::shared_ptr<VqDoc> doc(const std::string& name) {
        auto d = insert<VqDoc>();
        d->setName(name);
        d->setIsSave(true);
        return d;
    }
    std::vector<std::string> names(const std::optional<DataManager::ObjectList>& rows) {
        std::vector<std::string> out;
        if (rows)
            for (auto& r : *rows) out.push_back(r->valueForKey("name").asString());
        return out;
    }
    using Names = std::vector<std::string>;

    // The main loop on this thread, a saved document "first" (returned) and a
    // store that refuses documents named "boom"; from then on `failed` and
    // `changed` count the posts that tell of a failed write and that ask the
    // screens to show the store again.
    std::shared_ptr<VqDoc> refuseBoom() {
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.reset();
        auto first = doc("first");
        EXPECT_TRUE(dm()->save());
        EXPECT_TRUE(sql(localFile(), "CREATE TRIGGER refuse BEFORE INSERT ON VqDoc WHEN NEW.name = 'boom' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused by the store'); END;"));
        auto& centre = foundation::NotificationCenter::defaultCenter();
        tokens.push_back(centre.addObserver("VQNotiWriteFailed", [this](const foundation::Notification&) { ++failed; }));
        tokens.push_back(centre.addObserver("VQNotiDocHadChanged", [this](const foundation::Notification&) { ++changed; }));
        return first;
    }
    static void nextTurns() {
        foundation::drainForTests();
        foundation::RunLoop::main().runUntilIdle();
    }
    int failed = 0, changed = 0;
    std::vector<foundation::ObserverToken> tokens;
};

TEST_F(DataManagerTest, TheSwitchIsReadAtEveryCallAndTheMirroredStoreStartsAsACopy) {
    setICloud(false);
    doc("local");
    ASSERT_TRUE(dm()->save());
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("iCloudLastTime"));
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), Names{"local"});
    EXPECT_TRUE(log.contains("store path " + localFile().string()));
    EXPECT_TRUE(log.contains("iCloud path (null)"));

    reopen();  // the local store file is closed when the mirrored store is first opened
    setICloud(true);  // the very next call goes to the mirrored store, seeded from the local one
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), Names{"local"});
    auto cloud = doc("cloud");
    EXPECT_EQ(cloud->managedObjectContext(), dm()->context());
    ASSERT_TRUE(dm()->save());
    EXPECT_TRUE(VQUserDefaults::GetDataforKey("iCloudLastTime").isDate());
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), (Names{"local", "cloud"}));
    EXPECT_EQ(names(dm()->localDataArrayFromTableName("VqDoc")), Names{"local"});

    setICloud(false);
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), Names{"local"});
    EXPECT_EQ(names(dm()->iCloudDataArrayFromTableName("VqDoc")), (Names{"local", "cloud"}));
    // The named saves leave the time alone.
    VQUserDefaults::SetNilForKey("iCloudLastTime");
    dm()->insertiCloudObjectByTableName("VqDoc");
    EXPECT_TRUE(dm()->iCloudSave());
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("iCloudLastTime"));

    // Rows of one store are never deleted through the other.
    auto localRow = dm()->localObjectFromTableName("VqDoc");
    setICloud(true);
    EXPECT_FALSE(dm()->deleteManageObject(localRow));
    EXPECT_TRUE(dm()->deleteManageObject(nullptr));
    setICloud(false);
    ASSERT_TRUE(dm()->save());
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), Names{"local"});
}

TEST_F(DataManagerTest, AFailedSeedLeavesAnEmptyWorkingMirroredStore) {
    files::atomicWrite(localFile(), std::string_view("garbage where the local store should be, long enough to read"));
    setICloud(true);
    auto rows = dm()->dataArrayFromTableName("VqDoc");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    EXPECT_TRUE(log.contains("Lumadoc-iCloud.sqlite could not be seeded from Lumadoc.sqlite"));
    doc("cloud");
    EXPECT_TRUE(dm()->save());
    reopen();
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), Names{"cloud"});

    // The garbage was no store: it was kept aside, and a new local store works.
    EXPECT_EQ(localStoreCondition().state, StoreCondition::State::KeptAside);
    EXPECT_TRUE(files::isRegularFile(home.documents() / localStoreCondition().keptAsideAs));
    EXPECT_TRUE(hasStoreKeptAside());
    dm()->insertLocalObjectByTableName("VqDoc");
    EXPECT_TRUE(dm()->localSave());
}

TEST_F(DataManagerTest, ADamagedStoreIsKeptAsideWholeAndAnUnopenableOneIsLeftAsItIs) {
    using State = StoreCondition::State;
    // A store file emptied by accident, with its write-ahead log beside it.
    files::atomicWrite(localFile(), std::string_view());
    files::atomicWrite(home.documents() / "Lumadoc.sqlite-wal", std::string_view("stale"));
    EXPECT_EQ(localStoreCondition().state, State::KeptAside);
    std::string aside = localStoreCondition().keptAsideAs;
    EXPECT_EQ(aside.rfind("Lumadoc.sqlite.damaged-", 0), 0u) << aside;
    EXPECT_EQ(files::fileSize(home.documents() / aside), 0u);
    EXPECT_EQ(files::readText(home.documents() / (aside + "-wal"), 1 << 30), "stale");
    ASSERT_TRUE(dm()->localDataArrayFromTableName("VqDoc"));
    reopen();
    EXPECT_EQ(localStoreCondition().state, State::Opened);

    // A store the process may not open stays where and as it is.
    reopen();
    std::filesystem::remove(localFile());
    std::filesystem::remove(home.documents() / "Lumadoc.sqlite-wal");
    std::filesystem::remove(home.documents() / "Lumadoc.sqlite-shm");
    files::createDirectories(localFile());
    EXPECT_EQ(localStoreCondition().state, State::Unavailable);
    EXPECT_EQ(dm()->localDataArrayFromTableName("VqDoc"), std::nullopt);  // a failed fetch, not "no rows"
    EXPECT_TRUE(files::isDirectory(localFile()));
    dm()->insertLocalObjectByTableName("VqDoc");
    EXPECT_FALSE(dm()->localSave());
    EXPECT_TRUE(log.contains("Unresolved error "));
}

TEST_F(DataManagerTest, AFailedSaveIsToldAndLeavesTheContextAsTheStoreIs) {
    auto first = refuseBoom();
    ASSERT_FALSE(HasFailure());
    first->setName("renamed");
    doc("boom");
    EXPECT_FALSE(dm()->save());
    bool logged = false;
    for (const auto& line : log.lines())
        if (line.rfind("Unresolved error ", 0) == 0 && line.find("refused by the store") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
    // What was not stored is not shown: the rename is undone, the new row gone.
    EXPECT_EQ(first->name(), "first");
    EXPECT_FALSE(dm()->hasUnsavedChanges());
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), Names{"first"});
    // Told once on the next turn, with the screens asked to show the store again.
    EXPECT_EQ(failed, 0);
    nextTurns();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(changed, 1);

    // The next save stores only its own change.
    ASSERT_TRUE(sql(localFile(), "DROP TRIGGER refuse"));
    doc("second");
    EXPECT_TRUE(dm()->save());
    EXPECT_TRUE(log.contains("保存成功!"));
    reopen();
    EXPECT_EQ(names(dm()->dataArrayFromTableName("VqDoc")), (Names{"first", "second"}));
}

// A failed save inside an operation whose failure has an alert of its own
// is told by that alert alone; every other failed write is told as ever, and
// the screens are asked to show the store again either way.
TEST_F(DataManagerTest, AFailedSaveInsideAnOperationWithItsOwnAlertIsNotToldAgain) {
    refuseBoom();
    ASSERT_FALSE(HasFailure());
    auto failSave = [&] {
        doc("boom");
        EXPECT_FALSE(dm()->save());
    };
    struct Case {
        const char* what;
        std::function<void()> run;
        int told, redrawn;
    } cases[] = {
        {"the operation fails and its alert tells", [&] {
             WriteFailuresHeld held;
             failSave();
             held.toldByOwnAlert();
         }, 0, 1},
        {"the operation is done in spite of the save", [&] {
             WriteFailuresHeld held;
             failSave();
         }, 1, 1},
        {"a step without an alert inside a failed operation", [&] {
             WriteFailuresHeld outer;
             {
                 WriteFailuresHeld inner;
                 failSave();
             }
             outer.toldByOwnAlert();
         }, 0, 1},
        {"a later write of an operation done, after a step that told", [&] {
             WriteFailuresHeld outer;
             {
                 WriteFailuresHeld inner;
                 failSave();
                 inner.toldByOwnAlert();
             }
             reportWriteFailure(WriteFailure::Settings);
         }, 1, 1},
        {"another thread's write meanwhile", [&] {
             WriteFailuresHeld held;
             std::thread([] { reportWriteFailure(WriteFailure::PageFiles); }).join();
             held.toldByOwnAlert();
         }, 1, 0},
        {"a failed save after the operation", [&] {
             {
                 WriteFailuresHeld held;
                 held.toldByOwnAlert();
             }
             failSave();
         }, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        failed = changed = 0;
        c.run();
        nextTurns();
        EXPECT_EQ(failed, c.told);
        EXPECT_EQ(changed, c.redrawn);
    }
}

TEST_F(DataManagerTest, ClearingATableEmptiesItAndForgetsItsRows) {
    auto d = doc("d");
    auto page = insert<VqFile>();
    page->setFile_doc(d);
    ASSERT_TRUE(dm()->save());
    dm()->clearWholeTableByName("VqDoc");
    EXPECT_TRUE(log.contains("(null)"));
    EXPECT_TRUE(dm()->dataArrayFromTableName("VqDoc")->empty());
    EXPECT_EQ(d->managedObjectContext(), nullptr);
    EXPECT_EQ(page->file_doc(), nullptr);
    EXPECT_EQ(dm()->dataArrayFromTableName("VqFile")->size(), 1u);
    reopen();
    EXPECT_TRUE(dm()->dataArrayFromTableName("VqDoc")->empty());
    EXPECT_EQ(std::dynamic_pointer_cast<VqFile>(dm()->objectFromTableName("VqFile"))->file_doc(), nullptr);
}

TEST_F(DataManagerTest, FirstRowOfASortedFetchOrNothing) {
    for (auto [name, t] : {std::pair{"b", 20.0}, std::pair{"a", 30.0}, std::pair{"c", 10.0}}) doc(name)->setModifyDate(foundation::Date{t});
    auto newest = dm()->objectFromTableName("VqDoc", nullptr, {{"modifyDate", false}});
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->valueForKey("name"), Value("a"));
    EXPECT_EQ(dm()->objectFromTableName("VqDoc", Predicate::withFormat("name = 'z'")), nullptr);
    EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc", Predicate::withFormat("name = ")), std::nullopt);
}

}  // namespace
