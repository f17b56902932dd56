#pragma once
#include <functional>
#include <utility>
#include <vector>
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
    // The insets the offset keeps to: contentInset, the safe area as the
    // adjustment behaviour asks, and the keyboard's part (keyboardInset).
    EdgeInsets adjustedContentInset() const;
    // The bottom inset follows the keyboard: the part of the view it covers
    // joins the inset (in place of the home indicator's band), so the last
    // rows scroll up above the keys. A list that shows while a field outside
    // it takes the keyboard (search results under the search bar) opts in;
    // the scroll view around the text being edited follows the keyboard
    // anyway while the keyboard-avoidance manager is on.
    bool adjustsForKeyboard = false;
    double keyboardInset() const;
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // The offset is kept within minContentOffset..maxContentOffset whenever
    // what bounds it changes: the content size, the insets (the keyboard's
    // part too) or the frame. Not while a finger or a pinch holds the content
    // (it springs back on release). Lists lay out the rows in view at once.
    void keepOffsetWithinContent();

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
    bool isZooming() const { return zooming_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    std::weak_ptr<ScrollViewDelegate> delegate;
    // Observers of the offset besides the delegate (key-value observation of
    // "contentOffset"): each runs after the delegate for as long as its owner lives.
    void addContentOffsetObserver(const std::shared_ptr<const void>& owner, std::function<void(ScrollView&)> observer);
    void removeContentOffsetObserver(const void* owner);
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    // The mouse wheel: move by (dx, dy) points within the limits; a pager
    // moves one page the way of the turn.
    void scrollBy(double dx, double dy);
    void scrollRectToVisible(const Rect& r, bool animated);

    void layoutSubviews() override;

protected:
    // Called whenever the offset changes (tables and collections lay out cells here).
    virtual void didScroll();
    Point clampOffset(Point p) const;

private:
    // After the 0.3 s animation, the delegate (if any) hears of its end.
    void afterAnimation(std::function<void(ScrollView&, ScrollViewDelegate&)> tell);
    void setup();
    std::vector<std::pair<std::weak_ptr<const void>, std::function<void(ScrollView&)>>> offsetObservers_;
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
