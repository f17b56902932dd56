// Two homes sharing one container act as two devices: switching iCloud on
// uploads the pages, and the other device receives the rows through the
// journals and the page files through iCloud Drive.
#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

#include "library/model/VQFolderRename.h"
#include "library/model/VQMoveCopy.h"
#include "platform/foundation/NotificationCenter.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"
#include "tests/sync/SyncFixture.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

class ICloudExchangeTest : public SyncFixture {
protected:
    ICloudExchangeTest() {
        // What both shells do with the store's events.
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            kMirroringEventChangedNotification, [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });
    }
    // A backup of the library in use, as the backup screen writes it: the archive's bytes.
    std::optional<std::vector<std::uint8_t>> backUp() {
        auto text = VQBackupText::dataText();
        if (!text || !VQBackupArchive::backupData(*text)) return std::nullopt;
        return files::readBytes(VQUserClass::lumadocZIPPath(), 1 << 30);
    }
    foundation::ObserverToken token_;
};

TEST_F(ICloudExchangeTest, TwoDevicesShareRowsAndPagesThroughTheContainer) {
    // Device A: a document with two pages, then iCloud on.
    auto report = doc("Report");
    auto p1 = page(report, 1);
    auto p2 = page(report, 2);
    ASSERT_TRUE(p1 && p2);
    std::string reportPk = report->docPk();
    std::vector<std::string> names = {p1->name(), p1->fileOriginImageName(), p2->name(), p2->fileOriginImageName()};
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();

    auto mirrorDir = container.path() / "Lumadoc" / "Documents" / reportPk;
    for (const auto& n : names) EXPECT_TRUE(files::isRegularFile(mirrorDir / n)) << n;
    EXPECT_TRUE(VQiCloudSync::shared().lastMergeClearedLocal());
    EXPECT_TRUE(localRows<VqDoc>().empty());
    auto journals = files::listDirectory(container.path() / ".mirror" / "DEVICE-A");
    ASSERT_TRUE(journals);
    EXPECT_FALSE(journals->empty());

    // Device B, later: its own "Report" with one page, then iCloud on.
    foundation::RunLoop::main().advance(60);
    useHome(1);
    auto own = doc("Report");
    ASSERT_TRUE(page(own, 1));
    std::string ownPk = own->docPk();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();

    auto docs = cloudRows<VqDoc>("isDelete != '1'");
    std::map<std::string, std::string> nameByKey;
    for (auto& d : docs) nameByKey[d->docPk()] = d->name();
    EXPECT_EQ(nameByKey[reportPk], "Report");  // the older one keeps the name
    EXPECT_EQ(nameByKey[ownPk], "Report(1)");
    // A's pages arrived as files in B's local tree.
    auto local = fs::path(VQUserClass::DocumentPath()) / reportPk;
    for (const auto& n : names) EXPECT_TRUE(files::isRegularFile(local / n)) << n;
    EXPECT_EQ(files::readBytes(local / names[0], 1 << 30), files::readBytes(mirrorDir / names[0], 1 << 30));
    // Only one Starred folder is left.
    EXPECT_LE(cloudRows<VqFolder>("folderPk = %@", {"7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4"}).size(), 1u);

    // Back on A: B's rows and the new name come in at the next reading.
    useHome(0);
    dm()->context();  // the launch opens the mirrored store: it reads B's journals
    foundation::drainForTests();  // and the import event runs the merge and the downloads
    nameByKey.clear();
    for (auto& d : cloudRows<VqDoc>("isDelete != '1'")) nameByKey[d->docPk()] = d->name();
    EXPECT_EQ(nameByKey[ownPk], "Report(1)");
    EXPECT_TRUE(files::isRegularFile(fs::path(VQUserClass::DocumentPath()) / ownPk / cloudRows<VqFile>("fileFk = %@", {ownPk}).at(0)->name()));
}

