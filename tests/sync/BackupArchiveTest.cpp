// The backup archive: what it holds and how it is locked, a restore into a
// second home, and crafted archives that must change nothing.
#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "store/GoingPages.h"
#include "store/LaunchSweep.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"
#include "sync/ZipArchiveReader.h"
#include "sync/ZipArchiveWriter.h"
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
            out[rel] = e.is_regular_file() ? *files::readText(e.path(), 1 << 30) : std::string("<dir>");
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

    ziparchive::ZipArchiveReader zip;
    std::string error;
    ASSERT_TRUE(zip.open(zipPath(), &error)) << error;
    std::map<std::string, ziparchive::ReadEntry> byName;
    for (auto& e : zip.entries()) byName[e.name] = e;
    for (auto name : {"Lumadoc/", "Lumadoc/Data.txt", "Lumadoc/Documents/", "Lumadoc/Folders/",
                      "Lumadoc/Folders/Empty/sub_Folder/"})
        EXPECT_TRUE(byName.count(name)) << name;
    auto page = "Lumadoc/Documents/" + top->docPk() + "/" + top->files()[0]->name();
    ASSERT_TRUE(byName.count(page));
    for (auto& [name, e] : byName)
        if (name.back() != '/') {
            // AES-256, AE-2: no CRC of the plain data in the clear.
            EXPECT_EQ(e.aesStrength, 3) << name;
            EXPECT_EQ(e.aesVendor, 2) << name;
            EXPECT_EQ(e.crc, 0u) << name;
        }
    // Pictures are stored as they are, the text is deflated.
    EXPECT_EQ(byName[page].method, 0);
    EXPECT_EQ(byName["Lumadoc/Data.txt"].method, 8);
    // The wrong password reads nothing.
    std::string out;
    auto sink = [&](const std::uint8_t* p, std::size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    EXPECT_FALSE(zip.extract(byName["Lumadoc/Data.txt"], "wrongpw", sink, &error));
    EXPECT_EQ(error, "wrong password");
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(zip.extract(byName["Lumadoc/Data.txt"], password(), sink, &error)) << error;
    EXPECT_EQ(out, *VQBackupText::dataText());
}

// 7-Zip, the tool a user would check the archive with, opens it with the
// password and gives back the same files; an archive 7-Zip wrote (AES-256,
// deflated) restores, as does one written the way earlier versions did.
TEST_F(BackupArchiveTest, ArchivesOpenIn7ZipAndArchivesOf7ZipAndOlderVersionsRestore) {
    buildTree();
    ASSERT_TRUE(backUp());
    auto tree = treeOf(home.documents());
    auto out = home.path() / "seven";
    auto run = [](const std::string& cmd) { return std::system((cmd + " > /dev/null 2>&1").c_str()); };
    EXPECT_NE(run("7z t -pwrongpw '" + zipPath().string() + "'"), 0);
    ASSERT_EQ(run("7z x -y -p" + password() + " -o'" + out.string() + "' '" + zipPath().string() + "'"), 0);
    EXPECT_EQ(treeOf(out / "Lumadoc"), tree);
    EXPECT_EQ(files::readText(out / "Lumadoc" / "Data.txt", 1 << 30), VQBackupText::dataText());

    // 7-Zip's archive of the same trees restores into the library.
    files::removeAll(zipPath());
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            ASSERT_EQ(run("cd '" + out.string() + "' && 7z a -tzip -mem=AES256 -p" + password() + " '" +
                          zipPath().string() + "' Lumadoc"),
                      0);
        else  // as earlier versions wrote it: libzip, AES-256, deflated
        {
            std::vector<Entry> entries{{"Lumadoc/", ""}};
            for (auto& [rel, content] : tree)
                entries.push_back(content == "<dir>" ? Entry{"Lumadoc/" + rel + "/", ""} : Entry{"Lumadoc/" + rel, content});
            entries.push_back({"Lumadoc/Data.txt", *VQBackupText::dataText()});
            writeZip(zipPath(), entries, password().c_str());
        }
        auto later = doc("Later " + std::to_string(pass));
        page(later, 1);
        std::string error;
        ASSERT_TRUE(VQBackupArchive::restoreData(&error)) << pass << ": " << error;
        EXPECT_EQ(treeOf(home.documents()), tree) << pass;
        EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc")->size(), 3u) << pass;
    }
}

