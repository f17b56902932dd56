// The backup archive: what it holds and how it is locked, a restore into a
// second home, and crafted archives that must change nothing.
#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"
#include "tests/sync/BackupFixture.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

// Path below the home's Documents -> content, for the page trees and the signature.
std::map<std::string, std::string> treeOf(const fs::path& documents) {
    std::map<std::string, std::string> out;
    for (auto tree : {"Documents", "Folders", "Signature"}) {
        std::error_code ec;
        if (!fs::exists(documents / tree)) continue;
        for (auto& e : fs::recursive_directory_iterator(documents / tree, ec)) {
            auto rel = fs::relative(e.path(), documents).string();
            out[rel] = e.is_regular_file() ? *files::readText(e.path()) : std::string("<dir>");
        }
    }
    return out;
}

struct Entry {
    std::string name;
    std::string content;
    bool link = false;
};

void writeZip(const fs::path& path, const std::vector<Entry>& entries, const char* password) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    std::vector<std::string> keep;
    keep.reserve(entries.size());
    for (auto& e : entries) {
        zip_int64_t i;
        if (!e.name.empty() && e.name.back() == '/') {
            i = zip_dir_add(z, e.name.c_str(), 0);
        } else {
            keep.push_back(e.content);
            auto* src = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
            i = zip_file_add(z, e.name.c_str(), src, 0);
            if (password) zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, password);
        }
        ASSERT_GE(i, 0) << e.name;
        if (e.link) zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

class BackupArchiveTest : public BackupFixture {
protected:
    fs::path zipPath() const { return home.documents() / "Lumadoc.zip"; }
    std::string password() const { return *VQBackupArchive::archivePassword(); }
    bool backUp() {
        auto text = VQBackupText::dataText();
        return text && VQBackupArchive::backupData(*text);
    }
};

TEST_F(BackupArchiveTest, ArchiveHoldsTheTextAndBothTreesEncryptedUnderTheBuildPassword) {
    ASSERT_TRUE(VQBackupArchive::encryptionSupported());
    ASSERT_TRUE(VQBackupArchive::archivePassword());
    buildTree();
    files::createDirectories(home.documents() / "Folders" / "Empty" / "sub_Folder");
    ASSERT_TRUE(backUp());
    EXPECT_FALSE(files::exists(home.documents() / "Lumadoc"));

    int err = 0;
    zip_t* z = zip_open(zipPath().c_str(), ZIP_RDONLY, &err);
    ASSERT_TRUE(z);
    std::map<std::string, zip_stat_t> byName;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        byName[st.name] = st;
    }
    for (auto name : {"Lumadoc/", "Lumadoc/Data.txt", "Lumadoc/Documents/", "Lumadoc/Folders/",
                      "Lumadoc/Folders/Empty/sub_Folder/"})
        EXPECT_TRUE(byName.count(name)) << name;
    auto page = "Lumadoc/Documents/" + top->docPk() + "/" + top->files()[0]->name();
    ASSERT_TRUE(byName.count(page));
    for (auto& [name, st] : byName)
        if (name.back() != '/') {
            EXPECT_EQ(st.encryption_method, ZIP_EM_AES_256) << name;
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << name;
        }
    // The wrong password reads nothing.
    zip_set_default_password(z, "wrongpw");
    zip_file_t* f = zip_fopen(z, "Lumadoc/Data.txt", 0);
    if (f) {
        char buf[64];
        EXPECT_LT(zip_fread(f, buf, sizeof buf), 0);
        zip_fclose(f);
    }
    zip_discard(z);
}

TEST_F(BackupArchiveTest, RestoreOnASecondHomeGivesTheSameLibraryAndKeepsLocalSettings) {
    buildTree();
    auto s = VQUserClass::Setting();
    s->setDropboxEmail("me@example.org");
    s->setBackupType("dropbox");
    dm()->save();
    ASSERT_TRUE(backUp());
    auto tree = treeOf(home.documents());
    auto archive = *files::readBytes(zipPath());
    std::vector<std::string> names;
    auto before = dm()->dataArrayFromTableName("VqDoc");
    for (auto& d : *before) names.push_back(d->valueForKey("docPk").asString());

    testsupport::TempHome second;
    DataManager::resetSharedInstance();
    VQUserDefaults::SaveData(foundation::Value("DEVICE-2"), "MUUIDStr");
    auto mine = VQUserClass::Setting();
    mine->setPasscode("salted-hash");
    mine->setDefaultFilter(3);
    dm()->save();
    auto stray = doc("Will be replaced");
    page(stray, 1);
    ASSERT_TRUE(files::atomicWrite(second.documents() / "Lumadoc.zip", archive));
    std::string error;
    ASSERT_TRUE(VQBackupArchive::restoreData(&error)) << error;

    EXPECT_EQ(treeOf(second.documents()), tree);
    std::vector<std::string> back;
    auto after = dm()->dataArrayFromTableName("VqDoc");
    for (auto& d : *after) back.push_back(d->valueForKey("docPk").asString());
    std::sort(names.begin(), names.end());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, names);
    mine = VQUserClass::Setting();
    EXPECT_EQ(mine->passcode(), "salted-hash");
    EXPECT_EQ(mine->defaultFilter(), 3);
    EXPECT_EQ(mine->dropboxEmail(), "me@example.org");
    for (auto left : {"Lumadoc.zip", "Lumadoc", "Data.txt"}) EXPECT_FALSE(files::exists(second.documents() / left)) << left;
    for (auto& e : fs::directory_iterator(second.documents()))
        EXPECT_NE(e.path().filename().string().rfind(".restore-", 0), 0u) << "staging left behind";
}

