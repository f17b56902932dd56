// The backup text: its layout, the round trip of a library with tombstones
// and hostile names, and the readers' refusals.
#include <algorithm>
#include <map>

#include "platform/foundation/Files.h"
#include "sync/VQBackupText.h"
#include "tests/sync/BackupFixture.h"

using backuptext::Kind;
using foundation::Value;

namespace {

// Every row of a table as text per attribute, keyed by the row's key, without userID.
std::map<std::string, std::map<std::string, std::string>> rowsOf(const char* table, const char* keyName) {
    std::map<std::string, std::map<std::string, std::string>> out;
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(table);
    for (auto& r : *rows) {
        std::map<std::string, std::string> row;
        for (auto& a : r->entity().attributes()) {
            if (a.name == "userID") continue;
            auto v = r->valueForKey(a.name);
            // A missing date reads back as 1970.
            if (a.type == coredata::AttributeType::Date)
                row[a.name] = std::to_string(v.isDate() ? (long long)v.date()->secondsSince1970 : 0);
            else
                row[a.name] = v.asString();
        }
        out[r->valueForKey(keyName).asString()] = row;
    }
    return out;
}

}  // namespace

TEST_F(BackupFixture, SectionsRecordsAndValueForms) {
    EXPECT_EQ(VQBackupText::gs_jsonStringCompactFormatForNSArray({}, backuptext::folderOrder()), "null");
    foundation::Dictionary row{{"a", Value("x")}, {"b", Value(foundation::Date{12.75})}, {"c", Value(true)},
                               {"d", Value(std::int64_t{7})}, {"e", Value(1234.5)}};
    // An attribute the row lacks leaves no field at all.
    EXPECT_EQ(VQBackupText::gs_jsonStringCompactFormatForNSArray({row, row}, {"a", "b", "zz", "c", "d", "e"}),
              "x,@！￥12.750000,@！￥1,@！￥7,@！￥1234.5,@！￥,！￥@x,@！￥12.750000,@！￥1,@！￥7,@！￥1234.5,@！￥");

    // A library with no folders writes "null" and reads back an empty table.
    top = doc("Top");
    page(top, 1);
    auto text = VQBackupText::dataText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, 8), "null@%$#");
    auto parsed = backuptext::parse(*text, Kind::Data);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->folders.empty());
    ASSERT_EQ(parsed->docs.size(), 1u);
    EXPECT_EQ(parsed->docs[0].size(), 15u);  // 14 fields and the empty piece
    EXPECT_EQ(parsed->files[0].size(), 21u);
    ASSERT_EQ(parsed->settings.size(), 1u);
    EXPECT_EQ(parsed->settings[0].size(), 9u);  // eight fields
}

TEST_F(BackupFixture, RoundTripKeepsTombstonesHostileNamesAndFractions) {
    buildTree();
    // Names holding every separator, a leading "%$#", a private-use character and other scripts.
    const std::string hostile = "a@%$#b,！￥@c,@！￥d\xEE\x80\x81 文件 ✓";
    work->setName("%$#" + hostile);
    workDoc->setName(hostile);
    workDoc->setDocOther3(",@！￥");
    auto gone = doc("Gone");
    page(gone, 1);
    VQUserClass::DeleteDoc(gone);  // a tombstone, with its page
    top->setIsStar(true);
    top->setModifyDate(foundation::Date{1700000000.9});
    const std::string topKey = top->docPk();
    dm()->save();
    auto folders = rowsOf("VqFolder", "folderPk");
    auto docs = rowsOf("VqDoc", "docPk");
    auto pages = rowsOf("VqFile", "filePk");
    ASSERT_EQ(docs[gone->docPk()]["isDelete"], "1");

    auto text = VQBackupText::dataText();
    ASSERT_TRUE(text);
    // A plain name is written as it stands; a hostile one leaves the layout whole.
    EXPECT_NE(text->find(",@！￥Taxi,@！￥") , std::string::npos) << "plain names byte-identical";
    auto parsed = backuptext::parse(*text, Kind::Data);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->folders.size(), 2u);
    EXPECT_EQ(parsed->docs.size(), 4u);

    // Wipe the tables and read the text back.
    for (auto t : {"VqFolder", "VqDoc", "VqFile"}) dm()->clearWholeTableByName(t);
    ASSERT_TRUE(VQBackupText::applyText(*text, Kind::Data));
    reopen();
    auto docsBack = rowsOf("VqDoc", "docPk");
    EXPECT_EQ(rowsOf("VqFolder", "folderPk"), folders);
    EXPECT_EQ(docsBack, docs);
    EXPECT_EQ(rowsOf("VqFile", "filePk"), pages);
    EXPECT_EQ(docsBack[workDoc->docPk()]["name"], hostile);
    // A date keeps the fraction of a second it was written with.
    VQUserClass::GetDocBydocPk(topKey, [&](std::shared_ptr<VqDoc> d) {
        ASSERT_TRUE(d && d->modifyDate());
        EXPECT_DOUBLE_EQ(d->modifyDate()->secondsSince1970, 1700000000.9);
    });

    // Parents are linked again by key.
    VQUserClass::GetDocBydocPk(receiptDoc->docPk(), [&](std::shared_ptr<VqDoc> d) {
        ASSERT_TRUE(d && d->doc_folder());
        EXPECT_EQ(d->doc_folder()->name(), "Receipts");
        ASSERT_TRUE(d->doc_folder()->father_folder());
        EXPECT_EQ(d->files().size(), 2u);
    });
}

