/*
 * Points descriptor 2 at an in-memory file for the object's lifetime, then puts the real one back
 * and logs what was caught line by line, leaving out empty lines. A capture_ of -1 means nothing
 * was diverted, and the destructor then does nothing.
 */
#include "platform/foundation/StderrIntoLog.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "platform/foundation/Log.h"

namespace foundation {

namespace {
// What is kept of a library's talk: the first lines are what tell the cause.
constexpr off_t kKeptBytes = 16 * 1024;
}  // namespace

StderrIntoLog::StderrIntoLog(std::string prefix) : prefix_(std::move(prefix)) {
    // Text buffered so far belongs to the real stderr and must leave before the switch.
    std::fflush(stderr);
    capture_ = ::memfd_create("stderr-into-log", MFD_CLOEXEC);
    if (capture_ < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || ::dup2(capture_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        ::close(capture_);
        saved_ = capture_ = -1;
    }
}

StderrIntoLog::~StderrIntoLog() {
    if (capture_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::string text(static_cast<size_t>(kKeptBytes), '\0');
    // Reads from offset 0 whatever position the writes left; anything past kKeptBytes is dropped.
    const ssize_t n = ::pread(capture_, text.data(), text.size(), 0);
    ::close(capture_);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) Log(prefix_ + line);
        start = end + 1;
    }
}

}  // namespace foundation
