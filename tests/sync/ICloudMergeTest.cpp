// The merge's rules on a mirrored store prepared row by row.
#include <set>

#include "store/LaunchSweep.h"
#include "sync/SupersededFiles.h"
#include "tests/sync/SyncFixture.h"

using foundation::Date;
using foundation::Value;

namespace {
constexpr const char* kStarred = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";
}

class ICloudMergeTest : public SyncFixture {
protected:
    ICloudMergeTest() { VQUserDefaults::SaveData(Value("1"), "iCloudIsOn"); }

    // A row straight into the mirrored store.
    std::shared_ptr<VqFolder> cloudFolder(const std::string& key, const std::string& name, double modified,
                                          const std::string& parentKey = "", const std::string& isDelete = "",
                                          const std::string& marker = "") {
        auto f = std::dynamic_pointer_cast<VqFolder>(dm()->insertiCloudObjectByTableName("VqFolder"));
        f->setFolderPk(key);
        f->setName(name);
        f->setFolderFk(parentKey);
        f->setModifyDate(Date{modified});
        f->setCreateDate(Date{modified});
        f->setIsDelete(isDelete);
        f->setFolderOther2(marker);
        if (!parentKey.empty())
            f->setFather_folder(std::dynamic_pointer_cast<VqFolder>(dm()->iCloudObjectFromTableName(
                "VqFolder", coredata::Predicate::withFormat("folderPk = %@ && isDelete != '1'", {parentKey}))));
        dm()->iCloudSave();
        return f;
    }
    std::shared_ptr<VqDoc> cloudDoc(const std::string& key, const std::string& name, double created,
                                    const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = std::dynamic_pointer_cast<VqDoc>(dm()->insertiCloudObjectByTableName("VqDoc"));
        d->setDocPk(key);
        d->setName(name);
        d->setDocFk(in ? in->folderPk() : "");
        d->setDoc_folder(in);
        d->setCreateDate(Date{created});
        d->setModifyDate(Date{created});
        d->setIsSave(true);
        dm()->iCloudSave();
        return d;
    }
    std::shared_ptr<VqFile> cloudPage(const std::string& key, const std::shared_ptr<VqDoc>& d, double modified) {
        auto f = std::dynamic_pointer_cast<VqFile>(dm()->insertiCloudObjectByTableName("VqFile"));
        f->setFilePk(key);
        f->setFileFk(d->docPk());
        f->setFile_doc(d);
        f->setName("p" + key + ".jpg");
        f->setModifyDate(Date{modified});
        f->setIsSave(true);
        dm()->iCloudSave();
        return f;
    }
};

TEST_F(ICloudMergeTest, FoldersOfOneKey) {
    // Both live: the newest survives, the others become marked tombstones and their children move.
    auto older = cloudFolder("K1", "Work", 100);
    auto newer = cloudFolder("K1", "Work", 200);
    auto child = cloudDoc("D1", "Plan", 50, older);
    // With a user's deletion among them every row of the key is deleted.
    cloudFolder("K2", "Old", 100);
    cloudFolder("K2", "Old", 300, "", "1");
    VQiCloudSync::shared().uniqueFolder();

    EXPECT_NE(newer->isDelete(), "1");
    EXPECT_EQ(older->isDelete(), "1");
    EXPECT_EQ(older->folderOther2(), "1");
    EXPECT_EQ(older->modifyDate()->secondsSince1970, 0);
    EXPECT_EQ(child->doc_folder(), newer);
    EXPECT_EQ(child->docFk(), "K1");
    for (auto& f : cloudRows<VqFolder>("folderPk = 'K2'")) EXPECT_EQ(f->isDelete(), "1");
}

TEST_F(ICloudMergeTest, FoldersOfOneName) {
    // Top level: the less recently modified takes "D_" + the other's key.
    auto a = cloudFolder("A", "Bills", 100);
    auto b = cloudFolder("B", "Bills", 200);
    auto inA = cloudDoc("DA", "Gas", 10, a);
    // Below a folder: a deleted row never survives over a live one of the name.
    auto parent = cloudFolder("P", "Home", 300);
    auto live = cloudFolder("S1", "Rooms", 100, "P");
    auto gone = cloudFolder("S2", "Rooms", 400, "P", "1");
    auto kept = cloudDoc("DK", "Kitchen", 10, live);
    VQiCloudSync::shared().uniqueFolder();

    EXPECT_EQ(a->folderPk(), "D_B");
    EXPECT_EQ(a->isDelete(), "1");
    EXPECT_EQ(a->folderOther2(), "1");
    EXPECT_EQ(inA->doc_folder(), b);
    EXPECT_NE(live->isDelete(), "1");
    EXPECT_EQ(kept->doc_folder(), live);
    EXPECT_EQ(gone->folderPk(), "D_S1");
    EXPECT_EQ(gone->folderFk(), "");
    EXPECT_EQ(gone->folderOther2(), "");
}

