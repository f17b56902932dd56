#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "tests/support/TempHome.h"

namespace files = foundation::files;
using testsupport::TempDir;

TEST(CheckedJoin, RefusesNamesThatLeaveTheirDirectory) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {{"page.jpg", true}, {".original_page.jpg", true}, {"...", true}, {"a b(2)", true},
                 {"", false},        {".", false},                 {"..", false}, {"a/b", false},
                 {"/etc", false},    {std::string("a\0b", 3), false}};
    for (const auto& c : cases) {
        auto p = files::checkedJoin("/root/docs", c.name);
        EXPECT_EQ(p.has_value(), c.ok) << c.name;
        if (p) {
            EXPECT_TRUE(files::isInside("/root/docs", *p));
        }
    }
    EXPECT_EQ(files::checkedJoin("/r", {"a", "b"})->string(), "/r/a/b");
    EXPECT_FALSE(files::checkedJoin("/r", {"a", ".."}));
    EXPECT_FALSE(files::checkedJoin("", "a"));
    EXPECT_FALSE(files::isInside("/r/a", "/r/ab"));
    EXPECT_FALSE(files::isInside("/r/a", "/r/a/../b"));
}

TEST(FileWrites, ExclusiveCreateAndRenameNeverReplace) {
    TempDir dir;
    auto a = dir.path() / "a.jpg", b = dir.path() / "b.jpg";
    ASSERT_TRUE(files::createExclusive(a, std::string_view("first")));
    EXPECT_FALSE(files::createExclusive(a, std::string_view("second")));
    EXPECT_EQ(*files::readText(a), "first");

    ASSERT_TRUE(files::createExclusive(b, std::string_view("other")));
    EXPECT_FALSE(files::renameNoReplace(a, b));
    EXPECT_EQ(*files::readText(a), "first");
    EXPECT_EQ(*files::readText(b), "other");

    auto c = dir.path() / "c.jpg";
    EXPECT_TRUE(files::renameNoReplace(a, c));
    EXPECT_FALSE(files::exists(a));
    EXPECT_EQ(*files::readText(c), "first");
}

TEST(FileWrites, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
    TempDir dir;
    auto p = dir.path() / "DefaultSet.plist";
    ASSERT_TRUE(files::atomicWrite(p, std::string_view("one")));
    ASSERT_TRUE(files::atomicWrite(p, std::string_view("two, longer")));
    EXPECT_EQ(*files::readText(p), "two, longer");
    EXPECT_EQ(files::listDirectory(dir.path())->size(), 1u);
    EXPECT_FALSE(files::atomicWrite(dir.path() / "missing" / "x", std::string_view("x")));
}

TEST(FileWrites, ConcurrentExclusiveCreatesHaveOneWinner) {
    TempDir dir;
    auto p = dir.path() / "clash.jpg";
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { winners += files::createExclusive(p, std::string_view("x")) ? 1 : 0; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
}

TEST(DirectoryListing, EntriesSayWhichAreDirectoriesWithoutFollowingLinks) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "b-dir");
    ASSERT_TRUE(files::createExclusive(dir.path() / "a.jpg", std::string_view("x")));
    std::filesystem::create_directory_symlink(dir.path() / "b-dir", dir.path() / "c-link");
    auto entries = files::listDirectoryEntries(dir.path());
    ASSERT_TRUE(entries);
    std::vector<std::pair<std::string, bool>> got;
    for (auto& e : *entries) got.emplace_back(e.name, e.isDirectory);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"a.jpg", false}, {"b-dir", true}, {"c-link", false}}));
    EXPECT_FALSE(files::listDirectoryEntries(dir.path() / "a.jpg"));
    EXPECT_FALSE(files::listDirectoryEntries(dir.path() / "missing"));
}

// Reading outside data never blocks on a FIFO nor fails on a directory: only
// regular files (also through a link) are read.
TEST(FileReads, OnlyRegularFilesAreRead) {
    TempDir dir;
    auto file = dir.path() / "page.jpg";
    ASSERT_TRUE(files::atomicWrite(file, std::string_view("bytes")));
    std::filesystem::create_symlink(file, dir.path() / "link.jpg");
    EXPECT_EQ(files::readText(dir.path() / "link.jpg"), "bytes");
    EXPECT_EQ(files::readBytes(file)->size(), 5u);
    auto fifo = dir.path() / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    files::createDirectories(dir.path() / "folder.jpg");
    for (const auto& p : {fifo, dir.path() / "folder.jpg", dir.path() / "missing.jpg"}) {
        EXPECT_FALSE(files::readText(p)) << p;
        EXPECT_FALSE(files::readBytes(p)) << p;
    }
}

TEST(FileReads, ARegularFileIsReadOnlyWithinItsCapAndNothingElseIsReadAtAll) {
    TempDir dir;
    auto file = dir.path() / "journal.json";
    ASSERT_TRUE(files::atomicWrite(file, std::string_view("0123456789")));
    EXPECT_EQ(files::readRegularFile(file, 10), "0123456789");
    std::string why;
    EXPECT_EQ(files::readRegularFile(file, 9, &why), std::nullopt);
    EXPECT_NE(why.find("larger"), std::string::npos);

    auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // a plain read would wait for a writer for ever
    auto link = dir.path() / "link.json";
    std::filesystem::create_symlink(file, link);
    for (const auto& path : {fifo, link, dir.path(), dir.path() / "missing.json"})
        EXPECT_EQ(files::readRegularFile(path, 1 << 20), std::nullopt) << path;
}
