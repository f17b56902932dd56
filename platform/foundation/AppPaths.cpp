/*
 * Settles one home directory for the process and derives the app's other paths from it. The choice
 * is made on the first request or by setHome, then kept in gHome under gMutex, so a later change
 * to the environment doesn't move it.
 */
#include "platform/foundation/AppPaths.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/Files.h"

namespace foundation {
namespace {
std::mutex gMutex;
std::filesystem::path gHome;

std::filesystem::path homeOrDefault() {
    std::lock_guard lock(gMutex);
    if (gHome.empty()) gHome = AppPaths::resolveHome("");
    return gHome;
}
}  // namespace

// A variable set to an empty string counts as unset. With only HOME=/home/u set, the result is
// /home/u/.local/share/lumadoc.
std::filesystem::path AppPaths::resolveHome(const std::string& homeArgument) {
    if (!homeArgument.empty()) return homeArgument;
    if (const char* h = std::getenv("LUMADOC_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "lumadoc";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/lumadoc";
}

void AppPaths::setHome(const std::filesystem::path& home) {
    {
        std::lock_guard lock(gMutex);
        gHome = home;
    }
    // Runs after the lock is released, so path lookups on other threads don't wait for the disk.
    for (const char* sub : {"Documents", "tmp", "Photos", "Outbox", "Shared"}) files::createDirectories(home / sub);
}

std::filesystem::path AppPaths::home() { return homeOrDefault(); }
std::filesystem::path AppPaths::documents() { return homeOrDefault() / "Documents"; }
std::filesystem::path AppPaths::tmp() { return homeOrDefault() / "tmp"; }
std::filesystem::path AppPaths::photos() { return homeOrDefault() / "Photos"; }
std::filesystem::path AppPaths::outbox() { return homeOrDefault() / "Outbox"; }
std::filesystem::path AppPaths::shared() { return homeOrDefault() / "Shared"; }
std::filesystem::path AppPaths::logFile() { return homeOrDefault() / "lumadoc.log"; }

}  // namespace foundation
