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

}  // namespace foundation
