#pragma once
// The desktop keys on a pop-up: Escape taps the pop-up's cancel control,
// Return its default one, as a click on either would.
#include <memory>

namespace uikit {

class Control;

struct KeyControls {
    std::weak_ptr<Control> cancel, confirm;
    // Taps the control when it can be tapped (in a window, shown, enabled);
    // false when it cannot.
    static bool tap(const std::weak_ptr<Control>& control);
};

}  // namespace uikit