// A changed byte of an entry's data, a bigger file than one read and the
// ZIP64 local header of an entry written straight into the archive.
TEST_F(BackupArchiveTest, TamperedDataIsRefusedAndLargeEntriesRoundTrip) {
    auto dir = home.path() / "big";
    files::createDirectories(dir);
    std::string big(65u << 20, '\0');
    std::mt19937_64 rng(3);
    for (std::size_t i = 0; i + 8 <= big.size(); i += 8) {
        auto v = rng();
        std::memcpy(&big[i], &v, 8);
    }
    ASSERT_TRUE(files::atomicWrite(dir / "big.bin", big));
    std::string text(3 << 20, 'a');
    auto zipFile = home.path() / "t.zip";
    std::string error;
    ASSERT_TRUE(ziparchive::writeZip(zipFile, {{"d/", {}, nullptr}, {"d/big.bin", dir / "big.bin", nullptr},
                                               {"d/text.txt", {}, &text}},
                                     {"pw", 2, nullptr}, &error))
        << error;
    auto readAll = [&](const fs::path& path, const std::string& name, std::string& into) {
        ziparchive::ZipArchiveReader zip;
        if (!zip.open(path, &error)) return false;
        for (auto& e : zip.entries())
            if (e.name == name)
                return zip.extract(e, "pw",
                                   [&](const std::uint8_t* p, std::size_t n) {
                                       into.append(reinterpret_cast<const char*>(p), n);
                                       return true;
                                   },
                                   &error);
        return false;
    };
    std::string got;
    ASSERT_TRUE(readAll(zipFile, "d/big.bin", got)) << error;
    EXPECT_TRUE(got == big);
    got.clear();
    ASSERT_TRUE(readAll(zipFile, "d/text.txt", got)) << error;
    EXPECT_EQ(got, text);
    EXPECT_EQ(std::system(("7z t -ppw '" + zipFile.string() + "' > /dev/null 2>&1").c_str()), 0);

    // One byte of the picture's data changed: its code no longer matches.
    auto bytes = *files::readBytes(zipFile, 1 << 30);
    bytes[1000] ^= 0x40;
    ASSERT_TRUE(files::atomicWrite(zipFile, std::span<const std::uint8_t>(bytes)));
    got.clear();
    EXPECT_FALSE(readAll(zipFile, "d/big.bin", got));
    EXPECT_EQ(error, "damaged entry or wrong password");
}

TEST_F(BackupArchiveTest, RestoreOnASecondHomeGivesTheSameLibraryAndKeepsLocalSettings) {
    buildTree();
    auto s = VQUserClass::Setting();
    s->setDropboxEmail("me@example.org");
    s->setBackupType("dropbox");
    dm()->save();
    ASSERT_TRUE(backUp());
    auto tree = treeOf(home.documents());
    auto archive = *files::readBytes(zipPath(), 1 << 30);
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
    // The user's uploads through the Wi-Fi page stay, beside the restored library.
    const auto uploads = second.documents() / "Documents";
    ASSERT_TRUE(files::atomicWrite(uploads / "From my PC.pdf", std::string_view("pdf")));
    ASSERT_TRUE(files::createDirectories(uploads / "Inbox"));
    ASSERT_TRUE(files::atomicWrite(uploads / "Inbox" / "a.txt", std::string_view("text")));
    tree["Documents/From my PC.pdf"] = "pdf";
    tree["Documents/Inbox"] = "<dir>";
    tree["Documents/Inbox/a.txt"] = "text";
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

// A directory of the user's that the archive holds too is kept once when
// every name and byte in it is the same; one that differs anywhere (a byte,
// a file more, a subdirectory) keeps all of its own under a new name. Restored
// again and again, nothing is added.
TEST_F(BackupArchiveTest, ARestoreKeepsOneCopyOfAUserDirectoryWhoseFilesAreTheSame) {
    buildTree();
    const auto uploads = home.documents() / "Documents";
    auto write = [&](const std::string& path, std::string_view bytes) {
        ASSERT_TRUE(files::createDirectories((uploads / path).parent_path()));
        ASSERT_TRUE(files::atomicWrite(uploads / path, bytes));
    };
    for (auto dir : {"Same", "OneByte", "OneMore", "Deeper"}) {
        write(std::string(dir) + "/a.pdf", "pdf");
        write(std::string(dir) + "/sub/b.txt", "text");
    }
    ASSERT_TRUE(backUp());
    const auto archive = *files::readBytes(zipPath(), 1 << 30);
    // Since the backup:
    write("OneByte/sub/b.txt", "texT");
    write("OneMore/c.txt", "new");
    ASSERT_TRUE(files::createDirectories(uploads / "Deeper/sub/empty"));

    struct Case {
        const char* directory;
        bool keptBeside;  // the directory of this device also under "<name> (1)"
    };
    const Case cases[] = {{"Same", false}, {"OneByte", true}, {"OneMore", true}, {"Deeper", true}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(files::atomicWrite(zipPath(), archive));
        std::string error;
        ASSERT_TRUE(VQBackupArchive::restoreData(&error)) << error;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.directory);
            const std::string name = c.directory;
            EXPECT_EQ(files::readText(uploads / name / "sub" / "b.txt", 100), "text");  // the archive's
            EXPECT_EQ(files::isDirectory(uploads / (name + " (1)")), c.keptBeside);
            EXPECT_FALSE(files::exists(uploads / (name + " (2)")));
            EXPECT_FALSE(files::exists(uploads / (name + " (1) (1)")));
        }
        EXPECT_EQ(files::readText(uploads / "OneByte (1)" / "sub" / "b.txt", 100), "texT");
        EXPECT_EQ(files::readText(uploads / "OneMore (1)" / "c.txt", 100), "new");
        EXPECT_TRUE(files::isDirectory(uploads / "Deeper (1)" / "sub" / "empty"));
    }
}

