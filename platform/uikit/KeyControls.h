#pragma once
// The desktop keys on a pop-up: Escape taps the pop-up's cancel control,
// Return its default one, as a click on either would; Escape on a pop-up
// that a tap outside closes closes it, as that tap does.
#include <functional>
#include <memory>

#include "platform/uikit/View.h"

namespace uikit {

class Control;

struct KeyControls {
    std::weak_ptr<Control> cancel, confirm;
    // Taps the control when it can be tapped (in a window, shown, enabled);
    // false when it cannot.
    static bool tap(const std::weak_ptr<Control>& control);
};

// The view around a pop-up that closes it when tapped (a drop-down menu's
// surroundings, a sheet's dimmed back). Escape does what its tap does while
// it shows.
class Backdrop : public View {
public:
    Backdrop(const Rect& frame, std::function<void()> tapped);
    bool cancelKey() override;
    bool closedByTapAround() const override { return true; }

private:
    std::function<void()> tapped_;
};

// The front-most view shown in a tree that a tap around closes (a
// Backdrop, a menu any tap dismisses), or null: a screen asked for Escape
// closes it first.
View* frontClosedByTapAround(View& root);

}  // namespace uikit
