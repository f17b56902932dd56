#pragma once
#include <functional>
// The scroll view: content size and offset (the bounds origin), insets,
// paging, bounce back to the edges, and zooming one view between limits.
#include <memory>

#include "platform/uikit/Gesture.h"
#include "platform/uikit/View.h"

namespace uikit {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The finger lifts: the velocity (points per second) and the offset the
    // scroll view will come to rest at, which the delegate may change.
    virtual void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& targetContentOffset) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual ViewPtr viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View*) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View*, double scale) {}
};

enum class ContentInsetAdjustmentBehavior { Automatic, ScrollableAxes, Never, Always };

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    std::string className() const override { return "UIScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset;
    ContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Automatic;
    EdgeInsets adjustedContentInset() const;
    Point minContentOffset() const;
    Point maxContentOffset() const;

    bool scrollEnabled = true;
    bool pagingEnabled = false;
    bool bounces = true;
    bool bouncesZoom = true;
    bool alwaysBounceVertical = false, alwaysBounceHorizontal = false;
    bool showsVerticalScrollIndicator = true, showsHorizontalScrollIndicator = true;
    bool scrollsToTop = true;
    double decelerationRate = 0.998;  // normal; 0.99 is fast

    double minimumZoomScale = 1, maximumZoomScale = 1;
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that the rectangle (in the zoomed view's unscaled coordinates)
    // fills the bounds as far as the scale limits allow, and scrolls it into view.
    void zoomToRect(const Rect& rect, bool animated);
    // Can the content move further in the direction of a finger movement of
    // (dx, dy)? Only the dominant axis counts.
    bool canScrollWithFingerMovement(double dx, double dy) const;
    bool isZooming() const { return zooming_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    std::weak_ptr<ScrollViewDelegate> delegate;
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    // The mouse wheel: move by (dx, dy) points within the limits.
    void scrollBy(double dx, double dy);
    void scrollRectToVisible(const Rect& r, bool animated);

protected:
    // Called whenever the offset changes (tables and collections lay out cells here).
    virtual void didScroll();
    Point clampOffset(Point p) const;

private:
    // After the 0.3 s animation, the delegate (if any) hears of its end.
    void afterAnimation(std::function<void(ScrollView&, ScrollViewDelegate&)> tell);
    void setup();
    void handlePan(PanGestureRecognizer& g);
    void handlePinch(PinchGestureRecognizer& g);
    void applyZoom(double scale, Point anchorInContent);
    ViewPtr zoomView();
    Size contentSize_;
    double zoomScale_ = 1;
    double pinchStartZoom_ = 1;
    bool zooming_ = false, dragging_ = false, decelerating_ = false;
    Point dragStartOffset_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
};

}  // namespace uikit