// What the store listed as going when the library was backed up (a
// rewrite's older file, the files of a page whose row was never saved) goes
// at the next launch, and stays out of the archive: restored after that
// launch, the library is the one the launch left, with no file set aside. A
// listed file that a live page names is the library's; a file nobody listed
// goes into the archive, to be set aside as before.
TEST_F(BackupArchiveTest, FilesListedAsGoingStayOutOfTheArchive) {
    struct Case {
        const char* what;
        std::function<void()> before;  // the library as it is backed up
        std::size_t setAside;          // by the sweep after the restore
    };
    std::string stray, strayThumbnail;
    const Case cases[] = {
        {"a page rewritten, its older file and thumbnail listed",
         [&] {
             auto bytes = jpeg(120, 80);
             ASSERT_TRUE(VQUserClass::ChangeImageWithFile(workDoc->files().front(), &bytes, nullptr));
         },
         0},
        {"a page's files listed, its row never saved",
         [&] {
             ASSERT_TRUE(goingpages::record({stray}));
             ASSERT_TRUE(files::atomicWrite(stray, jpeg()) && files::atomicWrite(strayThumbnail, jpeg(10, 15)));
         },
         0},
        {"a listed file a live page names", [&] { ASSERT_TRUE(goingpages::record({top->files().front()->fileImagePath()})); }, 0},
        {"a file nobody listed", [&] { ASSERT_TRUE(files::atomicWrite(stray, jpeg())); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        stray = workDoc->docAbsolutePath() + "/20240315093012999.jpg";
        strayThumbnail = workDoc->docAbsolutePath() + "/.placeholder_20240315093012999.jpg";
        c.before();
        ASSERT_TRUE(backUp());
        auto archive = *files::readBytes(zipPath(), 1 << 30);
        reopen();  // the next launch
        ASSERT_EQ(launchSweep().outcome, SweepReport::Outcome::Swept);
        const auto launched = treeOf(home.documents());

        ASSERT_TRUE(files::atomicWrite(zipPath(), archive));
        std::string error;
        ASSERT_TRUE(VQBackupArchive::restoreData(&error)) << error;
        reopen();
        auto sweep = launchSweep();
        EXPECT_EQ(sweep.outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(sweep.recovered, c.setAside);
        EXPECT_EQ(treeOf(home.documents()), launched);
    }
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
    auto archive = *files::readBytes(zipPath(), 1 << 30);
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

// An archive whose text names pages it does not hold would replace the
// library with documents without pictures: it is refused before anything is
// replaced.
TEST_F(BackupArchiveTest, AnArchiveLackingPagesItsTextNamesChangesNothing) {
    buildTree();
    const std::string text = *VQBackupText::dataText();
    auto tree = treeOf(home.documents());
    auto docCount = dm()->dataArrayFromTableName("VqDoc")->size();
    const std::string topPage = top->files().front()->name();
    const std::string topDir = top->docPk(), workDir = workDoc->docPk();
    struct Case {
        const char* what;
        std::function<bool(const std::string& path)> drop;  // an entry left out of the archive
        std::function<std::string(const std::string& path)> rename = nullptr;
    } cases[] = {
        {"one page file left out", [&](const std::string& p) { return p.ends_with(topDir + "/" + topPage); }},
        {"a whole document's directory left out", [&](const std::string& p) { return p.find(workDir) != p.npos; }},
        {"only the page trees' folders",
         [&](const std::string& p) { return p.find(".jpg") != std::string::npos; }},
        {"a page under another document's directory", [&](const std::string&) { return false; },
         [&](const std::string& p) {
             auto at = p.find(topDir + "/" + topPage);
             return at == p.npos ? p : p.substr(0, at) + workDir + "/" + topPage;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries{{"Lumadoc/Data.txt", text}};
        for (auto& [path, content] : tree) {
            if (c.drop(path)) continue;
            std::string name = "Lumadoc/" + (c.rename ? c.rename(path) : path);
            entries.push_back({content == "<dir>" ? name + "/" : name, content});
        }
        writeZip(zipPath(), entries, password().c_str());
        std::string error;
        EXPECT_FALSE(VQBackupArchive::restoreData(&error));
        EXPECT_EQ(error.rfind(VQBackupArchive::kMissingPagesError, 0), 0u) << error;
        EXPECT_EQ(treeOf(home.documents()), tree);
        EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc")->size(), docCount);
        EXPECT_FALSE(files::exists(zipPath()));
    }
}
