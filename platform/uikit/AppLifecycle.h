#pragma once
// The application object's lifecycle: what it tells its delegate as the app
// leaves the foreground (the window minimised or hidden) and comes back (the
// window restored or shown again).
#include <memory>

namespace uikit {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
};

class AppLifecycle {
public:
    // The delegate the steps go to (held weakly); setting one (or none)
    // starts in the foreground.
    static void setDelegate(std::weak_ptr<ApplicationDelegate> delegate);
    static bool isInBackground();
    // The app leaves the foreground: will resign active, then did enter
    // background. Nothing when it is in the background already.
    static void enterBackground();
    // The app comes back: will enter foreground, then did become active.
    // Nothing when it is not in the background.
    static void enterForeground();
    // Quitting: what the user set going finishes before the app's stores
    // close. The actions of alerts confirmed during their closing
    // animation, the completions of animations under way and the delayed
    // calls due within a few seconds run now, in order; confirmed background
    // work (Dispatch.h: not the work nobody confirmed) runs to its end and
    // what it hands back to the main loop runs, until
    // none of these is left. The waits for background work take
    // `backgroundSeconds` at most in all (0 waits for none). Repeating
    // timers and calls due later are left.
    static void finishPendingWork(double backgroundSeconds = 10);
};

}  // namespace uikit
