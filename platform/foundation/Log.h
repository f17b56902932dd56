#pragma once
// The platform log: plain text lines, no levels, the app's own texts as they
// stand. A program that opens a home keeps them in the home's log file
// (logToFile), as a phone's system log keeps an app's lines; a program that
// names no file (unit tests, a tool before its home) writes them to stderr.
// What the user must read on the terminal goes through Tell.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace foundation {

inline constexpr std::uintmax_t kLogFileMaxBytes = 4u << 20;
inline constexpr std::size_t kLogHeldLines = 1000;

// A diagnostic line: to the log file, else stderr.
void Log(const std::string& line);

// A line for the user on the terminal (stderr, after the program's name: the
// home's state, a refusal, the Wi-Fi address, a real error). It is kept in the
// log as well.
void Tell(const std::string& line);

// Lines logged from now on wait in memory (up to kLogHeldLines of them, the
// rest go to stderr) until logToFile names the file. A program that ends
// before naming one writes them to stderr as it exits.
void holdLogUntilFile();

// From now on log lines are appended to FILE, those held first. Each line
// begins with the wall-clock time and the program's name and process id.
// When the file grows past maxBytes it becomes FILE.1 (replacing an older
// one) and a new FILE begins. When FILE cannot be opened as a regular file
// the terminal is told so, the lines go to stderr, and the answer is false.
bool logToFile(const std::filesystem::path& file, std::uintmax_t maxBytes = kLogFileMaxBytes);
// Closes the file: lines go to stderr again.
void logToStderr();

// Verbose: log lines also go to stderr while they go to the file.
void setLogEcho(bool on);

// While alive, log lines go to this capture instead of the file or stderr.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
};

}  // namespace foundation
