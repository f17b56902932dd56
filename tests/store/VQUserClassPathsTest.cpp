// Paths, listings and unique names of the file store.
#include <gtest/gtest.h>

#include <map>

#include <fstream>

#include "platform/foundation/Files.h"
#include "store/VQUserClass.h"
#include "tests/support/TempHome.h"

namespace files = foundation::files;

namespace {
void touch(const std::filesystem::path& p) {
    files::createDirectories(p.parent_path());
    files::atomicWrite(p, std::string_view("x"));
}
}  // namespace

TEST(VQUserClassPaths, TreeRootsAreCreatedOnAccessAndListingsSkipSiblings) {
    testsupport::TempHome home;
    EXPECT_EQ(VQUserClass::FolderPath(), (home.documents() / "Folders").string());
    EXPECT_TRUE(files::isDirectory(VQUserClass::FolderPath()));
    EXPECT_TRUE(files::isDirectory(VQUserClass::DocumentPath()));
    EXPECT_FALSE(files::exists(VQUserClass::lumadocZIPPath()));
    // An existing file of a root's name is left alone.
    touch(home.documents() / "ocrShare");
    EXPECT_TRUE(files::isRegularFile(VQUserClass::ocrSharePath()));

    auto doc = home.documents() / "Documents" / "D1";
    for (const char* n : {"p.jpg", ".original_p.jpg", ".placeholder_p.jpg", ".crop_p.jpg", "Scan.pdf", ".DS_Store"})
        touch(doc / n);
    files::createDirectories(doc / "odd.pdf.dir");
    EXPECT_EQ(VQUserClass::contentsOfDirectoryAtPath(doc.string()), (std::vector<std::string>{".crop_p.jpg", "p.jpg"}));
    EXPECT_EQ(VQUserClass::DocContainPDF(doc.string()),
              (std::vector<std::string>{(doc / "Scan.pdf").string(), (doc / "odd.pdf.dir").string()}));
    EXPECT_EQ(VQUserClass::FullPathcontentsOfDirectoryAtPath(doc.string()).size(), 6u);
}

TEST(VQUserClassPaths, TreeRootsComeBackWhenRemovedExceptWithinAScope) {
    testsupport::TempHome home;
    std::string docs = VQUserClass::DocumentPath();
    std::filesystem::remove(docs);
    EXPECT_EQ(VQUserClass::DocumentPath(), docs);
    EXPECT_TRUE(files::isDirectory(docs));  // checked on every call outside a scope
    {
        VQUserClass::TreeRootsScope scope;
        EXPECT_EQ(VQUserClass::DocumentPath(), docs);
        std::filesystem::remove(docs);
        EXPECT_EQ(VQUserClass::DocumentPath(), docs);
        EXPECT_FALSE(files::exists(docs));  // within the scope the first check holds
    }
    EXPECT_EQ(VQUserClass::DocumentPath(), docs);
    EXPECT_TRUE(files::isDirectory(docs));
}

TEST(VQUserClassPaths, TreeListingDescendsButLeavesOutContainersAndPlaceholders) {
    testsupport::TempHome home;
    auto root = home.documents() / "Folders";
    touch(root / "Work" / "D2" / "a.jpg");
    touch(root / "Work" / "sub_Folder" / "Receipts" / "D3" / "b.jpg");
    touch(root / "Work" / "c.jpg.icloud");
    // A link is an entry of its own: the listing never goes through it.
    touch(home.path() / "outside" / "keep.jpg");
    std::error_code ec;
    std::filesystem::create_directory_symlink(home.path() / "outside", root / "Work" / "D2" / "link", ec);
    ASSERT_FALSE(ec);
    auto list = VQUserClass::returnContentArrayWithPath(root.string());
    ASSERT_TRUE(list);
    // Each directory's entries by name, then its sub-directories': a directory
    // always comes before what it holds.
    std::vector<std::string> want = {(root / "Work").string(),
                                     (root / "Work" / "D2").string(),
                                     (root / "Work" / "D2" / "a.jpg").string(),
                                     (root / "Work" / "D2" / "link").string(),
                                     (root / "Work" / "sub_Folder" / "Receipts").string(),
                                     (root / "Work" / "sub_Folder" / "Receipts" / "D3").string(),
                                     (root / "Work" / "sub_Folder" / "Receipts" / "D3" / "b.jpg").string()};
    EXPECT_EQ(*list, want);
    EXPECT_TRUE(VQUserClass::returnContentArrayWithPath((root / "x.jpg").string())->empty());
    EXPECT_FALSE(VQUserClass::returnContentArrayWithPath((root / "missing").string()));
}

