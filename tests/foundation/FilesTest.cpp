#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/foundation/Discard.h"
#include "platform/foundation/Dispatch.h"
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
        // The text form joins as the path form does, with or without a trailing separator.
        for (const char* dir : {"/root/docs", "/root/docs/", "docs", "/"})
            EXPECT_EQ(files::checkedJoinString(dir, c.name),
                      c.ok ? files::checkedJoin(dir, c.name)->string() : std::string())
                << dir << " " << c.name;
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
    EXPECT_EQ(*files::readText(a, 1 << 30), "first");

    ASSERT_TRUE(files::createExclusive(b, std::string_view("other")));
    EXPECT_FALSE(files::renameNoReplace(a, b));
    EXPECT_EQ(*files::readText(a, 1 << 30), "first");
    EXPECT_EQ(*files::readText(b, 1 << 30), "other");

    auto c = dir.path() / "c.jpg";
    EXPECT_TRUE(files::renameNoReplace(a, c));
    EXPECT_FALSE(files::exists(a));
    EXPECT_EQ(*files::readText(c, 1 << 30), "first");
}

TEST(FileWrites, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
    TempDir dir;
    auto p = dir.path() / "DefaultSet.plist";
    ASSERT_TRUE(files::atomicWrite(p, std::string_view("one")));
    ASSERT_TRUE(files::atomicWrite(p, std::string_view("two, longer")));
    EXPECT_EQ(*files::readText(p, 1 << 30), "two, longer");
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

// Reads of whole files take a regular file within the caller's cap and
// nothing else: never a FIFO (which would block the reader), a directory,
// a file past the cap (also one whose size the kernel does not tell), nor a
// link where links are refused.
TEST(FileReads, OnlyARegularFileWithinItsCapIsRead) {
    TempDir dir;
    auto file = dir.path() / "journal.json";
    ASSERT_TRUE(files::atomicWrite(file, std::string_view("0123456789")));
    auto link = dir.path() / "link.json";
    std::filesystem::create_symlink(file, link);
    auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    files::createDirectories(dir.path() / "folder.json");
    const std::filesystem::path procFile = "/proc/self/status";  // regular, st_size 0, longer than 10 bytes
    auto zero = dir.path() / "zero.json";
    std::filesystem::create_symlink("/dev/zero", zero);
    auto huge = dir.path() / "huge.json";  // a sparse terabyte that starts as the small file does
    std::filesystem::copy_file(file, huge);
    std::filesystem::resize_file(huge, std::uintmax_t(1) << 40);

    struct Case {
        std::filesystem::path path;
        std::uintmax_t cap;
        files::Links links;
        std::optional<std::string> text;
        std::string why;  // part of the reason given when refused
    } cases[] = {
        {file, 10, files::Links::follow, "0123456789", ""},
        {file, 9, files::Links::follow, std::nullopt, "larger"},
        {link, 10, files::Links::follow, "0123456789", ""},
        {link, 10, files::Links::refuse, std::nullopt, ""},
        {fifo, 1 << 20, files::Links::follow, std::nullopt, "not a regular file"},
        {dir.path() / "folder.json", 1 << 20, files::Links::follow, std::nullopt, "not a regular file"},
        {dir.path() / "missing.json", 1 << 20, files::Links::follow, std::nullopt, ""},
        {procFile, 10, files::Links::follow, std::nullopt, "larger"},
        {zero, 1 << 20, files::Links::follow, std::nullopt, "not a regular file"},
        {huge, 1 << 20, files::Links::follow, std::nullopt, "larger"},
    };
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + " cap " + std::to_string(c.cap));
        std::string why;
        EXPECT_EQ(files::readText(c.path, c.cap, c.links, &why), c.text);
        auto bytes = files::readBytes(c.path, c.cap, c.links);
        EXPECT_EQ(bytes.has_value(), c.text.has_value());
        if (c.text) EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.text);
        else EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // The head of a file and a copy take the same files by the same rules
        // (they read no further than the size the kernel tells: not the /proc file's).
        if (c.path == procFile) continue;
        auto head = files::readHead(c.path, 4, c.cap, c.links);
        EXPECT_EQ(head.has_value(), c.text.has_value());
        if (c.text && head) {
            EXPECT_EQ(std::string(head->begin(), head->end()), c.text->substr(0, 4));
        }
        auto copy = dir.path() / ("copy" + std::to_string(copies++));
        EXPECT_EQ(files::copyRegular(c.path, copy, c.cap, c.links), c.text.has_value());
        if (c.text) EXPECT_EQ(files::readText(copy, 1 << 20), c.text);
        else EXPECT_FALSE(files::exists(copy));
    }
    // A copy never replaces what is there.
    EXPECT_FALSE(files::copyRegular(file, link, 1 << 20));
    // A file whose size the kernel does not tell is read whole within the cap.
    auto status = files::readText(procFile, 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
}

// Paths discarded leave their place at once (a new file may take it), are
// gone from tmp/ once the global queue has run, and a link goes without its
// target. A path inside another one listed, or one already gone, is no error.
TEST(Discard, PathsLeaveAtOnceAndAreDeletedLater) {
    testsupport::TempHome home;
    const auto docs = home.documents(), outside = home.path() / "outside.jpg";
    ASSERT_TRUE(files::createDirectories(docs / "A/B" / "pages"));
    ASSERT_TRUE(files::createDirectories(docs / "C"));
    for (auto p : {docs / "A/B/pages/1.jpg", docs / "A/B/pages/.original_1.jpg", docs / "C/1.jpg", outside})
        ASSERT_TRUE(files::createExclusive(p, std::string_view("x")));
    std::filesystem::create_symlink(outside, docs / "link.jpg");
    struct Case {
        std::filesystem::path path;
        bool existed;
    } cases[] = {
        {docs / "A/B/pages/1.jpg", true},  // inside a directory listed after it
        {docs / "A/B", true},              // a directory with its tree
        {docs / "C/1.jpg", true},          // the same name as the first, elsewhere
        {docs / "link.jpg", true},         // a link: the link goes, its target stays
        {docs / "never.jpg", false},       // already gone
    };
    std::vector<std::filesystem::path> paths;
    for (auto& c : cases) {
        EXPECT_EQ(std::filesystem::symlink_status(c.path).type() != std::filesystem::file_type::not_found, c.existed)
            << c.path;
        paths.push_back(c.path);
    }
    files::discardInBackground(paths);
    for (auto& c : cases) EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), std::filesystem::file_type::not_found) << c.path;
    EXPECT_TRUE(files::createExclusive(docs / "C/1.jpg", std::string_view("new")));  // the place is free
    ASSERT_TRUE(foundation::drainForTests());
    EXPECT_TRUE(files::listDirectory(home.path() / "tmp").value_or(std::vector<std::string>{"?"}).empty());
    EXPECT_EQ(*files::readText(outside, 1 << 20), "x");
    EXPECT_EQ(*files::readText(docs / "C/1.jpg", 1 << 20), "new");
    EXPECT_TRUE(files::isDirectory(docs / "A"));
}
