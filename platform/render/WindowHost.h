#pragma once
// The desktop window: an SDL2 window the size of the device (times a scale)
// showing a uikit window, its events handled by WindowInput. It redraws
// after each turn of the run loop in which something changed.
#include <memory>
#include <string>

#include "platform/uikit/Window.h"

namespace render {

class WindowHost {
public:
    struct Options {
        double scale = 1;
        std::string title = "Lumadoc";
    };
    // True when a display is configured for SDL (X11 or Wayland).
    static bool displayConfigured();
    // Runs until the window is closed; 0 on a normal close, 1 when SDL could
    // not open a window (error says why).
    static int run(const std::shared_ptr<uikit::Window>& window, const Options& options, std::string* error);
    // A message in a small window of its own, shown until the user closes
    // it (before or instead of the app's window); false when none could be shown.
    static bool showMessage(const std::string& title, const std::string& text);
};

}  // namespace render
