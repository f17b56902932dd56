// One running copy per home: who holds a home, through any path to it,
// whatever becomes of the lock file's name, and that a holder's end frees it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// Another copy of the program: a child process that takes the home as the
// program does and holds it until it is told to end (its end is a crash's:
// nothing is let go by hand).
class OtherCopy {
public:
    explicit OtherCopy(const fs::path& home) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            const char held = HomeLock::acquire(home).outcome == Outcome::Held ? 'H' : '-';
            (void)!::write(fromChild[1], &held, 1);
            char end;
            (void)!::read(toChild[0], &end, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        end_ = toChild[1];
        char held = '-';
        held_ = pid_ > 0 && ::read(fromChild[0], &held, 1) == 1 && held == 'H';
        ::close(fromChild[0]);
    }
    ~OtherCopy() { end(); }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    void end() {
        if (end_ >= 0) ::close(end_);
        end_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    bool held_ = false;
};

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(HomeLock, OneHolderPerHomeWhateverBecomesOfTheLockFile) {
    testsupport::TempDir dir;
    const fs::path elsewhere = dir.path() / "elsewhere.txt";
    ASSERT_TRUE(files::atomicWrite(elsewhere, std::string("1\n")));
    // What happens to "<home>/.lock" while the other copy holds the home.
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock)> change;
        bool holderNamed;  // the message can still name the holder
    } cases[] = {
        {"left as it is", [](const fs::path&) {}, true},
        {"removed", [](const fs::path& lock) { fs::remove(lock); }, false},
        {"a link to a file elsewhere",
         [&](const fs::path& lock) {
             fs::remove(lock);
             fs::create_symlink(elsewhere, lock);
         },
         false},
        {"a dangling link",
         [&](const fs::path& lock) {
             fs::remove(lock);
             fs::create_symlink(dir.path() / "nothing", lock);
         },
         false},
        {"a FIFO",
         [](const fs::path& lock) {
             fs::remove(lock);
             ::mkfifo(lock.c_str(), 0644);
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = dir.path() / ("home" + std::to_string(++n));
        const fs::path link = dir.path() / ("link" + std::to_string(n));
        fs::create_symlink(home, link);
        HomeLock::release();  // the child must not inherit a lock of ours
        OtherCopy other(home);
        ASSERT_TRUE(other.held());
        // A home locked by another: made with its id file and nothing else.
        EXPECT_EQ(listing(home), std::vector<std::string>{(home / ".lock").string()});
        EXPECT_EQ(files::readText(home / ".lock", 64).value_or(""), std::to_string(other.pid()) + "\n");
        c.change(home / ".lock");
        fs::create_directories(home / "...");
        const auto before = listing(home);
        for (const auto& path : {home, link, home / "." / "..." / ".."}) {
            SCOPED_TRACE(path.string());
            auto r = HomeLock::acquire(path);
            EXPECT_EQ(r.outcome, Outcome::InUse);
            EXPECT_EQ(r.holder, c.holderNamed ? other.pid() : 0);
            const auto message = HomeLock::inUseMessage(path, r);
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_EQ(message.find("process") != std::string::npos, c.holderNamed) << message;
            EXPECT_EQ(listing(home), before);  // a refused copy writes nothing
        }
        // The other copy ends: the home is free, and its new holder's id
        // replaces whatever stood at the name, never written through a link.
        other.end();
        EXPECT_EQ(HomeLock::acquire(link).outcome, Outcome::Held);
        EXPECT_EQ(HomeLock::acquire(link).outcome, Outcome::Held);  // asked again by its holder
        EXPECT_EQ(files::readText(home / ".lock", 64, files::Links::refuse).value_or(""),
                  std::to_string(::getpid()) + "\n");
        EXPECT_EQ(files::readText(elsewhere, 64).value_or(""), "1\n");
    }
    // A second home for the same process lets the first one go.
    const fs::path first = dir.path() / "home1";
    EXPECT_EQ(HomeLock::acquire(dir.path() / "second").outcome, Outcome::Held);
    {
        OtherCopy other(first);
        EXPECT_TRUE(other.held());
    }
    HomeLock::release();
}

TEST(HomeLock, ReadOnlyAndUnusableHomes) {
    testsupport::TempDir dir;
    // A home that cannot be written is still held; it just names no holder.
    if (::geteuid() != 0) {
        const fs::path readOnly = dir.path() / "read-only";
        fs::create_directories(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(HomeLock::acquire(readOnly).outcome, Outcome::Held);
        EXPECT_TRUE(listing(readOnly).empty());
        {
            OtherCopy other(readOnly);
            EXPECT_FALSE(other.held());
        }
        HomeLock::release();
        fs::permissions(readOnly, fs::perms::owner_all);
    }
    // A home that is not a folder cannot be locked: the program runs without
    // the lock and says why.
    const fs::path file = dir.path() / "a-file";
    ASSERT_TRUE(files::atomicWrite(file, std::string("x")));
    auto r = HomeLock::acquire(file);
    EXPECT_EQ(r.outcome, Outcome::Unlockable);
    EXPECT_NE(r.reason.find(file.string()), std::string::npos) << r.reason;
}