TEST_F(ICloudExchangeTest, ImportsAreNotWrittenOutAgainAndTheLaterWriteWins) {
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    auto d = doc("Draft");
    ASSERT_TRUE(page(d, 1));
    std::string key = d->docPk();
    auto countJournals = [&](const char* device) {
        auto list = files::listDirectory(container.path() / ".mirror" / device);
        return list ? list->size() : size_t(0);
    };

    foundation::RunLoop::main().advance(10);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    auto onB = cloudRows<VqDoc>("docPk = %@", {key});
    ASSERT_EQ(onB.size(), 1u);
    size_t bJournals = countJournals("DEVICE-B");
    // Reading again brings nothing new and writes nothing.
    EXPECT_EQ(cloud::MirroredStoreJournal::importNow(), 0);
    EXPECT_EQ(countJournals("DEVICE-B"), bJournals);

    // B renames later than A: B's name stands on both.
    foundation::RunLoop::main().advance(10);
    onB[0]->setName("Final");
    onB[0]->setModifyDate(foundation::Clock::now());
    dm()->save();
    useHome(0);
    foundation::drainForTests();
    auto onA = cloudRows<VqDoc>("docPk = %@", {key});
    ASSERT_EQ(onA.size(), 1u);
    EXPECT_EQ(onA[0]->name(), "Final");
}

TEST_F(ICloudExchangeTest, AWriteMadeAfterReadingAnotherWinsEvenInTheSameSecond) {
    // B's write, then A's made after A read it, all within one second: A's
    // stands on both, whichever device the tie of the clocks would favour.
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    auto d = doc("Draft");
    ASSERT_TRUE(page(d, 1));
    const std::string key = d->docPk();
    foundation::RunLoop::main().advance(10);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    foundation::RunLoop::main().advance(10);
    for (auto [device, name] : {std::pair{1, "FromB"}, {0, "FromA"}}) {
        useHome(device);
        foundation::drainForTests();
        auto rows = cloudRows<VqDoc>("docPk = %@", {key});
        ASSERT_EQ(rows.size(), 1u);
        rows[0]->setName(name);
        rows[0]->setModifyDate(foundation::Clock::now());
        ASSERT_TRUE(dm()->save());
    }
    for (int device : {1, 0}) {
        useHome(device);
        foundation::drainForTests();
        auto rows = cloudRows<VqDoc>("docPk = %@", {key});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->name(), "FromA") << "on device " << device;
    }
    // A writes again in that same instant: its stamp stays after its own
    // earlier one (which went past the clock), so this one stands too.
    useHome(0);
    foundation::drainForTests();
    auto rows = cloudRows<VqDoc>("docPk = %@", {key});
    ASSERT_EQ(rows.size(), 1u);
    rows[0]->setName("FromAAgain");
    ASSERT_TRUE(dm()->save());
    for (int device : {1, 0}) {
        useHome(device);
        foundation::drainForTests();
        auto again = cloudRows<VqDoc>("docPk = %@", {key});
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0]->name(), "FromAAgain") << "on device " << device;
    }
}

// B renames Memo with iCloud off; A, on, renames it later; B turns iCloud on
// before A's journal has reached it. The later name stands on both,
// whichever came first: a switch-on sends B's change with the date B made
// it, not the date of the switch-on.
TEST_F(ICloudExchangeTest, ASwitchOnNeverBeatsALaterChangeThatArrivesAfterIt) {
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    auto memo = doc("Memo");
    ASSERT_TRUE(page(memo, 1));
    const std::string key = memo->docPk();
    foundation::RunLoop::main().advance(10);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(false));
    ASSERT_EQ(localRows<VqDoc>().size(), 1u);

    foundation::RunLoop::main().advance(10);
    auto offRow = localRows<VqDoc>().at(0);
    offRow->setName("Early");
    offRow->setModifyDate(foundation::Clock::now());
    ASSERT_TRUE(dm()->save());

    foundation::RunLoop::main().advance(5);
    useHome(0);
    foundation::drainForTests();
    auto onA = cloudRows<VqDoc>("docPk = %@", {key});
    ASSERT_EQ(onA.size(), 1u);
    onA[0]->setName("Late");
    onA[0]->setModifyDate(foundation::Clock::now());
    ASSERT_TRUE(dm()->save());
    // A's journals of this change are on their way: not in the folder yet.
    const auto mirrorA = container.path() / ".mirror" / "DEVICE-A";
    testsupport::TempDir onTheWay;
    auto newest = files::listDirectory(mirrorA).value_or(std::vector<std::string>{});
    std::sort(newest.begin(), newest.end());
    ASSERT_FALSE(newest.empty());
    ASSERT_TRUE(files::renameNoReplace(mirrorA / newest.back(), onTheWay.path() / newest.back()));

    foundation::RunLoop::main().advance(5);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    ASSERT_TRUE(files::renameNoReplace(onTheWay.path() / newest.back(), mirrorA / newest.back()));
    for (int round = 0; round < 2; ++round)
        for (int device : {1, 0}) {
            useHome(device);
            dm()->context();
            foundation::drainForTests();
            auto rows = cloudRows<VqDoc>("docPk = %@", {key});
            ASSERT_EQ(rows.size(), 1u) << "device " << device;
            EXPECT_EQ(rows[0]->name(), "Late") << "device " << device;
        }
}