TEST_F(ICloudMergeTest, DocumentNamesAndPageKeys) {
    auto first = cloudDoc("D1", "Scan", 100);
    auto second = cloudDoc("D2", "Scan", 200);
    auto third = cloudDoc("D3", "Scan", 300);
    cloudPage("F1", first, 100);
    auto newest = cloudPage("F1", first, 500);
    // Merged with an empty local store: the rules still run.
    VQiCloudSync::shared().CopyLoaclToiCloud();

    EXPECT_EQ(first->name(), "Scan");
    std::set<std::string> numbered{second->name(), third->name()};
    EXPECT_EQ(numbered, (std::set<std::string>{"Scan(1)", "Scan(2)"}));
    auto pages = cloudRows<VqFile>("filePk = 'F1'");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], newest);
}

TEST_F(ICloudMergeTest, PagesOfACaptureInProgressHaveNoKeyYetAndAreNoDuplicates) {
    // A capture saves its pages before they get their keys; another device's
    // capture arrives the same way. A merge meanwhile keeps every one.
    auto capture = cloudDoc("C1", "Doc", 100);
    capture->setIsSave(false);
    std::vector<std::shared_ptr<VqFile>> pages;
    for (int i = 0; i < 3; ++i) {
        auto f = std::dynamic_pointer_cast<VqFile>(dm()->insertiCloudObjectByTableName("VqFile"));
        f->setName("capture" + std::to_string(i) + ".jpg");
        f->setModifyDate(Date{100.0 + i});
        pages.push_back(f);
    }
    ASSERT_TRUE(dm()->iCloudSave());
    VQiCloudSync::shared().CopyLoaclToiCloud();

    // The capture hands its pages to the document, as it does after the crop screen.
    for (auto& f : pages) {
        EXPECT_FALSE(f->isDeleted());
        f->setFilePk(VQUserClass::getUniqueUUID());
        f->setFileFk(capture->docPk());
        f->setFile_doc(capture);
    }
    EXPECT_FALSE(log.contains("Illegal attempt"));
    ASSERT_TRUE(dm()->iCloudSave());
    EXPECT_EQ(cloudRows<VqFile>("fileFk = 'C1'").size(), 3u);
}

TEST_F(ICloudMergeTest, LocalRowsMeetTheirTwinsByDate) {
    // Equal dates: the mirrored row keeps its values; an older mirrored row takes the local ones.
    dm()->context();  // the mirrored store exists before the local rows (no seeding from them)
    auto same = std::dynamic_pointer_cast<VqFolder>(dm()->insertLocalObjectByTableName("VqFolder"));
    same->setFolderPk("E");
    same->setFolderFk("");
    same->setName("Local name");
    same->setModifyDate(Date{100});
    auto newerLocal = std::dynamic_pointer_cast<VqFolder>(dm()->insertLocalObjectByTableName("VqFolder"));
    newerLocal->setFolderPk("N");
    newerLocal->setFolderFk("");
    newerLocal->setName("Renamed here");
    newerLocal->setModifyDate(Date{300});
    dm()->localSave();
    auto twinSame = cloudFolder("E", "Cloud name", 100);
    auto twinOld = cloudFolder("N", "Before", 200);
    VQiCloudSync::shared().CopyLoaclToiCloud();

    EXPECT_EQ(twinSame->name(), "Cloud name");
    EXPECT_EQ(twinOld->name(), "Renamed here");
    // No page row in the mirrored store: the local store keeps its rows.
    EXPECT_FALSE(VQiCloudSync::shared().lastMergeClearedLocal());
    EXPECT_EQ(localRows<VqFolder>().size() >= 2, true);
}

