/*
 * Appends each note under one mutex, reopening the file per call, so threads' lines never
 * interleave.
 */
#include "platform/foundation/Handoff.h"

#include <fstream>
#include <mutex>

#include "platform/foundation/AppPaths.h"

namespace foundation {

bool noteHandoff(const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    static std::mutex m;
    std::lock_guard lock(m);
    const auto home = AppPaths::home();
    if (home.empty()) return false;
    std::ofstream out(home / "handoff.log", std::ios::app);
    out << line << "\n";
    // Buffered text may fail only when written out, so flush before the stream's state becomes the
    // answer.
    out.flush();
    return bool(out);
}

}  // namespace foundation
