#include "platform/foundation/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The id the holder wrote after it took the lock; 0 when none can be read.
long holderOf(int fd) {
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

}  // namespace

HomeLock::Result HomeLock::acquire(const std::filesystem::path& home) {
    std::lock_guard guard(gMutex);
    const auto path = home / ".lock";
    if (gFd >= 0 && gHome == home) return {Outcome::Held, 0, {}};
    releaseLocked();
    files::createDirectories(home);
    // Close-on-exec: a program the app hands a file to never inherits the home.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool writable = fd >= 0;
    // A home that cannot be written still takes a lock on a lock file that is there.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {Outcome::Unlockable, 0, path.string() + ": " + std::strerror(errno)};
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        Result result{Outcome::Unlockable, 0, {}};
        if (error == EWOULDBLOCK) result = {Outcome::InUse, holderOf(fd), {}};
        else result.reason = path.string() + ": " + std::strerror(error);
        ::close(fd);
        return result;
    }
    if (writable) {
        // Only for the second copy's message: a write that fails names no holder.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    }
    gFd = fd;
    gHome = home;
    return {Outcome::Held, 0, {}};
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
