#pragma once
// The launch sweep: repairs links, deletes unsaved pages, removes the files
// the store recorded as going (tombstoned or unsaved pages, the list of
// going page files, and their siblings) and moves every other file no live
// row names into a new folder of recovered pages in Documents.
#include <cstddef>
#include <functional>
#include <string>

struct SweepReport {
    enum class Outcome {
        Skipped,  // the store or the tree could not be trusted or read: nothing changed
        Swept,
        Damaged,  // live documents without page rows beside their files: nothing removed
    };
    Outcome outcome = Outcome::Skipped;
    std::size_t recovered = 0;    // files moved aside
    std::string recoveredFolder;  // where they went
};

inline constexpr const char* kRecoveredPagesFolder = "Recovered Pages";

// Main thread, at launch.
SweepReport launchSweep();

// The same, with the rows read and the trees listed on another thread while
// the launch goes on; what it found is carried out on the main thread, where
// `done` gets the report. Anything changed since it looked is left as it is:
// a file or directory changed since the start, and after a commit to the
// store it looks again (a few times at most, then it waits for the next
// launch). Main thread.
void startLaunchSweep(std::function<void(const SweepReport&)> done);
