#pragma once
// Work shared out over threads that end with the call.
#include <functional>

namespace foundation {

// Runs `work` on the calling thread and on up to `threads - 1` helper threads
// started for it, and returns once every run has ended. Each run takes its
// share of the work itself (e.g. from an atomic counter). A helper that
// cannot be started is left out: the work is then done by fewer threads.
void workOnThreads(unsigned threads, const std::function<void()>& work);

// The cores this process may run on (its CPU affinity, which `taskset` or a
// container narrows), at least 1.
unsigned usableCores();

// How much a thread pool's threads give way to the main thread, which
// draws the interface and runs at the process's own priority: as nice
// values on the thread (threads they start inherit them). The global
// queue's threads take kBackgroundNiceness, long work that no screen waits
// on frame by frame (an import's encoding) kUtilityNiceness.
constexpr int kBackgroundNiceness = 5;
constexpr int kUtilityNiceness = 10;

// Lowers the calling thread's priority to `niceness` (never raises it).
void lowerCurrentThreadPriority(int niceness);

}  // namespace foundation
