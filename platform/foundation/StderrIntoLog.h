#pragma once
// While alive, what is written to the process's standard error goes into the
// log instead, each line after a prefix: for the short calls into libraries
// that talk on stderr by themselves (OpenCV's and GStreamer's warnings when a
// camera or video cannot be opened), so that the terminal carries only the
// app's own line. Anything another thread writes to stderr meanwhile goes
// into the log too; keep the span short. When stderr cannot be diverted it
// is left as it is.
#include <string>

namespace foundation {

class StderrIntoLog {
public:
    explicit StderrIntoLog(std::string prefix);
    ~StderrIntoLog();
    StderrIntoLog(const StderrIntoLog&) = delete;
    StderrIntoLog& operator=(const StderrIntoLog&) = delete;

private:
    std::string prefix_;
    int saved_ = -1;    // the real stderr, put back at the end
    int capture_ = -1;  // an unnamed file taking what is written meanwhile
};

}  // namespace foundation