TEST_F(ICloudExchangeTest, SwitchingOffRefillsTheLocalStoreThroughTheDump) {
    auto folderRow = folder("Bills");
    auto d = doc("Gas", folderRow);
    auto p = page(d, 1);
    ASSERT_TRUE(p);
    std::string docPk = d->docPk(), filePk = p->filePk();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    ASSERT_TRUE(localRows<VqDoc>().empty());

    // Whoever shows the switch hears of the change once the key holds its new value.
    std::vector<std::string> seen;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "VQNotiSettingHasChanged",
        [&](const foundation::Notification&) { seen.push_back(VQUserDefaults::GetDataforKey("iCloudIsOn").asString()); });
    ASSERT_TRUE(VQiCloudSync::switchiCloud(false));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "0");
    EXPECT_EQ(VQUserDefaults::GetDataforKey("iCloudIsOn").asString(), "0");
    EXPECT_EQ(VQUserDefaults::GetDataforKey("iCloudStateHadChange").asString(), "0");
    EXPECT_TRUE(files::isRegularFile(fs::path(VQUserClass::MainFilePath()) / "iCloudData.txt"));
    // The local store holds the library again, linked by key; the mirrored store keeps its rows.
    auto docs = localRows<VqDoc>();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->docPk(), docPk);
    EXPECT_EQ(docs[0]->name(), "Gas");
    ASSERT_TRUE(docs[0]->doc_folder());
    EXPECT_EQ(docs[0]->doc_folder()->name(), "Bills");
    auto pages = docs[0]->files();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->filePk(), filePk);
    EXPECT_TRUE(files::isRegularFile(pages[0]->fileImagePath()));
    EXPECT_EQ(cloudRows<VqDoc>("docPk = %@", {docPk}).size(), 1u);
}

TEST_F(ICloudExchangeTest, SwitchingOffThatCannotCopyEveryRowLeavesBothStoresAsTheyWere) {
    auto d = doc("Kept");
    ASSERT_TRUE(page(d, 1));
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    auto localBefore = localRows<VqDoc>().size();
    // A row the local store must never take (a key that would leave the tree).
    auto bad = std::dynamic_pointer_cast<VqDoc>(dm()->insertiCloudObjectByTableName("VqDoc"));
    bad->setDocPk("../../x");
    bad->setName("Bad");
    ASSERT_TRUE(dm()->iCloudSave());

    EXPECT_FALSE(VQiCloudSync::switchiCloud(false));
    EXPECT_EQ(VQUserDefaults::GetDataforKey("iCloudIsOn").asString(), "1");
    EXPECT_EQ(localRows<VqDoc>().size(), localBefore);
    EXPECT_EQ(cloudRows<VqDoc>("docPk = %@", {d->docPk()}).size(), 1u);  // the library is still shown
}

