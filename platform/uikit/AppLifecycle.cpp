#include "platform/uikit/AppLifecycle.h"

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

}  // namespace uikit
