// The log: diagnostics in the home's log file (held until it is named,
// rotated when it grows), the user's lines on the terminal, the capture of tests.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A file that is missing or empty gives an empty list, and a last line without its newline still
// counts as one.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "2024-05-01 09:30:00.250 test_foundation[4242] TEXT"
const std::regex kStamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [^ ]+\[\d+\] (.*)$)");

// Strips the stamp so tests compare message text alone. A line that does not match kStamped stays
// in the result behind "unstamped: ", so a comparison with the expected texts fails and shows it.
std::vector<std::string> textsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        std::smatch m;
        out.push_back(std::regex_match(l, m, kStamped) ? m[1].str() : "unstamped: " + l);
    }
    return out;
}

// The form a Tell line has on the terminal; the log file holds the same text without this program
// name in front.
std::string told(const std::string& line) { return std::string(program_invocation_short_name) + ": " + line + "\n"; }

// The log's destination and echo are state of the whole process, so TearDown puts both back for
// the next test. Inside these tests plain Log names the fixture, which is why calls are written
// foundation::Log.
class Log : public testing::Test {
protected:
    void TearDown() override {
        foundation::logToStderr();
        foundation::setLogEcho(false);
    }
    // New for each test, and removed only after TearDown has turned the log away from a file in
    // it.
    testsupport::TempDir dir;
};

TEST_F(Log, LinesBeforeTheFileWaitForItAndOnlyTheUsersLinesReachTheTerminal) {
    const auto file = dir.path() / "home" / "lumadoc.log";  // its folder is made
    CaptureStderr();
    foundation::holdLogUntilFile();
    foundation::Log("配置保存成功");
    foundation::Tell("home is held");
    ASSERT_TRUE(foundation::logToFile(file));
    foundation::Log("(null)");
    foundation::Log("****");
    EXPECT_EQ(GetCapturedStderr(), told("home is held"));
    // Held lines come first, in the order they were logged, then those written once the file is
    // open.
    EXPECT_EQ(textsOf(linesOf(file)), (std::vector<std::string>{"配置保存成功", "home is held", "(null)", "****"}));

    // Opened again (the next launch), the file goes on.
    foundation::logToStderr();
    ASSERT_TRUE(foundation::logToFile(file));
    foundation::Log("保存成功!");
    EXPECT_EQ(textsOf(linesOf(file)).back(), "保存成功!");
    // Four lines from the first opening plus one from the second: opening appends and does not
    // truncate.
    EXPECT_EQ(linesOf(file).size(), 5u);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Log, VerboseEchoesLogLinesOnceAndTheUsersLinesOnce) {
    const auto file = dir.path() / "lumadoc.log";
    foundation::setLogEcho(true);
    CaptureStderr();
    foundation::holdLogUntilFile();
    foundation::Log("before the file");
    ASSERT_TRUE(foundation::logToFile(file));
    foundation::Log("store path X");
    foundation::Tell("write failed: records");
    // The line logged while held must show once, not again when the file opens. Log lines are
    // echoed bare; only the Tell line carries the program name.
    EXPECT_EQ(GetCapturedStderr(), "before the file\nstore path X\n" + told("write failed: records"));
    EXPECT_EQ(textsOf(linesOf(file)),
              (std::vector<std::string>{"before the file", "store path X", "write failed: records"}));
}

