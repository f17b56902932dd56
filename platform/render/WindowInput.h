#pragma once
// What the desktop window's events do to the uikit window and the
// application: mouse press, drag and release are touches (none on the
// letterbox's bands), the wheel scrolls, ctrl + wheel pinches, typed text and
// keys go to the first responder (Escape to the alert shown), a new size turns or resizes the screen, and
// a hide or minimise sends the app to the background (a restore or show
// brings it back). Fed one event at a time by the window host, or by a test.
#include <memory>

#include "platform/render/WindowModule.h"
#include "platform/uikit/Window.h"

namespace render {

class WindowInput {
public:
    WindowInput(std::shared_ptr<uikit::Window> window, double scale);

    // Handles one event; true when it may have changed what shows.
    bool handle(const WindowEvent& e);
    // The pinch of ctrl + wheel ends once the wheel has been still for a
    // moment: true when it ended now.
    bool endIdlePinch(double now);
    bool pinching() const { return pinching_; }
    bool quit() const { return quit_; }

private:
    uikit::Point toPoint(int x, int y) const;
    void visibility(WindowEvent::Type type);
    void key(WindowEvent::Key k);

    std::shared_ptr<uikit::Window> window_;
    double scale_;
    bool quit_ = false, mouseDown_ = false, pinching_ = false;
    double pinchScale_ = 1, lastWheel_ = 0;
    uikit::Point pinchAt_;
    // The window has been on screen (exposed). Before that, the window
    // shows, hides and shows again as the renderer makes it anew; none of
    // that is the user leaving.
    bool exposed_ = false;
};

}  // namespace render
