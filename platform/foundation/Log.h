#pragma once
// The platform log: plain text lines, no levels. Tests can capture them.
#include <functional>
#include <string>
#include <vector>

namespace foundation {

void Log(const std::string& line);

// While alive, log lines go to this capture instead of stderr.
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