TEST_F(ICloudExchangeTest, AnUnreachableContainerChangesNothing) {
    auto d = doc("Kept");
    ASSERT_TRUE(page(d, 1));
    useHome(0, false);
    EXPECT_FALSE(VQiCloudSync::switchiCloud(true));
    EXPECT_NE(VQUserDefaults::GetDataforKey("iCloudIsOn").asString(), "1");
    // Even when called directly, the merge stops at once.
    VQUserDefaults::SaveData(foundation::Value("1"), "iCloudIsOn");
    VQiCloudSync::shared().CopyLoaclToiCloud();
    EXPECT_EQ(localRows<VqDoc>().size(), 1u);
    EXPECT_FALSE(VQiCloudSync::shared().lastMergeClearedLocal());
    EXPECT_FALSE(files::exists(fs::path("Lumadoc")));  // nothing relative to the working directory
}

// A restore is the user's change made now: what it brings back comes back
// whole on every device (rows, page files and the folder they lie in), over
// a deletion made before it on either device, also one the restoring
// device's own local store still holds; and what another device made since
// the backup stays, pages and all.
TEST_F(ICloudExchangeTest, ARestoreComesBackWholeOnEveryDeviceAndKeepsWhatOthersMade) {
    // A: Memo (two pages) in Box, iCloud on, a backup.
    auto box = folder("Box");
    auto memo = doc("Memo", box);
    ASSERT_TRUE(page(memo, 1) && page(memo, 2));
    const std::string boxPk = box->folderPk(), memoPk = memo->docPk();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    auto archive = backUp();
    ASSERT_TRUE(archive);

    // B joins, deletes Box with Memo and leaves the app: its local store keeps the deletion.
    foundation::RunLoop::main().advance(60);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    auto boxOnB = cloudRows<VqFolder>("folderPk = %@", {boxPk});
    ASSERT_EQ(boxOnB.size(), 1u);
    VQUserClass::DeleteFolder(boxOnB[0]);
    VQiCloudSync::shared().CopyiCloudToLocal();

    // A hears of it, and makes a new document.
    foundation::RunLoop::main().advance(60);
    useHome(0);
    dm()->context();
    foundation::drainForTests();
    ASSERT_TRUE(cloudRows<VqDoc>("docPk = %@ && isDelete != '1'", {memoPk}).empty());
    auto fresh = doc("Fresh");
    ASSERT_TRUE(page(fresh, 1));
    VQiCloudDrive::shared().addDocToiCloud(fresh, nullptr);  // as a capture's save hands it over
    const std::string freshPk = fresh->docPk();
    foundation::drainForTests();

    // B gets Fresh, then restores the backup, and launches again.
    foundation::RunLoop::main().advance(60);
    useHome(1);
    dm()->context();
    foundation::drainForTests();
    ASSERT_TRUE(files::atomicWrite(VQUserClass::lumadocZIPPath(), *archive));
    ASSERT_TRUE(VQBackupArchive::restoreData());
    foundation::drainForTests();
    useHome(1);
    dm()->context();
    foundation::drainForTests();

    auto whole = [&](const std::string& docPk, std::size_t pages, const std::string& folderName) {
        auto docs = cloudRows<VqDoc>("docPk = %@ && isDelete != '1'", {docPk});
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0]->folderName(), folderName);
        auto live = docs[0]->files();
        ASSERT_EQ(live.size(), pages);
        for (auto& p : live) {
            EXPECT_TRUE(files::isRegularFile(p->fileImagePath())) << p->fileImagePath();
            EXPECT_TRUE(files::isRegularFile(p->fileOriginImagePath())) << p->fileOriginImagePath();
        }
    };
    for (int device : {1, 0}) {
        SCOPED_TRACE(device ? "B, which restored" : "A");
        if (device == 0) {
            foundation::RunLoop::main().advance(60);
            useHome(0);
            dm()->context();
            foundation::drainForTests();
        }
        whole(memoPk, 2, "Box");
        whole(freshPk, 1, "");
    }
}