TEST(VQUserClassPaths, TreeListingOfABigDirectoryIsWhole) {
    testsupport::TempHome home;
    auto root = home.documents() / "Documents";
    files::createDirectories(root / "D");
    // Far more entries than one read of the directory returns.
    const std::string stem(60, 'p');
    std::vector<std::string> want{(root / "D").string()};
    for (int i = 0; i < 3000; ++i) {
        auto name = stem + std::to_string(10000 + i) + ".jpg";
        std::ofstream(root / "D" / name) << "x";
        want.push_back((root / "D" / name).string());
    }
    auto list = VQUserClass::returnContentArrayWithPath(root.string());
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, want);
}

TEST(VQUserClassPaths, OrdersAndFolderDirectoryNames) {
    struct Case {
        long long order;
        const char* text;
    } cases[] = {{0, "000"}, {9, "009"}, {10, "010"}, {99, "099"}, {999, "999"}, {1000, "1000"}};
    for (const auto& c : cases) EXPECT_EQ(VQUserClass::ImageName(c.order), c.text);
    EXPECT_FALSE(VQUserClass::ImageName(-1));

}

// Folder names and their directories: every directory is one safe path
// component of at most 255 bytes, distinct names never share one (the
// slash and its look-alike, the dot names and their stand-ins, NUL, the
// stand-ins' own endings, long names), and the names earlier versions gave
// a directory of their own keep it.
TEST(VQUserClassPaths, FolderDirectoriesAreDistinctForDistinctNames) {
    const std::string slash = "\xE2\x88\x95";  // U+2215, a look-alike of "/"
    const std::string longName(300, 'x'), longSlashes = std::string(100, '/') + "x";
    struct Case {
        std::string name;
        std::string directory;  // "" when only distinctness is asked
        bool asBefore;          // the directory earlier versions gave it
    } cases[] = {
        {"Work", "Work", true},
        {"a/b", "a" + slash + "b", true},
        {"a" + slash + "b", "a" + slash + "b~%", false},
        {"", "_", true},
        {"_", "_~%", false},
        {".", "_.", true},
        {"_.", "_.~%", false},
        {"..", "_..", true},
        {"_..", "_..~%", false},
        {"../..", ".." + slash + "..", true},
        {std::string("a\0b", 3), "a%00b~%", false},
        {"a_b", "a_b", true},
        {"100%", "100%", true},
        {"50%/x", "50%" + slash + "x", true},
        {"a~%", "a~%25~%", false},
        {"a/b~%", "a%2Fb~%25~%", false},
        {"x~0123456789abcdef", "x~0123456789abcdef~%", false},
        {"sub_Folder", "sub_Folder", true},
        {"caf\xC3\xA9", "caf\xC3\xA9", true},    // é composed
        {"cafe\xCC\x81", "cafe\xCC\x81", true},  // é as e and an accent: another name on this file system
        {longName, "", true},
        {longName + "y", "", true},
        {longSlashes, "", true},
        {std::string(254, 'p') + "~%", "", true},
    };
    std::map<std::string, std::string> byDirectory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = VQUserClass::folderDirectoryName(c.name);
        EXPECT_TRUE(files::isSafeComponent(dir));
        EXPECT_LE(dir.size(), 255u);
        if (!c.directory.empty()) { EXPECT_EQ(dir, c.directory); }
        EXPECT_EQ(dir == VQUserClass::legacyFolderDirectoryName(c.name), c.asBefore);
        auto [at, added] = byDirectory.emplace(dir, c.name);
        EXPECT_TRUE(added) << "shares " << dir << " with " << at->second;
    }
}

