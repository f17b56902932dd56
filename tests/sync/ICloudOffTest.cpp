// iCloud off keeps the library on the device: while "iCloudIsOn" is not "1"
// no road writes into the iCloud container (journals, page files, folders),
// though the other devices' journals are still read. The switch-on then
// takes every local row up; a device that was on, turned off and on again
// merges as before, another device's newer deletion winning. What could not
// be written (iCloud off, or the container out of reach) waits in the
// mirrored store and goes up once it may.
#include <set>

#include <sqlite3.h>

#include "platform/foundation/NotificationCenter.h"
#include "store/LaunchSweep.h"
#include "tests/sync/SyncFixture.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

namespace {

// Every file and folder under a root, by its path inside it.
std::set<std::string> contents(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(fs::relative(it->path(), root).string());
    return out;
}

bool iCloudKey() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

void sql(const fs::path& store, const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

class ICloudOffTest : public SyncFixture {
protected:
    ICloudOffTest() {
        // What both shells do with the store's events.
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            kMirroringEventChangedNotification, [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });
    }

    // A launch of a home with the container: the stores opened (the other
    // devices' journals read and their event handled), the launch sweep, and
    // the 5-second exchange.
    void launch(int home) {
        useHome(home);
        dm()->context();
        launchSweep();
        foundation::drainForTests();
        foundation::RunLoop::main().advance(12);
        foundation::drainForTests();
    }

    // Live document names of the store in use, or of the mirrored one.
    std::set<std::string> docNames(bool mirror) {
        auto where = coredata::Predicate::withFormat("isDelete != '1'");
        auto rows = mirror ? dm()->iCloudDataArrayFromTableName("VqDoc", where) : dm()->dataArrayFromTableName("VqDoc", where);
        std::set<std::string> out;
        for (auto& d : coredata::objectsAs<VqDoc>(rows.value_or(coredata::ObjectList{}))) out.insert(d->name());
        return out;
    }

    // Each live page of the named documents in the store in use: its file in the home.
    void expectPagesOnDisk(const std::set<std::string>& names, size_t pages) {
        size_t seen = 0;
        for (auto& d : coredata::objectsAs<VqDoc>(dm()->dataArrayFromTableName("VqDoc").value_or(coredata::ObjectList{}))) {
            if (!names.count(d->name()) || d->isDelete() == "1") continue;
            for (auto& p : d->files()) {
                ++seen;
                EXPECT_TRUE(files::isRegularFile(p->fileImagePath())) << d->name() << ": " << p->fileImagePath();
            }
        }
        EXPECT_EQ(seen, pages);
    }

    foundation::ObserverToken token_;
};

// A library made before the container was reachable (the mirrored store a
// copy of it), then every road that opens it with the container reachable
// and the switch off: nothing of this device reaches the container, and the
// other device never sees its documents. Then the switch-on takes them all up.
TEST_F(ICloudOffTest, NoRoadWritesIntoTheContainerWhileIcloudIsOff) {
    // The other device shares its library.
    useHome(1);
    ASSERT_TRUE(page(doc("Theirs"), 1));
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();

    // This device, without the container: its library, and the mirrored store seeded from it.
    useHome(0, false);
    VQUserDefaults::SaveData(foundation::Value("0"), "iCloudIsOn");
    auto privateFolder = folder("Private");
    auto secret = doc("PrivateA", privateFolder);
    ASSERT_TRUE(page(secret, 1) && page(secret, 2));
    ASSERT_TRUE(page(doc("KeepA"), 1));
    dm()->context();
    foundation::drainForTests();

    const auto shared = contents(container.path());
    ASSERT_FALSE(shared.empty());
    std::set<std::string> theirKeys;  // the other device's documents, whose page folders it makes
    const auto theirs = [&] {
        useHome(1);
        auto names = docNames(true);
        for (auto& d : cloudRows<VqDoc>()) theirKeys.insert(d->docPk());
        useHome(0);
        return names;
    };
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"a launch (the exchange attached, the other device's journals read, the sweep)", [&] { launch(0); }},
        {"the library changed: a page rewritten, a page and a document deleted, a document added",
         [&] {
             auto keep = std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName(
                 "VqDoc", coredata::Predicate::withFormat("name = 'KeepA'")));
             ASSERT_TRUE(keep && !keep->files().empty());
             auto img = coreimage::Image::fromMat(cv::Mat(90, 60, CV_8UC3, cv::Scalar(10, 200, 10)));
             ASSERT_TRUE(VQUserClass::ChangeImageWithFile(keep->files().front(), nullptr, img));
             ASSERT_TRUE(page(keep, 2));
             VQUserClass::DeleteFile(keep->files().back());
             auto scrap = doc("Scrap");
             ASSERT_TRUE(page(scrap, 1));
             VQUserClass::DeleteDoc(scrap);
             ASSERT_TRUE(page(doc("NewA"), 1));
             foundation::drainForTests();
         }},
        {"the return to the foreground", [&] {
             cloud::MirroredStoreJournal::importNow();
             foundation::drainForTests();
         }},
        {"the other device writes again and this one reads it",
         [&] {
             useHome(1);
             ASSERT_TRUE(page(doc("Later"), 1));
             ASSERT_TRUE(VQiCloudSync::switchiCloud(true));  // on already: a sync, which uploads the page
             foundation::drainForTests();
             launch(0);
         }},
        {"a switch-on that cannot merge every row",
         [&] {
             DataManager::resetSharedInstance();
             sql(homes[0].path() / "Documents" / "Lumadoc-iCloud.sqlite",
                 "CREATE TRIGGER refuse BEFORE INSERT ON VqFile BEGIN SELECT RAISE(ABORT, 'refused'); END;");
             launch(0);
             EXPECT_FALSE(VQiCloudSync::switchiCloud(true));
             EXPECT_FALSE(iCloudKey());
             foundation::drainForTests();
             foundation::RunLoop::main().advance(12);
             foundation::drainForTests();
             DataManager::resetSharedInstance();
             sql(homes[0].path() / "Documents" / "Lumadoc-iCloud.sqlite", "DROP TRIGGER refuse;");
             launch(0);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        road.run();
        EXPECT_FALSE(iCloudKey());
        for (const auto& name : theirs())
            EXPECT_TRUE(name == "Theirs" || name == "Later") << "the other device sees " << name;
        // Whatever is new in the container is the other device's.
        for (const auto& path : contents(container.path())) {
            if (shared.count(path) || path.find("DEVICE-B") != std::string::npos) continue;
            bool theirsToo = false;
            for (const auto& key : theirKeys) theirsToo = theirsToo || path.find(key) != std::string::npos;
            EXPECT_TRUE(theirsToo) << "written while off: " << path;
        }
        // The other device's rows are read while off, into the mirrored store only.
        const auto shown = docNames(false);
        EXPECT_TRUE(shown.count("PrivateA") && shown.count("KeepA"));
        EXPECT_FALSE(shown.count("Theirs") || shown.count("Later"));
    }

    // Turned on, every local row goes up, and the other device gets them with their pages.
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    EXPECT_EQ(docNames(true), (std::set<std::string>{"Theirs", "Later", "PrivateA", "KeepA", "NewA"}));
    expectPagesOnDisk({"Theirs", "Later", "PrivateA", "KeepA", "NewA"}, 6);
    launch(1);
    EXPECT_EQ(docNames(true), (std::set<std::string>{"Theirs", "Later", "PrivateA", "KeepA", "NewA"}));
    expectPagesOnDisk({"Theirs", "Later", "PrivateA", "KeepA", "NewA"}, 6);
    auto privateOnB = cloudRows<VqDoc>("name = 'PrivateA'");
    ASSERT_EQ(privateOnB.size(), 1u);
    ASSERT_TRUE(privateOnB[0]->doc_folder());
    EXPECT_EQ(privateOnB[0]->doc_folder()->name(), "Private");
}

