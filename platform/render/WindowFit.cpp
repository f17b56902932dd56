#include "platform/render/WindowFit.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Device.h"

namespace render {

WindowPlacement placeWindow(uikit::Size points, double scale, const std::optional<DesktopRect>& usable) {
    WindowPlacement p;
    p.scale = scale;
    if (usable && usable->w > kFrameRoomX && usable->h > kFrameRoomY && points.width > 0 && points.height > 0) {
        const double fit = std::min((usable->w - kFrameRoomX) / points.width, (usable->h - kFrameRoomY) / points.height);
        p.scale = std::min(scale, fit);
    }
    p.frame.w = int(std::lround(points.width * p.scale));
    p.frame.h = int(std::lround(points.height * p.scale));
    if (!usable) {
        p.centred = true;
        return p;
    }
    // Centred: the room left for the frame lies on each side, so the title
    // bar fits whether the desktop puts it above the given corner or puts
    // the window below it.
    p.frame.x = usable->x + std::max(0, (usable->w - p.frame.w) / 2);
    p.frame.y = usable->y + std::max(0, (usable->h - p.frame.h) / 2);
    return p;
}

DesktopRect resizedOnScreen(const DesktopRect& inside, int w, int h, const FrameExtents& frame,
                            const DesktopRect& usable) {
    // Along one axis: the start about the old centre, then within the area.
    auto place = [](int start, int oldLength, int length, int before, int after, int areaStart, int areaLength) {
        const int about = start + (oldLength - length) / 2;
        const int first = areaStart + before, last = areaStart + areaLength - after - length;
        return last < first ? first : std::clamp(about, first, last);
    };
    return {place(inside.x, inside.w, w, frame.left, frame.right, usable.x, usable.w),
            place(inside.y, inside.h, h, frame.top, frame.bottom, usable.y, usable.h), w, h};
}

std::optional<uikit::Size> turnedHost(uikit::Size host, unsigned mask) {
    if (mask == 0 || host.width <= 0 || host.height <= 0) return std::nullopt;
    const bool portraitAllowed = (mask & (uikit::OrientationMaskPortrait | uikit::OrientationMaskPortraitUpsideDown)) != 0;
    const bool landscapeAllowed = (mask & uikit::OrientationMaskLandscape) != 0;
    const bool landscape = host.width > host.height;
    if (landscape ? (!landscapeAllowed && portraitAllowed) : (!portraitAllowed && landscapeAllowed))
        return uikit::Size{host.height, host.width};
    return std::nullopt;
}

}  // namespace render