// A deletion on one side meets a change on the other: never a live folder
// without the documents it held or a live document without its pages. Each
// case is a folder F holding a document D of one page P, with its own keys;
// "here" is the local store, "there" the mirrored one; dates in seconds.
TEST_F(ICloudMergeTest, DeletionsMeetChangesMadeHere) {
    struct Side {
        double folder, doc, page;  // modifyDate of each row
        bool deleted;              // all three are tombstones (one deletion)
        bool page_row = true;      // the page row exists on this side
    };
    // A change after the deletion brings back what it changed, with its
    // parent: a document whole, a folder without the documents it held,
    // dated as that change (so a later change on a third device still wins).
    struct Case {
        const char* what;
        Side here, there;
        bool folderAlive, docAlive;  // the page goes with its document
        double backAt = 0;           // the date of every row that comes back from here
    };
    const std::vector<Case> cases = {
        {"deleted there, folder renamed here later", {300, 100, 100, false}, {200, 200, 200, true}, true, false, 300},
        {"deleted there, document renamed here later", {100, 300, 100, false}, {200, 200, 200, true}, true, true, 300},
        {"deleted there, page turned here later", {100, 100, 300, false}, {200, 200, 200, true}, true, true, 300},
        {"deleted there, the folder after the change here", {100, 300, 100, false}, {400, 200, 200, true}, false, false},
        {"deleted there, nothing changed here since", {100, 100, 100, false}, {200, 200, 200, true}, false, false},
        {"deleted there, renamed here with no page here", {100, 300, 100, false, false}, {200, 200, 200, true}, false, false},
        {"deleted here, folder renamed there later", {300, 300, 300, true}, {400, 100, 100, false}, true, false},
        {"deleted here, document renamed there later", {100, 300, 300, true}, {100, 400, 100, false}, true, true},
        {"deleted here, page turned there later", {300, 300, 300, true}, {100, 100, 400, false}, true, true},
        {"deleted here after a change there", {300, 300, 300, true}, {200, 200, 200, false}, false, false},
    };
    dm()->context();  // the mirrored store exists before the local rows (no seeding from them)
    int n = 0;
    struct Keys {
        std::string f, d, p;
    };
    std::vector<Keys> keys;
    auto rows = [&](const Side& side, const Keys& k, bool local) {
        auto insert = [&](const char* table) {
            return local ? dm()->insertLocalObjectByTableName(table) : dm()->insertiCloudObjectByTableName(table);
        };
        auto f = std::dynamic_pointer_cast<VqFolder>(insert("VqFolder"));
        f->setFolderPk(k.f);
        f->setFolderFk("");
        f->setName(k.f);
        f->setIsSave(true);
        f->setIsDelete(side.deleted ? "1" : "0");
        f->setModifyDate(Date{side.folder});
        auto d = std::dynamic_pointer_cast<VqDoc>(insert("VqDoc"));
        d->setDocPk(k.d);
        d->setName(k.d);
        d->setIsSave(true);
        d->setIsDelete(side.deleted ? "1" : "0");
        d->setDocFk(side.deleted ? "" : k.f);
        if (!side.deleted) d->setDoc_folder(f);
        d->setModifyDate(Date{side.doc});
        if (side.page_row) {
            auto p = std::dynamic_pointer_cast<VqFile>(insert("VqFile"));
            p->setFilePk(k.p);
            p->setName(k.p + ".jpg");
            p->setIsSave(true);
            p->setIsDelete(side.deleted ? "1" : "0");
            p->setFileFk(side.deleted ? "" : k.d);
            if (!side.deleted) p->setFile_doc(d);
            p->setModifyDate(Date{side.page});
        }
    };
    for (const auto& c : cases) {
        ++n;
        keys.push_back({"F" + std::to_string(n), "D" + std::to_string(n), "P" + std::to_string(n)});
        rows(c.here, keys.back(), true);
        rows(c.there, keys.back(), false);
    }
    dm()->localSave();
    dm()->iCloudSave();
    VQiCloudSync::shared().CopyLoaclToiCloud();

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto& k = keys[i];
        auto f = cloudRows<VqFolder>("folderPk = %@", {k.f});
        auto d = cloudRows<VqDoc>("docPk = %@", {k.d});
        auto p = cloudRows<VqFile>("filePk = %@", {k.p});
        ASSERT_EQ(f.size(), 1u);
        ASSERT_EQ(d.size(), 1u);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(f[0]->isDelete(), cases[i].folderAlive ? "0" : "1");
        EXPECT_EQ(d[0]->isDelete(), cases[i].docAlive ? "0" : "1");
        EXPECT_EQ(p[0]->isDelete(), cases[i].docAlive ? "0" : "1");
        if (cases[i].docAlive) {
            EXPECT_EQ(d[0]->doc_folder(), f[0]);
            EXPECT_EQ(p[0]->file_doc(), d[0]);
        }
        if (cases[i].backAt > 0) {
            EXPECT_EQ(f[0]->modifyDate(), Date{cases[i].backAt});
            if (cases[i].docAlive) {
                EXPECT_EQ(d[0]->modifyDate(), Date{cases[i].backAt});
                EXPECT_EQ(p[0]->modifyDate(), Date{cases[i].backAt});
            }
        }
    }
}

