/*
 * Appends timestamped lines to a local log file, using one process-wide state behind a mutex.
 * configure sets the path and must come first, since logEvent drops events until then and again
 * after reset. The file is opened and closed for each line, so no line waits in a buffer between
 * events.
 */
#include "platform/cloud/Analytics.h"

#include <cstdio>
#include <mutex>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace cloud {
namespace {
struct State {
    std::mutex mutex;
    std::filesystem::path file;
    bool configured = false;
};
State& state() {
    static State s;
    return s;
}

// Keeps a line on one line.
std::string flat(const std::string& s) {
    std::string out;
    for (char c : s) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    return out;
}

// Callers hold the state's mutex, so lines from two threads cannot mix. A file that does not open
// loses the line silently.
void append(const std::filesystem::path& file, const std::string& line) {
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}
}  // namespace

void Analytics::configure(const std::filesystem::path& logFile, const std::string& appID) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.file = logFile;
    s.configured = true;
    // Comes before the first append, because fopen creates a missing file but not its directories.
    foundation::files::createDirectories(logFile.parent_path());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f", foundation::Clock::now().secondsSince1970);
    append(logFile, std::string(stamp) + " configure " + flat(appID));
}

bool Analytics::isConfigured() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.configured;
}

void Analytics::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.configured) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f", foundation::Clock::now().secondsSince1970);
    std::string line = std::string(stamp) + " event " + flat(name);
    // The map gives the keys in sorted order: "open" with b=2 and a=1 ends as "event open a=1
    // b=2".
    for (const auto& [k, v] : parameters) line += " " + flat(k) + "=" + flat(v);
    append(s.file, line);
}

std::filesystem::path Analytics::logFile() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.file;
}

void Analytics::reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.file.clear();
    s.configured = false;
}

}  // namespace cloud
