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

// The same, beside the launch: the rows are taken as they are now and read,
// with the trees listed, on another thread `readAfter` seconds from now (on
// the main loop's clock), so the first screens have the processor to
// themselves; what it found is carried out on the main thread, where `done`
// gets the report. Whatever came after this call is left as it is: a file
// changed since, a path listed as going since, a page not saved that came
// since (a capture or an import still open); and after a commit to the store
// it looks again (a few times at most, then it waits for the next launch).
// Main thread.
void startLaunchSweep(std::function<void(const SweepReport&)> done, double readAfter = 0);