TEST_F(BackupArchiveTest, CraftedArchivesChangeNoFileAndNoRow) {
    buildTree();
    const std::string text = *VQBackupText::dataText();
    auto tree = treeOf(home.documents());
    auto docCount = dm()->dataArrayFromTableName("VqDoc")->size();
    const auto pw = password();
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* password;
    } cases[] = {
        {"zip-slip", {{"Lumadoc/Data.txt", text}, {"Lumadoc/Documents/../../../evil.txt", "x"}}, pw.c_str()},
        {"absolute path", {{"Lumadoc/Data.txt", text}, {"/tmp/lumadoc-evil.txt", "x"}}, pw.c_str()},
        {"outside the top folder", {{"Lumadoc/Data.txt", text}, {"Other/Documents/a.jpg", "x"}}, pw.c_str()},
        {"a link", {{"Lumadoc/Data.txt", text}, {"Lumadoc/Documents/l", "/etc/passwd", true}}, pw.c_str()},
        {"no Data.txt", {{"Lumadoc/Documents/", ""}, {"Lumadoc/Documents/x/a.jpg", "x"}}, pw.c_str()},
        {"wrong password", {{"Lumadoc/Data.txt", text}, {"Lumadoc/Documents/x/a.jpg", "x"}}, "notours"},
        {"bad text", {{"Lumadoc/Data.txt", text.substr(0, 40)}, {"Lumadoc/Documents/", ""}}, pw.c_str()},
        {"unsafe key in text",
         {{"Lumadoc/Data.txt", "null@%$#1,@！￥,@！￥..,@！￥1,@！￥0,@！￥1,@！￥n,@！￥@%$#null@%$#null"},
          {"Lumadoc/Documents/", ""}},
         pw.c_str()},
    };
    for (auto& c : cases) {
        writeZip(zipPath(), c.entries, c.password);
        std::string error;
        EXPECT_FALSE(VQBackupArchive::restoreData(&error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(treeOf(home.documents()), tree) << c.what;
        EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc")->size(), docCount) << c.what;
        EXPECT_FALSE(files::exists(home.path() / "evil.txt"));
        EXPECT_FALSE(files::exists("/tmp/lumadoc-evil.txt"));
    }
    // A damaged archive.
    ASSERT_TRUE(files::atomicWrite(zipPath(), std::string("PK\x03\x04 not really a zip")));
    EXPECT_FALSE(VQBackupArchive::restoreData());
    EXPECT_EQ(treeOf(home.documents()), tree);
}

TEST_F(BackupArchiveTest, EntryCountAndExpansionAreCapped) {
    buildTree();
    const std::string text = *VQBackupText::dataText();
    auto saved = VQBackupArchive::limits();
    VQBackupArchive::limits().maxEntries = 3;
    writeZip(zipPath(), {{"Lumadoc/Data.txt", text}, {"Lumadoc/Documents/", ""}, {"Lumadoc/Folders/", ""},
                         {"Lumadoc/Folders/a", "a"}},
             password().c_str());
    std::string error;
    EXPECT_FALSE(VQBackupArchive::restoreData(&error));
    EXPECT_NE(error.find("too many"), std::string::npos) << error;
    VQBackupArchive::limits() = saved;
    // 8 MB of zeros deflates to a few kilobytes.
    writeZip(zipPath(), {{"Lumadoc/Data.txt", text}, {"Lumadoc/Documents/x/bomb.jpg", std::string(8 << 20, '\0')}},
             password().c_str());
    EXPECT_FALSE(VQBackupArchive::restoreData(&error));
    EXPECT_NE(error.find("expands"), std::string::npos) << error;
}

TEST_F(BackupArchiveTest, ARestoreWhoseRecordsFailPutsTheOldTreesBack) {
    buildTree();
    ASSERT_TRUE(backUp());
    auto archive = *files::readBytes(zipPath());
    // The library moves on after the backup, so a restore would change its trees.
    auto later = doc("Later");
    page(later, 1);
    dm()->save();
    auto tree = treeOf(home.documents());
    ASSERT_TRUE(files::atomicWrite(zipPath(), archive));
    // The archive is sound, but the store can no longer be read: the records
    // fail only after the new trees were moved in.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home.documents() / "Lumadoc.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE VqFile RENAME TO VqFileGone", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    std::string error;
    EXPECT_FALSE(VQBackupArchive::restoreData(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(treeOf(home.documents()), tree);
    for (auto& e : fs::directory_iterator(home.documents()))
        EXPECT_NE(e.path().filename().string().rfind(".restore-", 0), 0u) << "staging left behind";
}