TEST_F(Log, AGrownFileTurnsIntoOneOlderGenerationWithNoLineLostOrCut) {
    const auto file = dir.path() / "lumadoc.log";
    const auto older = dir.path() / "lumadoc.log.1";
    const std::uintmax_t cap = 1000;
    {
        std::ofstream(older) << "the generation before last\n";
        std::ofstream(file) << std::string(cap + 200, 'x') << "\n";  // left by an earlier run
    }
    ASSERT_TRUE(foundation::logToFile(file, cap));
    // 1200 letters and a newline make 1201 bytes, so the older generation was replaced, not
    // appended to.
    EXPECT_EQ(fs::file_size(older), cap + 201) << "an oversized file is turned over when opened";
    std::vector<std::string> written;
    for (int i = 0; i < 40; ++i) {
        // With a name and id as in the example at kStamped, a line takes 74 or 75 bytes. Thirteen
        // fit under 1000, so 40 lines turn the file over several times.
        written.push_back("line " + std::to_string(i) + " " + std::string(20, 'a' + i % 26));
        foundation::Log(written.back());
        // Checked after every line: the turnover has to come before the line that would pass the
        // cap.
        EXPECT_LE(fs::file_size(file), cap);
    }
    auto kept = textsOf(linesOf(older));
    const auto current = textsOf(linesOf(file));
    kept.insert(kept.end(), current.begin(), current.end());
    // Keeps the iterator arithmetic below within the written lines; the lower bound after it stops
    // an empty log from matching an empty tail.
    ASSERT_LE(kept.size(), written.size());
    ASSERT_GE(kept.size(), 2u);
    // The newest lines, whole and in order, with nothing missing between the two files.
    EXPECT_EQ(kept, std::vector<std::string>(written.end() - static_cast<long>(kept.size()), written.end()));
}

TEST_F(Log, APlaceThatIsNoRegularFileIsRefusedAtOnceAndTheLinesGoToTheTerminal) {
    const auto target = dir.path() / "elsewhere.txt";
    std::ofstream(target) << "the user's own\n";
    struct Case {
        const char* name;
        // Returns nothing because gtest's ASSERT macros need a void function.
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases{
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"link", [&](const fs::path& p) { fs::create_symlink(target, p); }},
        {"hard link", [&](const fs::path& p) { fs::create_hard_link(target, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / (std::string(c.name) + ".log");
        c.make(file);
        CaptureStderr();
        foundation::holdLogUntilFile();
        foundation::Log("held");
        EXPECT_FALSE(foundation::logToFile(file));  // a FIFO never blocks it
        foundation::Log("after");
        // This also ends the capture, so it runs once a round and its text is kept for the three
        // checks.
        const auto err = GetCapturedStderr();
        EXPECT_NE(err.find("held\n"), std::string::npos) << err;
        EXPECT_NE(err.find("the log file " + file.string() + " cannot be written"), std::string::npos) << err;
        EXPECT_NE(err.find("after\n"), std::string::npos) << err;
    }
    // Covers both the link and the hard link, each of which leads to this file.
    EXPECT_EQ(textOf(target), "the user's own\n");
}

// A log file made earlier with wider modes is kept to its owner from now on.
TEST_F(Log, AnExistingFileIsKeptToItsOwner) {
    const auto file = dir.path() / "lumadoc.log";
    std::ofstream(file) << "an earlier line\n";
    // Set outright, so the starting mode does not depend on the umask.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(foundation::logToFile(file));
    foundation::Log("a new line");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(linesOf(file).size(), 2u);
}

TEST_F(Log, ACaptureTakesTheLinesWhileAFileIsOpen) {
    const auto file = dir.path() / "lumadoc.log";
    ASSERT_TRUE(foundation::logToFile(file));
    {
        foundation::LogCapture capture;
        foundation::Log("captured");
        foundation::Tell("told");
        // A capture gets the text of a Tell line without the program name.
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"captured", "told"}));
    }
    foundation::Log("to the file");
    // Exactly one line: what was captured did not also go to the file.
    EXPECT_EQ(textsOf(linesOf(file)), std::vector<std::string>{"to the file"});
}

TEST(LogDeathTest, LinesHeldWhenTheProgramEndsWithoutAFileReachTheTerminal) {
    // The statement runs in a child process, so neither the exit nor the held lines touch this
    // one. std::exit runs exit handlers and static destructors, which _exit would skip.
    EXPECT_EXIT(
        {
            foundation::holdLogUntilFile();
            foundation::Log("held until the end");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "held until the end");
}

}  // namespace