TEST_F(BackupFixture, DataSettingsRecordChangesOnlyTheAccountFields) {
    auto s = VQUserClass::Setting();
    s->setPasscode("hash");
    s->setDefaultFilter(4);
    s->setBackupType("google");
    dm()->save();
    std::string text = std::string("null@%$#null@%$#null@%$#") + "12.9,@！￥d@x.org,@！￥,@！￥g@y.org,@！￥0,@！￥1,@！￥2,@！￥3,@！￥";
    ASSERT_TRUE(VQBackupText::applyText(text, Kind::Data));
    s = VQUserClass::Setting();
    EXPECT_DOUBLE_EQ(s->dropboxlastTime()->secondsSince1970, 12.9);  // with its fraction
    EXPECT_EQ(s->googleDriveLastTime()->secondsSince1970, 0);  // an empty date reads as 1970
    EXPECT_EQ(s->dropboxEmail(), "d@x.org");
    EXPECT_EQ(s->googleDriveEmail(), "g@y.org");
    EXPECT_EQ(s->passcode(), "hash");
    EXPECT_EQ(s->defaultFilter(), 4);
    EXPECT_EQ(s->other1(), "1");
}

TEST_F(BackupFixture, ReadersRefuseBadTextsAndChangeNothing) {
    buildTree();
    auto good = *VQBackupText::dataText();
    auto folders = rowsOf("VqFolder", "folderPk");
    auto docs = rowsOf("VqDoc", "docPk");
    auto cut = good.substr(0, good.find("@%$#", good.find("@%$#") + 4));  // two sections only
    auto firstDoc = good.find("@%$#") + 4;
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated", cut},
        {"truncated mid-record", good.substr(0, good.size() - 9)},
        {"bad UTF-8", good.substr(0, 20) + "\xC3\x28" + good.substr(20)},
        {"short record", "null@%$#" + std::string("1,@！￥,@！￥") + "@%$#null@%$#null"},
        {"unsafe key", "null@%$#1,@！￥,@！￥../../x,@！￥1,@！￥0,@！￥1,@！￥n,@！￥@%$#null@%$#null"},
        {"unsafe page name",
         "null@%$#null@%$#1,@！￥k,@！￥1,@！￥o,@！￥p,@！￥h,@！￥1,@！￥1,@！￥1,@！￥1,@！￥../a.jpg,@！￥@%$#null"},
        {"date not a number", good.substr(0, firstDoc) + "x" + good.substr(firstDoc)},
        {"five sections", good + "@%$#null"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(VQBackupText::applyText(c.text, Kind::Data, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(rowsOf("VqFolder", "folderPk"), folders) << c.what;
        EXPECT_EQ(rowsOf("VqDoc", "docPk"), docs) << c.what;
    }
    // The file reader deletes nothing it could not apply... but reports it.
    ASSERT_TRUE(foundation::files::atomicWrite(home.documents() / "Data.txt", cut));
    EXPECT_FALSE(VQBackupText::restoreDataWithTxt());
    EXPECT_EQ(rowsOf("VqDoc", "docPk"), docs);
}

TEST_F(BackupFixture, LegacyDocumentDirectoryIsRenamedToItsKey) {
    top = doc("Old Name");
    page(top, 1);
    auto text = *VQBackupText::dataText();
    auto dir = top->docAbsolutePath();
    auto legacy = top->docPath();
    ASSERT_TRUE(foundation::files::renameNoReplace(dir, legacy));
    ASSERT_TRUE(VQBackupText::applyText(text, Kind::Data));
    EXPECT_TRUE(foundation::files::isDirectory(dir));
    EXPECT_FALSE(foundation::files::exists(legacy));
}

TEST_F(BackupFixture, MirroredDumpMovesTheLibraryAndItsSettingsIntoTheLocalStore) {
    setICloud(true);
    buildTree();
    auto s = VQUserClass::Setting();  // the mirrored store's row
    s->setDefaultFilter(5);
    s->setBackupType("dropbox");
    dm()->save();
    auto docs = rowsOf("VqDoc", "docPk");
    ASSERT_TRUE(VQBackupText::backupiCloudData());
    ASSERT_TRUE(VQBackupText::restoreiCloudData());
    EXPECT_TRUE(foundation::files::exists(home.documents() / "iCloudData.txt"));
    setICloud(false);
    EXPECT_EQ(rowsOf("VqDoc", "docPk"), docs);
    auto local = dm()->localObjectFromTableName("Setting");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->valueForKey("defaultFilter").asInt(), 5);
    EXPECT_EQ(local->valueForKey("backupType").asString(), "dropbox");

    // An unreadable mirrored store writes no dump and keeps the old one's effect away.
    setICloud(true);
    reopen();
    for (auto suffix : {"-wal", "-shm"}) foundation::files::removeAll(iCloudFile().string() + suffix);
    ASSERT_TRUE(foundation::files::atomicWrite(iCloudFile(), std::string(4096, 'x')));
    EXPECT_FALSE(VQBackupText::backupiCloudData());
    EXPECT_FALSE(foundation::files::exists(std::filesystem::path(VQUserClass::lumadocPath()) / "iCloudData.txt"));
    setICloud(false);
    EXPECT_EQ(rowsOf("VqDoc", "docPk"), docs);
}

// A restore is the user's change made now: a row changed or deleted since
// takes the backup's values dated now, so it wins on every device over what
// was done before. With iCloud on, so does every other live row of the
// backup (a device that was off may have changed it before the restore);
// the rows the backup lacks stay (other devices made them), and a deletion
// in the backup takes no live row. With iCloud off a row held as backed up
// stays as it is, one the store lacks comes as written, and the rows the
// backup lacks go. Applied again, it changes nothing but those dates.
TEST_F(BackupFixture, ARestoreIsTheUsersChangeMadeNow) {
    const foundation::Date written{1700000000.5};
    for (bool iCloud : {false, true}) {
        SCOPED_TRACE(iCloud ? "iCloud on" : "iCloud off");
        std::filesystem::remove_all(home.documents());
        reopen();
        VQUserDefaults::SaveData(Value("DEVICE-1"), "MUUIDStr");
        setICloud(iCloud);
        buildTree();
        auto gone = doc("Gone");
        page(gone, 1);
        VQUserClass::DeleteDoc(gone);
        for (auto& d : {top, workDoc}) d->setModifyDate(written);
        work->setModifyDate(written);
        dm()->save();
        const std::string topKey = top->docPk();
        auto text = VQBackupText::dataText();
        ASSERT_TRUE(text);

        // Since the backup: a rename, a folder deleted with its document, a
        // new document, the deleted one brought back, a row lost.
        foundation::RunLoop::main().advance(60);
        workDoc->setName("Plan B");
        workDoc->setModifyDate(foundation::Clock::now());
        gone->setIsDelete("0");
        dm()->save();
        VQUserClass::DeleteFolder(receipts);
        auto later = doc("Later");
        page(later, 1);
        dm()->deleteManageObject(top);
        dm()->save();
        foundation::RunLoop::main().advance(60);
        const auto restoredAt = foundation::Clock::now();
        ASSERT_TRUE(VQBackupText::applyRestore(*text));

        const auto heldAt = iCloud ? restoredAt : written;
        EXPECT_EQ(work->modifyDate(), heldAt);  // held as backed up
        EXPECT_EQ(workDoc->name(), "Plan");
        EXPECT_EQ(workDoc->modifyDate(), restoredAt);
        EXPECT_EQ(workDoc->userID(), "DEVICE-1");
        EXPECT_EQ(receipts->name(), "Receipts");
        EXPECT_NE(receipts->isDelete(), "1");
        EXPECT_EQ(receipts->modifyDate(), restoredAt);
        EXPECT_EQ(receipts->father_folder(), work);
        EXPECT_NE(receiptDoc->isDelete(), "1");
        EXPECT_EQ(receiptDoc->doc_folder(), receipts);
        ASSERT_EQ(receiptDoc->files().size(), 2u);
        for (auto& p : receiptDoc->files()) EXPECT_EQ(p->modifyDate(), restoredAt);
        VQUserClass::GetDocBydocPk(topKey, [&](std::shared_ptr<VqDoc> d) {
            ASSERT_TRUE(d);
            EXPECT_EQ(d->modifyDate(), heldAt);  // the store lacked it
            EXPECT_EQ(d->files().size(), 2u);
        });
        auto named = [&](const char* name) {
            return dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("name = %@ && isDelete != '1'",
                                                                                        {Value(name)}))->size();
        };
        EXPECT_EQ(named("Later"), iCloud ? 1u : 0u);
        EXPECT_EQ(named("Gone"), iCloud ? 1u : 0u);

        foundation::RunLoop::main().advance(60);
        const auto again = foundation::Clock::now();
        ASSERT_TRUE(VQBackupText::applyRestore(*text));
        EXPECT_EQ(workDoc->name(), "Plan");
        EXPECT_EQ(workDoc->modifyDate(), iCloud ? again : restoredAt);
        EXPECT_EQ(receipts->modifyDate(), iCloud ? again : restoredAt);
        EXPECT_EQ(named("Later"), iCloud ? 1u : 0u);
    }
}
