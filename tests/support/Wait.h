#pragma once
// Waiting for work that ends by itself: the main loop turns in real time
// until the condition holds. The bound is generous, so a loaded machine only
// makes the wait longer; it fails the wait only when the work never ends.
#include <chrono>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace testsupport {

constexpr double kWorkBoundSeconds = 120;

template <class Done>
bool waitFor(Done done, double seconds = kWorkBoundSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        foundation::RunLoop::main().runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace testsupport