// A restore with iCloud off replaces the device's library alone: a document
// only this device made since the backup goes, and one another device made,
// which this device held when it turned off, comes back at the switch-on;
// what the backup restored stays restored on both.
TEST_F(ICloudExchangeTest, ARestoreWithICloudOffTakesOnlyWhatThisDeviceAloneHeld) {
    // A: Memo, on. B joins, gets Memo and backs up.
    auto memo = doc("Memo");
    ASSERT_TRUE(page(memo, 1));
    const std::string memoPk = memo->docPk();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    foundation::RunLoop::main().advance(60);
    useHome(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    auto archive = backUp();
    ASSERT_TRUE(archive);

    // A makes Early; B gets it, renames Memo, turns off and makes Own.
    foundation::RunLoop::main().advance(60);
    useHome(0);
    dm()->context();
    auto early = doc("Early");
    ASSERT_TRUE(page(early, 1));
    VQiCloudDrive::shared().addDocToiCloud(early, nullptr);
    const std::string earlyPk = early->docPk();
    foundation::drainForTests();
    foundation::RunLoop::main().advance(60);
    useHome(1);
    dm()->context();
    foundation::drainForTests();
    ASSERT_EQ(cloudRows<VqDoc>("docPk = %@ && isDelete != '1'", {earlyPk}).size(), 1u);
    auto memoOnB = cloudRows<VqDoc>("docPk = %@", {memoPk});
    ASSERT_EQ(memoOnB.size(), 1u);
    memoOnB[0]->setName("Memo B");
    memoOnB[0]->setModifyDate(foundation::Clock::now());
    dm()->save();
    foundation::drainForTests();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(false));
    foundation::drainForTests();
    auto own = doc("Own");
    ASSERT_TRUE(page(own, 1));
    const std::string ownPk = own->docPk();

    // B restores the backup with iCloud off, later turns on.
    foundation::RunLoop::main().advance(60);
    ASSERT_TRUE(files::atomicWrite(VQUserClass::lumadocZIPPath(), *archive));
    ASSERT_TRUE(VQBackupArchive::restoreData());
    foundation::drainForTests();
    std::set<std::string> held;
    for (auto& d : localRows<VqDoc>()) held.insert(d->docPk());
    EXPECT_FALSE(held.contains(ownPk));
    EXPECT_FALSE(held.contains(earlyPk));
    EXPECT_TRUE(held.contains(memoPk));
    foundation::RunLoop::main().advance(60);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();

    for (int device : {1, 0}) {
        SCOPED_TRACE(device ? "B, which restored" : "A");
        useHome(device);
        dm()->context();
        foundation::drainForTests();
        auto live = [&](const std::string& key) { return cloudRows<VqDoc>("docPk = %@ && isDelete != '1'", {key}); };
        ASSERT_EQ(live(memoPk).size(), 1u);
        EXPECT_EQ(live(memoPk)[0]->name(), "Memo");  // restored, dated now
        EXPECT_TRUE(live(ownPk).empty());              // only B held it
        auto earlyRows = live(earlyPk);                 // A's, back whole
        ASSERT_EQ(earlyRows.size(), 1u);
        ASSERT_EQ(earlyRows[0]->files().size(), 1u);
        EXPECT_TRUE(files::isRegularFile(earlyRows[0]->files()[0]->fileImagePath()));
    }
}

namespace {
// The files of a device's journals in the iCloud folder.
std::set<std::string> journalsOf(const fs::path& container, const char* device) {
    auto names = files::listDirectory(container / ".mirror" / device);
    return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}
}  // namespace

