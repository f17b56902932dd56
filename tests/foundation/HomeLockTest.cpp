// One running copy per home: who holds a home, through any path to it, and
// that a holder's end frees it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/HomeLock.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::HomeLock;
using Outcome = HomeLock::Outcome;

namespace {

// Another copy: the lock file opened on its own and locked, its id written
// as a holder writes it. Closing the descriptor is that copy's end.
int holdAsAnotherCopy(const fs::path& home, const std::string& id) {
    int fd = ::open((home / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
    (void)!::ftruncate(fd, 0);
    (void)!::pwrite(fd, id.data(), id.size(), 0);
    return fd;
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(HomeLock, OneHolderPerHomeThroughAnyPath) {
    testsupport::TempDir dir;
    const fs::path home = dir.path() / "home";
    // A home not made yet: made with its lock file and nothing else.
    auto first = HomeLock::acquire(home);
    EXPECT_EQ(first.outcome, Outcome::Held);
    EXPECT_EQ(listing(home), std::vector<std::string>{(home / ".lock").string()});
    EXPECT_EQ(files::readText(home / ".lock", 64).value_or(""), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(HomeLock::acquire(home).outcome, Outcome::Held);  // asked again by its holder
    HomeLock::release();

    const int other = holdAsAnotherCopy(home, "4242\n");
    ASSERT_GE(other, 0);
    fs::create_symlink(home, dir.path() / "link");
    struct Case {
        const char* name;
        fs::path path;
    } cases[] = {{"the home", home}, {"a symlink to it", dir.path() / "link"}, {"a path with dots", home / "." / "..." / ".."}};
    fs::create_directories(home / "...");
    const auto before = listing(home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = HomeLock::acquire(c.path);
        EXPECT_EQ(r.outcome, Outcome::InUse);
        EXPECT_EQ(r.holder, 4242);
        const auto message = HomeLock::inUseMessage(c.path, r);
        EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
        EXPECT_NE(message.find("process 4242"), std::string::npos) << message;
        EXPECT_EQ(listing(home), before);
    }
    // The other copy ends (a crash closes its descriptors too): the home is free.
    ::close(other);
    EXPECT_EQ(HomeLock::acquire(dir.path() / "link").outcome, Outcome::Held);
    // A second home for the same process lets the first one go.
    EXPECT_EQ(HomeLock::acquire(dir.path() / "second").outcome, Outcome::Held);
    const int again = holdAsAnotherCopy(home, "7\n");
    EXPECT_GE(again, 0);
    if (again >= 0) ::close(again);
    HomeLock::release();

    // A home that cannot be written and has no lock file yet: no lock, said why.
    if (::geteuid() != 0) {
        const fs::path readOnly = dir.path() / "read-only";
        fs::create_directories(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        auto r = HomeLock::acquire(readOnly);
        EXPECT_EQ(r.outcome, Outcome::Unlockable);
        EXPECT_NE(r.reason.find(".lock"), std::string::npos);
        fs::permissions(readOnly, fs::perms::owner_all);
    }
}
