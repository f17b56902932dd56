#pragma once
// More of the scroll view: the end-of-drag report with the target offset,
// zooming to a rectangle, and whether the content can follow a finger.
#include "platform/uikit/ScrollView.h"

namespace uikit {

// A scroll view delegate that also implements this hears, as the finger
// lifts, the velocity (points per second) and the offset the scroll view will
// come to rest at, which it may change.
class ScrollViewWillEndDragging {
public:
    virtual ~ScrollViewWillEndDragging() = default;
    virtual void scrollViewWillEndDragging(ScrollView& sv, Point velocity, Point& targetContentOffset) = 0;
};

// Zooms so that the rectangle (in the zoomed view's unscaled coordinates)
// fills the bounds as far as the scale limits allow, and scrolls it into view.
void zoomToRect(ScrollView& sv, const Rect& rect, bool animated);

// Can the content move further in the direction of a finger movement of
// (dx, dy)? Only the dominant axis counts.
bool canScrollWithFingerMovement(const ScrollView& sv, double dx, double dy);

}  // namespace uikit