TEST(UniqueNames, GapSearch) {
    using V = std::vector<std::string>;
    struct Case {
        V names;
        const char* name;
        long long gap;
    } cases[] = {{{"Scan", "Scan(1)", "Scan(2)", "Scan(3)"}, "Scan", 4},
                 {{"Scan", "Scan(1)", "Scan(3)"}, "Scan", 2},
                 {{}, "Scan", 0},
                 {{"Scan(1)"}, "Scan", 0},
                 {{"My Scan(3)", "Scan"}, "Scan", 1},
                 {{"Doc (3)", "Doc ", "Doc (1)"}, "Doc (3)", 2},
                 {{"A", "A(1)", "A(2)", "A(3)", "A(4)", "A(5)", "A(6)", "A(7)", "A(8)", "A(9)", "A(10)"}, "A", 11}};
    for (const auto& c : cases) EXPECT_EQ(VQUserClass::findInterspaceWithPathArray(c.names, c.name), c.gap) << c.name;
    EXPECT_EQ(VQUserClass::nameBase("A(1)(2)"), "A");
    EXPECT_EQ(VQUserClass::nameBase("Doc (3)"), "Doc ");
    EXPECT_EQ(VQUserClass::nameBase("Doc(3)x"), "Doc(3)x");
    EXPECT_EQ(VQUserClass::returnFinal(" (12) "), "12");
}

TEST(UniqueNames, RecordRuleFillsTheLowestGapAndReturnsAFreeName) {
    using V = std::vector<std::string>;
    struct Case {
        V siblings;
        const char* proposed;
        const char* want;
    } cases[] = {{{"Other"}, "Scan", "Scan"},
                 {{"Scan"}, "Scan", "Scan(1)"},
                 {{"Scan", "Scan(2)"}, "Scan", "Scan(1)"},
                 {{"Scan", "Scan(1)", "Scan(2)"}, "Scan", "Scan(3)"},
                 {{"Scan(1)"}, "Scan", "Scan"},
                 {{"Scan(1)", "Scan"}, "Scan(1)", "Scan(2)"},
                 {{"Scan(1)"}, "Scan(1)", "Scan"},
                 {{"Scan", "My Scan(3)"}, "Scan", "Scan(1)"},
                 {{"A", "A(1)", "A(2)", "A(3)", "A(4)", "A(5)", "A(6)", "A(7)", "A(8)", "A(9)", "A(10)"}, "A", "A(11)"}};
    for (const auto& c : cases) EXPECT_EQ(VQUserClass::uniqueSiblingName(c.siblings, c.proposed), c.want) << c.proposed;

    // A folder's directory taken on disk (a leftover the store does not know) is not reused.
    testsupport::TempDir dir;
    files::createDirectories(dir.path() / "Work");
    files::createDirectories(dir.path() / "Work(1)");
    EXPECT_EQ(VQUserClass::uniqueSiblingName({}, "Work", dir.path().string()), "Work(2)");
    files::createDirectories(dir.path() / VQUserClass::folderDirectoryName("a/b"));
    EXPECT_EQ(VQUserClass::uniqueSiblingName({}, "a/b", dir.path().string()), "a/b(1)");
}

TEST(UniqueNames, DirectoryRuleAddsOneToTheHighestNumber) {
    testsupport::TempDir dir;
    auto p = [&](const char* n) { return (dir.path() / n).string(); };
    touch(p("Report(4)"));
    EXPECT_EQ(VQUserClass::ReturnNewName(p("Report")), "Report");
    touch(p("Report"));
    EXPECT_EQ(VQUserClass::ReturnNewName(p("Report")), "Report(5)");
    EXPECT_EQ(VQUserClass::ReturnNewPath(p("Report")), p("Report(5)"));
    // A numbered name that exists while its base does not still gets a free name.
    files::removeFile(p("Report"));
    EXPECT_EQ(VQUserClass::ReturnNewName(p("Report(4)")), "Report(4)(5)");
    // Hidden siblings count on disk even though listings skip them.
    touch(p(".original_x.jpg"));
    EXPECT_NE(VQUserClass::ReturnNewName(p(".original_x.jpg")), ".original_x.jpg");
}