// The switch-off copy keeps dates to the microsecond ("%f"): a row read back
// from it is as new as its twin, not newer by the copy's rounding.
TEST_F(ICloudMergeTest, DatesMeetToTheMicrosecond) {
    dm()->context();
    auto local = std::dynamic_pointer_cast<VqFolder>(dm()->insertLocalObjectByTableName("VqFolder"));
    local->setFolderPk("M");
    local->setFolderFk("");
    local->setName("Copied back");
    local->setModifyDate(Date{1797521300.178981});  // as the copy writes the date below
    dm()->localSave();
    auto twin = cloudFolder("M", "Renamed there", 1797521300.1789807);
    VQiCloudSync::shared().CopyLoaclToiCloud();
    EXPECT_EQ(twin->name(), "Renamed there");
}

TEST_F(ICloudMergeTest, TheSecondStarredFolderGoes) {
    auto one = cloudFolder(kStarred, "Starred", 100);
    auto two = cloudFolder(kStarred, "Starred", 200);
    auto starredDoc = cloudDoc("D", "Fav", 10, two);
    VQiCloudSync::shared().SyncData();
    auto left = cloudRows<VqFolder>("folderPk = %@", {kStarred});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(starredDoc->docFk(), kStarred);  // the key stays; only the relation went with the row
}

// A deleted folder keeps its place in the tree and holds no name: the pass
// after an import makes no directory for it, nor for a folder an earlier
// version deleted (made top-level, its name kept), and their names are free
// for new folders.
TEST_F(ICloudMergeTest, ADeletedFolderGetsNoDirectoryAndLeavesItsNameFree) {
    cloudFolder("T", "Top", 100);
    auto old = cloudFolder("O", "Old", 100, "T");
    cloudPage("1", cloudDoc("D", "Inside", 100, old), 100);
    cloudFolder("L", "Legacy", 100, "", "1");
    // The iCloud folder holds Inside's page copy, and Top a document of its own.
    const std::filesystem::path mirror = *VQiCloudDrive::shared().GetiCloudFolder();
    for (auto page : {"Top/sub_Folder/Old/D/p1.jpg", "Top/K/1.jpg"}) {
        std::filesystem::create_directories((mirror / page).parent_path());
        ASSERT_TRUE(foundation::files::atomicWrite(mirror / page, "page"));
    }
    VQUserClass::DeleteFolder(old);
    EXPECT_EQ(old->folderFk(), "T");
    EXPECT_EQ(old->name(), "");
    VQiCloudSync::shared().SyncData();
    foundation::drainForTests();

    // Neither the library nor the iCloud folder keeps a directory for it.
    for (const auto& folders : {std::filesystem::path(VQUserClass::FolderPath()), mirror}) {
        for (auto none : {"Old", "Legacy", "_", "Top/sub_Folder/Old", "Top/sub_Folder/_"})
            EXPECT_FALSE(foundation::files::exists(folders / none)) << folders / none;
    }
    EXPECT_FALSE(foundation::files::exists(mirror / "Top/sub_Folder"));  // left empty: it goes too
    EXPECT_TRUE(foundation::files::isDirectory(VQUserClass::FolderPath() + "/Top"));
    EXPECT_TRUE(foundation::files::exists(mirror / "Top/K/1.jpg"));
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk("", "Legacy"), "Legacy");
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk("T", "Old"), "Old");
    EXPECT_NE(VQUserClass::searchFolder("", "Legacy")->folderPk(), "L");
}

