#include "platform/uikit/AppLifecycle.h"

#include <chrono>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace uikit {

namespace {
struct State {
    std::weak_ptr<ApplicationDelegate> delegate;
    bool background = false;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void AppLifecycle::setDelegate(std::weak_ptr<ApplicationDelegate> delegate) {
    state().delegate = std::move(delegate);
    state().background = false;
}

bool AppLifecycle::isInBackground() { return state().background; }

void AppLifecycle::enterBackground() {
    if (state().background) return;
    state().background = true;
    if (auto d = state().delegate.lock()) {
        d->applicationWillResignActive();
        d->applicationDidEnterBackground();
    }
}

void AppLifecycle::enterForeground() {
    if (!state().background) return;
    state().background = false;
    if (auto d = state().delegate.lock()) {
        d->applicationWillEnterForeground();
        d->applicationDidBecomeActive();
    }
}

void AppLifecycle::finishPendingWork(double backgroundSeconds) {
    // Animations take well under a second; the delayed calls apps chain
    // after them (a list reloaded, a notice posted) a little more.
    constexpr double kHorizon = 3;
    auto& loop = foundation::RunLoop::main();
    // One bound for all of it, however many rounds the work takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(backgroundSeconds);
    // Each round may start new work; a bounded number of rounds ends even
    // work that keeps starting more.
    for (int round = 0; round < 8; ++round) {
        size_t ran = loop.finishDelayedWithin(kHorizon);
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        // Only confirmed work is waited for: work nobody confirmed (text
        // recognition, an import not yet reviewed) is not, its results being
        // kept only when the user goes on.
        if (left.count() > 0 && (foundation::confirmedTasksInFlight() > 0 || loop.hasPendingTasks())) {
            foundation::drainConfirmedWork(left.count());
            ran += loop.finishDelayedWithin(kHorizon);
        }
        if (ran == 0) return;
    }
}

}  // namespace uikit
