#include "platform/foundation/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/foundation/Files.h"

namespace foundation {
namespace {

std::mutex gMutex;
int gFd = -1;
std::filesystem::path gHome;

void releaseLocked() {
    if (gFd >= 0) ::close(gFd);  // the lock goes with the last descriptor
    gFd = -1;
    gHome.clear();
}

std::filesystem::path idFile(const std::filesystem::path& home) { return home / ".lock"; }

// The id the holder wrote after it took the lock; 0 when none can be read
// (never read through a link: the holder writes a file of its own there).
long holderOf(const std::filesystem::path& home) {
    const auto text = files::readText(idFile(home), 64, files::Links::refuse);
    if (!text) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text->c_str(), &end, 10);
    return end != text->c_str() && pid > 0 ? pid : 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

HomeLock::Result HomeLock::acquire(const std::filesystem::path& home) {
    std::lock_guard guard(gMutex);
    if (gFd >= 0 && gHome == home) return {Outcome::Held, 0, {}};
    releaseLocked();
    files::createDirectories(home);
    const auto fail = [&](int error) {
        return Result{Outcome::Unlockable, 0, home.string() + ": " + std::strerror(error)};
    };
    // The lock is on the home folder itself, not on a file in it: a file's
    // name can be removed or swapped for a link while its holder runs, and the
    // next copy would lock something else. A folder that holds anything (the
    // id file at least) cannot be removed, and locking it needs no right to
    // write, so a read-only home is held too.
    // The name is checked again once locked, in case the folder was replaced
    // between the open and the lock.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Close-on-exec: a program the app hands a file to never inherits the home.
        const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) return {Outcome::InUse, holderOf(home), {}};
            return fail(error);
        }
        struct stat locked {}, named {};
        if (::fstat(fd, &locked) != 0 || ::stat(home.c_str(), &named) != 0 || !sameFile(locked, named)) {
            ::close(fd);
            continue;
        }
        // Only for the second copy's message: a home that cannot be written
        // names no holder. Written as a new file put in place, so whatever
        // stood at the name (a link, a stale id) is replaced, never followed.
        (void)files::atomicWrite(idFile(home), std::to_string(::getpid()) + "\n");
        gFd = fd;
        gHome = home;
        return {Outcome::Held, 0, {}};
    }
    return {Outcome::Unlockable, 0, home.string() + ": the folder kept changing while it was being locked"};
}

void HomeLock::release() {
    std::lock_guard guard(gMutex);
    releaseLocked();
}

std::string HomeLock::inUseMessage(const std::filesystem::path& home, const Result& result) {
    std::string text = "Lumadoc is already running on the home " + home.string();
    if (result.holder > 0) text += " (process " + std::to_string(result.holder) + ")";
    return text + ". Close it first, or start this copy with another --home.";
}

std::optional<std::string> HomeLock::refusal(const std::filesystem::path& home, const std::string& program) {
    const auto result = acquire(home);
    if (result.outcome != Outcome::InUse) return std::nullopt;
    auto message = inUseMessage(home, result);
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    return message;
}

}  // namespace foundation