// A device that shared its library, turned iCloud off, changed the library
// and turned it on again: nothing went up while off, the changes go up at
// the switch-on, and a deletion the other device made meanwhile, newer than
// this device's last change of that document, still wins.
TEST_F(ICloudOffTest, ADeviceTurnedOffAndOnAgainMergesAsBefore) {
    for (const char* name : {"Keep", "Gone", "Edited"}) ASSERT_TRUE(page(doc(name), 1));
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    foundation::RunLoop::main().advance(60);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    ASSERT_EQ(docNames(true), (std::set<std::string>{"Keep", "Gone", "Edited"}));

    useHome(0);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(false));
    foundation::drainForTests();
    const auto journals = contents(container.path() / ".mirror" / "DEVICE-A");
    const auto pagesUp = contents(container.path() / "Lumadoc");

    // Off: the library changes on this device.
    foundation::RunLoop::main().advance(60);
    auto edited = std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName("VqDoc", coredata::Predicate::withFormat("name = 'Edited'")));
    ASSERT_TRUE(edited);
    edited->setName("Edited Offline");
    edited->setModifyDate(foundation::Clock::now());
    ASSERT_TRUE(dm()->save());
    auto fresh = doc("New");
    ASSERT_TRUE(page(fresh, 1));
    const std::string freshKey = fresh->docPk();
    foundation::drainForTests();

    // Later, the other device deletes "Gone"; this one reads it while off.
    foundation::RunLoop::main().advance(60);
    useHome(1);
    auto gone = std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName("VqDoc", coredata::Predicate::withFormat("name = 'Gone'")));
    ASSERT_TRUE(gone);
    VQUserClass::DeleteDoc(gone);
    foundation::drainForTests();
    launch(0);
    EXPECT_FALSE(iCloudKey());
    EXPECT_EQ(docNames(false), (std::set<std::string>{"Keep", "Gone", "Edited Offline", "New"}));
    EXPECT_EQ(docNames(true), (std::set<std::string>{"Keep", "Edited"}));
    EXPECT_EQ(contents(container.path() / ".mirror" / "DEVICE-A"), journals) << "a journal written while off";
    for (const auto& path : contents(container.path() / "Lumadoc"))
        EXPECT_TRUE(pagesUp.count(path) || path.find(freshKey) == std::string::npos) << path;

    // On again: the merge as before.
    foundation::RunLoop::main().advance(60);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    const std::set<std::string> merged{"Keep", "Edited Offline", "New"};
    EXPECT_EQ(docNames(true), merged);
    EXPECT_TRUE(localRows<VqDoc>().empty());
    EXPECT_NE(contents(container.path() / ".mirror" / "DEVICE-A"), journals);
    launch(1);
    EXPECT_EQ(docNames(true), merged);
    expectPagesOnDisk(merged, 3);
    EXPECT_EQ(cloudRows<VqDoc>("name = 'Gone' && isDelete = '1'").size(), 1u);
}

// A save made while the container is out of reach (iCloud on) is held as
// the saves made while off are, not lost: once the container is back, the
// next reading writes it out and the other device gets the row.
TEST_F(ICloudOffTest, ASaveMadeWhileTheContainerIsOutOfReachGoesUpWhenItIsBack) {
    ASSERT_TRUE(page(doc("First"), 1));
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    dm()->context();
    const auto away = fs::path(container.path().string() + "-away");
    fs::rename(container.path(), away);
    foundation::RunLoop::main().advance(10);
    auto second = doc("Second");
    ASSERT_TRUE(second);
    foundation::drainForTests();
    fs::rename(away, container.path());
    const auto before = contents(container.path() / ".mirror" / "DEVICE-A");

    foundation::RunLoop::main().advance(6);  // the 5-second exchange
    foundation::drainForTests();
    EXPECT_GT(contents(container.path() / ".mirror" / "DEVICE-A").size(), before.size());
    useHome(1);
    dm()->context();
    foundation::drainForTests();
    EXPECT_EQ(cloudRows<VqDoc>("name = 'Second'").size(), 1u);
}