// A deletion takes from the iCloud folder the files of the pages this device
// knows, and the directories it leaves empty. A page another device added
// meanwhile, whose row has not reached this one, keeps its files and the
// directories they lie in. Made while iCloud is off, the deletion writes
// nothing there: the copies it leaves go once iCloud is on again.
TEST_F(ICloudMergeTest, ADeletionTakesOnlyTheFilesOfThePagesItKnows) {
    struct Case {
        const char* what;
        bool folderDeleted;  // the document lies in a folder, which is deleted
        bool addedElsewhere;
        bool whileOff = false;
    };
    const Case cases[] = {
        {"a document", false, false},
        {"a document beside a page added elsewhere", false, true},
        {"a folder", true, false},
        {"a folder beside a page added elsewhere", true, true},
        {"a document while iCloud is off", false, false, true},
        {"a folder beside a page added elsewhere, while iCloud is off", true, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(++n);
        auto f = c.folderDeleted ? folder("F" + tag) : nullptr;
        auto d = doc("D" + tag, f);
        auto p = page(d, 1);
        ASSERT_TRUE(p);
        VQiCloudDrive::shared().addDocToiCloud(d, nullptr);
        foundation::drainForTests();
        auto& drive = VQiCloudDrive::shared();
        const auto dir = (f ? std::filesystem::path(*drive.GetiCloudFolder()) / f->name()
                            : std::filesystem::path(*drive.GetiCloudDocument())) / d->docPk();
        const auto image = dir / std::filesystem::path(p->fileImagePath()).filename();
        const auto elsewhere = dir / "202401010000001009.jpg";
        ASSERT_TRUE(foundation::files::exists(image));
        if (c.addedElsewhere) {
            ASSERT_TRUE(foundation::files::atomicWrite(elsewhere, "page"));
        }

        if (c.whileOff) VQUserDefaults::SaveData(Value("0"), "iCloudIsOn");
        if (c.folderDeleted) VQUserClass::DeleteFolder(f);
        else VQUserClass::DeleteDoc(d);
        foundation::drainForTests();
        if (c.whileOff) {
            EXPECT_TRUE(foundation::files::exists(image));  // nothing is written into the iCloud folder while off
            VQUserDefaults::SaveData(Value("1"), "iCloudIsOn");
            supersededfiles::takeCopiesGoing();  // as the pass after the switch-on does
        }
        EXPECT_FALSE(foundation::files::exists(image));
        EXPECT_EQ(foundation::files::exists(elsewhere), c.addedElsewhere);
        EXPECT_EQ(foundation::files::isDirectory(dir), c.addedElsewhere);
        if (c.folderDeleted) {
            EXPECT_EQ(foundation::files::isDirectory(dir.parent_path()), c.addedElsewhere);
        }
    }
}

// The launch sweep and the iCloud folder, shared by devices whose rows may
// be behind its files: a copy there goes only with the local file it copies,
// removed by the same sweep; and the files of a live page whose document is
// a tombstone (an import whose merge has not run yet) stay.
TEST_F(ICloudMergeTest, TheLaunchSweepTakesFromTheICloudFolderOnlyWhatItTakesHere) {
    struct Case {
        const char* what;
        bool pageDeleted, docDeleted, localLeft;
        bool localStays, copyStays;
        bool pageChangedAfter = false;  // the page changed after its document's deletion
    };
    const Case cases[] = {
        {"a deleted page whose local file is still here", true, true, true, false, false},
        {"a deleted page whose local file went earlier, its copy written since", true, true, false, false, true},
        {"a live page changed after its document's deletion", false, true, true, true, true, true},
        {"a live page left by its document's deletion", false, true, true, false, false},
    };
    struct Made {
        std::filesystem::path local, copy;
    };
    std::vector<Made> made;
    ASSERT_TRUE(page(doc("Kept"), 1));  // a library with a live document
    int n = 0;
    for (const auto& c : cases) {
        auto d = doc("S" + std::to_string(++n));
        auto p = page(d, 1);
        ASSERT_TRUE(p);
        VQiCloudDrive::shared().addDocToiCloud(d, nullptr);
        foundation::drainForTests();
        const std::filesystem::path local = p->fileImagePath();
        const auto copy = std::filesystem::path(*VQiCloudDrive::shared().GetiCloudDocument()) / d->docPk() / local.filename();
        ASSERT_TRUE(foundation::files::exists(copy));
        if (c.pageDeleted) {
            p->setIsDelete("1");
            p->setFileFk("");
            p->setFile_doc(nullptr);
        }
        if (c.docDeleted) d->setIsDelete("1");
        if (c.pageChangedAfter) d->setModifyDate(foundation::Date{p->modifyDate()->secondsSince1970 - 10});
        ASSERT_TRUE(dm()->save());
        if (!c.localLeft) std::filesystem::remove(local);
        made.push_back({local, copy});
    }
    foundation::drainForTests();
    DataManager::resetSharedInstance();  // the next launch
    dm()->context();
    EXPECT_EQ(launchSweep().outcome, SweepReport::Outcome::Swept);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (cases[i].localLeft) {
            EXPECT_EQ(foundation::files::exists(made[i].local), cases[i].localStays);
        }
        EXPECT_EQ(foundation::files::exists(made[i].copy), cases[i].copyStays);
    }
}

