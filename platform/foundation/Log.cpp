#include "platform/foundation/Log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {
namespace {

struct Held {
    std::string stamped;  // as the file gets it
    std::string line;     // as stderr gets it
    bool told = false;    // already on the terminal (Tell, or echoed)
};

struct State {
    std::mutex mutex;
    std::vector<std::string>* capture = nullptr;
    int fd = -1;
    std::filesystem::path file;
    std::uintmax_t size = 0;
    std::uintmax_t maxBytes = kLogFileMaxBytes;
    bool holding = false;
    bool exitHookSet = false;
    std::vector<Held> held;
    bool echo = false;
};

// Never destroyed: threads and static destructors may still log while the program exits.
State& state() {
    static auto* s = new State;
    return *s;
}

const char* programName() { return program_invocation_short_name; }

// "2024-05-01 09:30:00.250 lumadoc[4242] LINE\n"
std::string stamped(const std::string& line) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char when[64];
    const size_t n = std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(when + n, sizeof when - n, ".%03ld", millis);
    return std::string(when) + " " + programName() + "[" + std::to_string(::getpid()) + "] " + line + "\n";
}

void toStderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Opens FILE for appending, refusing anything but a regular file of one
// name (a FIFO there would block the writer forever, a symbolic link or a
// second hard link would put the lines where another name shows them), and
// keeps it to its owner (0600), also when it was made with wider modes.
int openLogFile(const std::filesystem::path& file, std::uintmax_t& size, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return -1;
    }
    if (st.st_nlink > 1) {
        ::close(fd);
        error = "a file with more than one name (hard link)";
        return -1;
    }
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
        error = std::string("cannot be kept to its owner: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    size = static_cast<std::uintmax_t>(st.st_size);
    return fd;
}

// FILE becomes FILE.1 and a new FILE begins; without one, lines go to stderr.
void rotate(State& s) {
    ::close(s.fd);
    s.fd = -1;
    std::error_code ec;
    std::filesystem::rename(s.file, std::filesystem::path(s.file.string() + ".1"), ec);
    std::string error;
    s.fd = openLogFile(s.file, s.size, error);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// One stamped line into the file; a line the file cannot take goes to stderr unless it is there already.
void toFile(State& s, const std::string& text, const std::string& line, bool onTerminal) {
    if (s.fd >= 0 && s.size > 0 && s.size + text.size() > s.maxBytes) rotate(s);
    if (s.fd >= 0 && writeAll(s.fd, text)) {
        s.size += text.size();
        return;
    }
    if (!onTerminal) toStderr(line);
}

void releaseHeld(State& s) {
    for (const auto& h : s.held)
        if (!h.told) toStderr(h.line);
    s.held.clear();
    s.holding = false;
}

void releaseHeldAtExit() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    releaseHeld(s);
}

// The line into the log: capture, file, held or stderr. onTerminal: the caller has put it on the terminal.
void record(State& s, const std::string& line, bool onTerminal) {
    if (s.capture) {
        s.capture->push_back(line);
        return;
    }
    if (s.fd >= 0) {
        toFile(s, stamped(line), line, onTerminal);
        if (s.echo && !onTerminal) toStderr(line);
        return;
    }
    if (s.holding && s.held.size() < kLogHeldLines) {
        s.held.push_back({stamped(line), line, onTerminal || s.echo});
        if (s.echo && !onTerminal) toStderr(line);
        return;
    }
    if (!onTerminal) toStderr(line);
}

}  // namespace

void Log(const std::string& line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    record(s, line, false);
}

void Tell(const std::string& line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::fprintf(stderr, "%s: %s\n", programName(), line.c_str());
    record(s, line, true);
}

void holdLogUntilFile() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0) return;
    s.holding = true;
    if (!s.exitHookSet) s.exitHookSet = std::atexit(releaseHeldAtExit) == 0;
}

bool logToFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    auto& s = state();
    std::string why;
    {
        std::lock_guard lock(s.mutex);
        std::uintmax_t size = 0;
        const int fd = openLogFile(file, size, why);
        if (fd >= 0) {
            if (s.fd >= 0) ::close(s.fd);
            s.fd = fd;
            s.file = file;
            s.size = size;
            s.maxBytes = maxBytes;
            if (s.size >= s.maxBytes) rotate(s);
            for (const auto& h : s.held) toFile(s, h.stamped, h.line, h.told);
            s.held.clear();
            s.holding = false;
            return true;
        }
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        s.file.clear();
        releaseHeld(s);
    }
    Tell("the log file " + file.string() + " cannot be written (" + why + "); log lines go to stderr");
    return false;
}

void logToStderr() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.file.clear();
    releaseHeld(s);
}

void setLogEcho(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.echo = on;
}

LogCapture::LogCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capture = new std::vector<std::string>();
}

LogCapture::~LogCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    delete s.capture;
    s.capture = nullptr;
}

std::vector<std::string> LogCapture::lines() const {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.capture ? *s.capture : std::vector<std::string>{};
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const auto& l : lines())
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace foundation