class ICloudFolderTest : public ICloudExchangeTest {
protected:
    void launch(int device) {
        foundation::RunLoop::main().advance(10);
        useHome(device);
        dm()->context();  // the launch reads the other device's journals: the import and its pass
        foundation::drainForTests();
    }
    // Both devices launch twice, in turn.
    void launchBothTwice() {
        for (int round = 0; round < 2; ++round)
            for (int device : {0, 1}) launch(device);
    }
    // The iCloud folder against the live rows of the device in use: the
    // files no live row names, and the copies of live pages it lacks.
    struct Held {
        std::set<std::string> stray, missing;
    };
    Held iCloudFolderAgainstRows() {
        auto& drive = dynamic_cast<VQiCloudContainerDrive&>(VQiCloudDrive::shared());
        const fs::path root = container.path() / "Lumadoc";
        std::set<std::string> named, held;
        for (auto& [local, copy] : drive.pageFilePairs(cloudRows<VqFile>("isDelete != '1'")))
            named.insert(fs::path(copy).lexically_normal().lexically_relative(root).string());
        for (const char* tree : {"Documents", "Folders"}) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(root / tree, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file()) held.insert(it->path().lexically_normal().lexically_relative(root).string());
        }
        Held out;
        std::set_difference(held.begin(), held.end(), named.begin(), named.end(), std::inserter(out.stray, out.stray.end()));
        std::set_difference(named.begin(), named.end(), held.begin(), held.end(),
                            std::inserter(out.missing, out.missing.end()));
        return out;
    }
    // Runs `change` on `device`; the journals it writes reach the iCloud
    // folder only after the other device, not told yet, has launched and run
    // a pass.
    void withOtherNotTold(int device, const std::function<void()>& change) {
        const char* name = device == 0 ? "DEVICE-A" : "DEVICE-B";
        const auto before = journalsOf(container.path(), name);
        launch(device);
        change();
        foundation::drainForTests();
        const fs::path dir = container.path() / ".mirror" / name, aside = container.path() / "aside";
        ASSERT_TRUE(files::createDirectories(aside));
        std::vector<std::string> late;
        for (const auto& j : journalsOf(container.path(), name))
            if (!before.contains(j) && files::renameNoReplace(dir / j, aside / j)) late.push_back(j);
        launch(1 - device);
        cloud::MirroredStoreJournal::syncNow();  // a pass (another change came in): it puts back the copies its rows name
        foundation::drainForTests();
        for (const auto& j : late) ASSERT_TRUE(files::renameNoReplace(aside / j, dir / j));
    }
};