// A folder deleted here, met by a later change inside it made on another
// device before the deletion reached it: the folder comes back with its
// name, though its tombstone holds none.
TEST_F(ICloudMergeTest, AFolderBroughtBackByALaterChangeInsideHasItsName) {
    auto top = cloudFolder("T", "Top", 100);
    auto shelf = cloudFolder("S", "Shelf", 100, "T");
    auto inside = cloudDoc("D", "Inside", 100, shelf);
    cloudPage("P", inside, 100);
    VQUserClass::DeleteFolder(shelf);
    ASSERT_EQ(shelf->name(), "");
    // The other device's rename of the document, newer than the deletion.
    inside->setIsDelete("");
    inside->setDocFk("S");
    inside->setDoc_folder(shelf);
    inside->setName("Renamed");
    inside->setModifyDate(Date{foundation::Value(foundation::Clock::now()).asDouble() + 60});
    dm()->iCloudSave();
    VQiCloudSync::shared().SyncData();
    foundation::drainForTests();

    auto rows = dm()->iCloudDataArrayFromTableName("VqFolder", coredata::Predicate::withFormat("folderPk = 'S'"));
    ASSERT_TRUE(rows && rows->size() == 1u);
    auto back = std::dynamic_pointer_cast<VqFolder>(rows->front());
    EXPECT_NE(back->isDelete(), "1");
    EXPECT_EQ(back->name(), "Shelf");
    EXPECT_EQ(back->folderFk(), "T");
    EXPECT_EQ(back->folderOther1(), "");
    EXPECT_NE(inside->isDelete(), "1");
    EXPECT_EQ(inside->docFk(), "S");
}

// After an import the pass runs a step per turn of the main loop (the window
// draws between them), ends as the pass run at once does, fetches the page
// files once it is done, and an import that comes in meanwhile gets a pass
// of its own after it.
TEST_F(ICloudMergeTest, ThePassAfterAnImportRunsInTurnsAndEndsAsTheOneAtOnce) {
    struct CountingSync : VQiCloudSync {
        int downloads = 0;
        void downloadFils() override {
            ++downloads;
            VQiCloudSync::downloadFils();
        }
    };
    auto sync = std::make_shared<CountingSync>();
    VQiCloudSync::install(sync);
    auto older = cloudFolder("K1", "Work", 100);
    auto newer = cloudFolder("K1", "Work", 200);
    auto child = cloudDoc("D1", "Plan", 50, older);
    auto parent = cloudFolder("P", "Home", 300);
    auto live = cloudFolder("S1", "Rooms", 100, "P");
    auto gone = cloudFolder("S2", "Rooms", 400, "P", "1");
    auto first = cloudDoc("D2", "Scan", 100);
    auto second = cloudDoc("D3", "Scan", 200);
    cloudPage("F1", first, 100);
    auto newest = cloudPage("F1", first, 500);

    const foundation::Notification imported{
        kMirroringEventChangedNotification,
        Value(foundation::Dictionary{{"event", Value(foundation::Dictionary{{"type", Value(1)}, {"succeeded", Value(true)}})}})};
    auto& loop = foundation::RunLoop::main();
    VQiCloudSync::handleMirroringEvent(imported);
    int turns = 0;
    for (; loop.hasPendingTasks() && turns < 200; ++turns) {
        loop.runUntilIdle();
        if (turns == 2) {
            EXPECT_EQ(cloudRows<VqFile>("filePk = 'F1'").size(), 2u) << "the whole pass ran in one turn";
            VQiCloudSync::handleMirroringEvent(imported);  // another import, meanwhile
        }
    }
    EXPECT_GT(turns, 10);
    ASSERT_FALSE(loop.hasPendingTasks());
    EXPECT_EQ(sync->downloads, 2);  // one for each pass

    EXPECT_EQ(older->isDelete(), "1");
    EXPECT_NE(newer->isDelete(), "1");
    EXPECT_EQ(child->doc_folder(), newer);
    EXPECT_NE(live->isDelete(), "1");
    EXPECT_EQ(gone->folderPk(), "D_S1");
    EXPECT_EQ(first->name(), "Scan");
    EXPECT_EQ(second->name(), "Scan(1)");
    auto pages = cloudRows<VqFile>("filePk = 'F1'");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], newest);
    VQiCloudSync::install(nullptr);
}
