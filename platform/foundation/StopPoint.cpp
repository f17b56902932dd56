/*
 * Counts down the passes through one named point and kills the process at the chosen one; the
 * environment is read once, on first use, and setStopAt replaces the result under the same lock.
 */
#include "platform/foundation/StopPoint.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace foundation {
namespace {

struct Wanted {
    std::string name;
    long count = 1;
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// "save:3" gives the name "save" and count 3; in "a:b" the tail is no positive number, so the
// whole text is the name with count 1.
Wanted parse(const std::string& spec) {
    Wanted w{spec, 1};
    if (auto colon = spec.rfind(':'); colon != std::string::npos) {
        char* end = nullptr;
        long n = std::strtol(spec.c_str() + colon + 1, &end, 10);
        if (end && *end == '\0' && n > 0) w = {spec.substr(0, colon), n};
    }
    return w;
}

Wanted& wanted() {
    static Wanted w = [] {
        const char* spec = std::getenv("LUMADOC_STOP_AT");
        return spec && *spec ? parse(spec) : Wanted{};
    }();
    return w;
}

}  // namespace

void stopPoint(std::string_view name) {
    std::lock_guard guard(lock());
    auto& w = wanted();
    if (w.name.empty() || w.name != name) return;
    if (--w.count > 0) return;
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

void setStopAt(const std::string& spec) {
    std::lock_guard guard(lock());
    wanted() = spec.empty() ? Wanted{} : parse(spec);
}

}  // namespace foundation