// Once both devices have launched twice after a change, the iCloud folder
// holds the files of the live pages and nothing else, however the change
// was made: on while the other device was not told yet (its pass puts the
// old copies back), off (the copies wait for the switch-on), or by a restore.
TEST_F(ICloudFolderTest, AfterEveryChangeTheICloudFolderHoldsOnlyWhatLiveRowsName) {
    // A: Box holds Memo, Shelf holds Note, Loose lies at the top; a backup; B joins.
    auto box = folder("Box");
    auto memo = doc("Memo", box);
    auto shelf = folder("Shelf");
    auto note = doc("Note", shelf);
    auto loose = doc("Loose");
    ASSERT_TRUE(page(memo, 1) && page(memo, 2) && page(note, 1) && page(loose, 1) && page(loose, 2));
    const std::string memoPk = memo->docPk(), notePk = note->docPk(), loosePk = loose->docPk(),
                      boxPk = box->folderPk(), shelfPk = shelf->folderPk();
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    const auto archive = backUp();
    ASSERT_TRUE(archive);
    launch(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();

    auto docRow = [&](const std::string& key) { return cloudRows<VqDoc>("docPk = %@", {key}).at(0); };
    auto folderRow = [&](const std::string& key) { return cloudRows<VqFolder>("folderPk = %@", {key}).at(0); };
    auto offOn = [&](const std::function<void()>& change) {
        ASSERT_TRUE(VQiCloudSync::switchiCloud(false));
        foundation::drainForTests();
        foundation::RunLoop::main().advance(10);
        change();
        foundation::RunLoop::main().advance(10);
        ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
        foundation::drainForTests();
    };
    auto localDoc = [&](const std::string& key) {
        for (auto& d : localRows<VqDoc>())
            if (d->docPk() == key) return d;
        return std::shared_ptr<VqDoc>();
    };
    auto localFolder = [&](const std::string& key) {
        for (auto& f : localRows<VqFolder>())
            if (f->folderPk() == key) return f;
        return std::shared_ptr<VqFolder>();
    };
    struct Road {
        const char* what;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"a document moved into a folder, the other device not told",
         [&] { withOtherNotTold(0, [&] { VQMoveCopy::MoveDocs({docRow(loosePk)}, folderRow(shelfPk)); }); }},
        {"a folder renamed, the other device not told",
         [&] { withOtherNotTold(1, [&] { ASSERT_EQ(VQFolderRename::ReNameFolder(folderRow(shelfPk), "Rack"), "Rack"); }); }},
        {"pages and a document deleted while iCloud was off",
         [&] {
             launch(1);
             offOn([&] {
                 auto memoHere = localDoc(memoPk);
                 ASSERT_TRUE(memoHere);
                 VQUserClass::DeleteFile(memoHere->files().at(0));
                 VQUserClass::DeleteDoc(localDoc(notePk));
             });
         }},
        {"a document moved and a folder renamed while iCloud was off",
         [&] {
             launch(0);
             offOn([&] {
                 VQMoveCopy::MoveDocs({localDoc(loosePk)}, nullptr);
                 ASSERT_EQ(VQFolderRename::ReNameFolder(localFolder(boxPk), "Crate"), "Crate");
             });
         }},
        {"a restore that renames a folder back",
         [&] {
             launch(0);
             ASSERT_TRUE(files::atomicWrite(VQUserClass::lumadocZIPPath(), *archive));
             ASSERT_TRUE(VQBackupArchive::restoreData());
             foundation::drainForTests();
             ASSERT_EQ(folderRow(boxPk)->name(), "Box");
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        road.run();
        if (HasFatalFailure()) return;
        launchBothTwice();
        for (int device : {0, 1}) {
            SCOPED_TRACE(device ? "B" : "A");
            launch(device);
            const auto held = iCloudFolderAgainstRows();
            EXPECT_TRUE(held.stray.empty()) << "no row names " << *held.stray.begin();
            EXPECT_TRUE(held.missing.empty()) << "missing " << *held.missing.begin();
        }
    }
}

// A folder deleted on another device leaves its name free here as soon as
// the deletion comes in, not at the next launch: its local directory goes
// with the page files the deletion takes, so a new folder of that name is
// not numbered, here or on the other device. A file there that nobody
// recorded stays, and keeps the directory (the launch sweep sets it aside).
TEST_F(ICloudFolderTest, AFolderDeletedElsewhereLeavesItsNameFreeAtOnce) {
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    folder("Top");
    launch(1);
    ASSERT_TRUE(VQiCloudSync::switchiCloud(true));
    foundation::drainForTests();
    struct Case {
        const char* what;
        int pages;
        bool nested;    // a subfolder of Top
        bool unrecorded;  // its directory holds a file nobody recorded
    };
    const Case cases[] = {
        {"a folder with a document of two pages", 2, false, false},
        {"an empty folder", 0, false, false},
        {"a subfolder with a document", 1, true, false},
        {"a folder holding a file nobody recorded", 1, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Sub" + std::to_string(++n);
        auto top = [&] { return c.nested ? cloudRows<VqFolder>("name = 'Top'").at(0) : nullptr; };
        launch(0);
        auto sub = folder(name, top());
        if (c.pages) {
            auto d = doc("Inside", sub);
            for (int i = 1; i <= c.pages; ++i) ASSERT_TRUE(page(d, i));
            VQiCloudDrive::shared().addDocToiCloud(d, nullptr);
        }
        const std::string key = sub->folderPk(), dir = sub->folderPath();
        if (c.unrecorded) {
            ASSERT_TRUE(files::atomicWrite(fs::path(dir) / "mine.txt", std::string_view("mine")));
        }
        foundation::drainForTests();

        launch(1);
        VQUserClass::DeleteFolder(cloudRows<VqFolder>("folderPk = %@", {key}).at(0));
        foundation::drainForTests();

        // A reads the deletion (no launch sweep runs here).
        launch(0);
        if (c.unrecorded) {
            EXPECT_EQ(files::listDirectory(dir), std::vector<std::string>{"mine.txt"});
            continue;
        }
        EXPECT_FALSE(files::exists(dir));
        auto again = VQMoveCopy::NewFolder(top(), name);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->name(), name);
        const std::string againKey = again->folderPk();
        launch(1);
        EXPECT_EQ(cloudRows<VqFolder>("folderPk = %@", {againKey}).at(0)->name(), name);
    }
}
