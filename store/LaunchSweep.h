#pragma once
// The launch sweep: repairs links, deletes unsaved pages, removes the files
// the store recorded as going (tombstoned or unsaved pages, the list of
// going page files, and their siblings) and moves every other file no live
// row names into a new folder of recovered pages in Documents.
#include <cstddef>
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
