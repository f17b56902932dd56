#pragma once
// Where the desktop window opens and what shape it takes: a device's screen
// at the scale asked for, lowered when that would not fit the usable part of
// the desktop, placed wholly on it; and the shape the window turns to when
// the screen shown allows only the other orientation (an iPhone's signature
// pad, in landscape).
#include <optional>

#include "platform/render/WindowModule.h"
#include "platform/uikit/Geometry.h"

namespace render {

struct WindowPlacement {
    double scale = 1;
    DesktopRect frame;  // the window's inside, in desktop pixels
    bool centred = false;  // placed by the desktop (frame's x and y unset)
};

// Room the window manager's frame takes around a window (title bar above,
// borders), which the window must leave on the screen too.
constexpr int kFrameRoomX = 16, kFrameRoomY = 48;

// The window for a screen of `points` at `scale`, on `usable` (none: the
// desktop is unknown, the scale is kept and the window centred by the desktop).
WindowPlacement placeWindow(uikit::Size points, double scale, const std::optional<DesktopRect>& usable);

// A window's inside after it takes the size w x h: about its centre, so a
// window that turns and turns back comes back where it was, then moved with
// its frame wholly onto `usable` as far as its size allows (its top-left
// corner kept on when it is larger).
DesktopRect resizedOnScreen(const DesktopRect& inside, int w, int h, const FrameExtents& frame,
                            const DesktopRect& usable);

// The host's new size when the orientations allowed (`mask`, as
// uikit::InterfaceOrientationMask; 0 allows every one) leave out the shape
// it has and allow the other: the host turned. None when it may stay.
std::optional<uikit::Size> turnedHost(uikit::Size host, unsigned mask);

}  // namespace render
