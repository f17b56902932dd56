/*
 * Scrolls by moving the origin of the view's own bounds, leaving the subviews where they are.
 * Pans, wheel steps and direct calls each work out an offset, set the bounds and call didScroll,
 * which tells the delegate and then the observers. The permitted range lies between
 * minContentOffset and maxContentOffset, which take in the insets, the safe area and the keyboard.
 * While dragging_ or zooming_ is set, keepOffsetWithinContent leaves the offset alone, so that a
 * gesture may run past the edges. The end of an animation or deceleration is reported by a run
 * loop task 0.3 seconds later, which holds the view weakly.
 */
#include "platform/uikit/ScrollView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ScrollViewSupport.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {
// A scroll view's pan: a movement the content cannot follow is left to an
// enclosing scroll view that can (a page that fits its width inside a paging
// scroll view lets the pager take the sideways swipe), and to an enclosing
// swipe from the screen's edge (the navigation's swipe back) that began there.
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
public:
    ScrollPanGestureRecognizer(ScrollView* owner, Action action) : PanGestureRecognizer(std::move(action)), owner_(owner) {}

protected:
    bool canBeginWith(Point start, Point now) const override {
        if (!PanGestureRecognizer::canBeginWith(start, now)) return false;
        const double dx = now.x - start.x, dy = now.y - start.y;
        // This view comes first: it gives way only when it has no room left in the direction of
        // the finger.
        if (canScrollWithFingerMovement(*owner_, dx, dy)) return true;
        for (View* v = owner_->superviewRaw(); v; v = v->superviewRaw()) {
            if (auto* outer = dynamic_cast<ScrollView*>(v);
                outer && outer->scrollEnabled && canScrollWithFingerMovement(*outer, dx, dy))
                return false;
            // A swipe back from the edge of a stack's own view (a pane, a
            // pop-over) is the stack's, not the list's.
            for (const auto& g : v->gestureRecognizers())
                if (auto* edge = dynamic_cast<ScreenEdgePanGestureRecognizer*>(g.get());
                    edge && edge->isEnabled() && edge->state() == GestureState::Possible) {
                    // The edge is that of v itself: in a pane whose left side is at x 300 in the
                    // window, a touch at 310 is 10 from the edge. A touch left of the view is
                    // negative and does not count.
                    const Point at = v->convertPointFrom(start, nullptr);
                    if (at.x >= 0 && at.x <= edge->edgeWidth) return false;
                }
        }
        // Nobody else can use the movement, so the pan begins here after all and the content can
        // bounce.
        return true;
    }

private:
    ScrollView* owner_;  // the scroll view owns its recogniser
};
}  // namespace

ScrollView::ScrollView() { setup(); }
ScrollView::ScrollView(const Rect& frame) : View(frame) { setup(); }

// Runs from the constructors, when no shared pointer to the view exists yet. The closures
// therefore hold plain `this`, which is enough because the view owns the recognisers.
void ScrollView::setup() {
    setClipsToBounds(true);
    pan_ = std::make_shared<ScrollPanGestureRecognizer>(this, [this](GestureRecognizer& g) {
        handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    pinch_ = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& g) {
        handlePinch(static_cast<PinchGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan_);
    addGestureRecognizer(pinch_);
}

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    markDisplayDirty();
    // Shrinking content can leave the offset past the new end: at offset 600 in a view 300 high
    // without insets, a new height of 400 brings it back to 100.
    keepOffsetWithinContent();
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    // A new bounds size changes the largest offset, even when the content stays the same.
    keepOffsetWithinContent();
}

void ScrollView::keepOffsetWithinContent() {
    if (dragging_ || zooming_) return;
    const Point at = contentOffset(), within = clampOffset(at);
    // Differences under half a point count as rounding, so they neither move the content nor
    // notify anyone.
    if (std::fabs(within.x - at.x) < 0.5 && std::fabs(within.y - at.y) < 0.5) return;
    setBounds({within, bounds().size});
    didScroll();
}

EdgeInsets ScrollView::adjustedContentInset() const {
    EdgeInsets e = contentInset;
    double band = 0;  // the home indicator's, when the safe area counts
    if (contentInsetAdjustmentBehavior != ContentInsetAdjustmentBehavior::Never) {
        EdgeInsets s = safeAreaInsets();
        bool vertical = contentInsetAdjustmentBehavior == ContentInsetAdjustmentBehavior::Always ||
                        contentSize_.height > bounds().height() || alwaysBounceVertical ||
                        contentInsetAdjustmentBehavior == ContentInsetAdjustmentBehavior::Automatic;
        // Only the top and bottom of the safe area are used; the left and right insets stay as
        // contentInset gives them.
        if (vertical) e.top += s.top, band = s.bottom;
    }
    // The keyboard covers the band too.
    e.bottom += std::max(band, keyboardInset());
    return e;
}

// Without adjustsForKeyboard, only the innermost scroll view around the first responder makes
// room, so nested ones do not each add the keyboard's height. The search starts at the responder's
// superview, so a responder that is itself a scroll view is passed over.
double ScrollView::keyboardInset() const {
    auto& app = Application::shared();
    if (!app.isKeyboardVisible()) return 0;
    bool follows = adjustsForKeyboard;
    if (!follows && app.keyboardAvoidance)
        // The nearest scroll view around the text being edited.
        if (auto* r = dynamic_cast<const View*>(app.firstResponder()))
            for (const View* up = r->superviewRaw(); up; up = up->superviewRaw())
                if (dynamic_cast<const ScrollView*>(up)) {
                    follows = up == this;
                    break;
                }
    return follows ? keyboardOverlap(*this) : 0;
}

Point ScrollView::minContentOffset() const {
    EdgeInsets e = adjustedContentInset();
    return {-e.left, -e.top};
}

// Never less than the minimum, as std::clamp requires. Content 200 high in a view 500 high with a
// top inset of 20 gives -20 for both ends, so it cannot scroll vertically.
Point ScrollView::maxContentOffset() const {
    EdgeInsets e = adjustedContentInset();
    Point mn = minContentOffset();
    return {std::max(mn.x, contentSize_.width + e.right - bounds().width()),
            std::max(mn.y, contentSize_.height + e.bottom - bounds().height())};
}

Point ScrollView::clampOffset(Point p) const {
    Point mn = minContentOffset(), mx = maxContentOffset();
    return {std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y)};
}

void ScrollView::didScroll() {
    if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
    if (offsetObservers_.empty()) return;
    // A copy, because an observer may add or remove observers while it runs, which would
    // invalidate the iteration. One removed during the pass is still called if its owner is alive.
    auto observers = offsetObservers_;
    for (auto& [owner, observer] : observers)
        if (!owner.expired()) observer(*this);
    std::erase_if(offsetObservers_, [](auto& o) { return o.first.expired(); });
}

// The owner is held weakly and sets the observer's lifetime: once it is gone the observer is no
// longer called, and the entry is erased on a later pass.
void ScrollView::addContentOffsetObserver(const std::shared_ptr<const void>& owner,
                                          std::function<void(ScrollView&)> observer) {
    if (owner && observer) offsetObservers_.emplace_back(owner, std::move(observer));
}

// Removes all of the owner's observers, along with those whose owner has gone.
void ScrollView::removeContentOffsetObserver(const void* owner) {
    std::erase_if(offsetObservers_, [owner](auto& o) {
        auto p = o.first.lock();
        return !p || p.get() == owner;
    });
}

// Takes p as given, without clamping; callers that need the range apply clampOffset first.
void ScrollView::setContentOffset(Point p, bool animated) {
    Rect b = bounds();
    if (b.origin == p) {
        // A caller that asked for animation may be waiting for its end, so it is told even though
        // nothing moves. Posting makes the call come after this method returns, as it does when
        // there is a move.
        if (animated)
            foundation::RunLoop::main().post([w = std::weak_ptr<View>(self())] {
                auto sv = std::static_pointer_cast<ScrollView>(w.lock());
                if (sv)
                    if (auto d = sv->delegate.lock()) d->scrollViewDidEndScrollingAnimation(*sv);
            });
        return;
    }
    // The offset takes its final value at once, so contentOffset() reads the target while the
    // animation runs.
    setBounds({p, b.size});
    didScroll();
    if (animated)
        afterAnimation([](ScrollView& sv, ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(sv); });
}

void ScrollView::scrollBy(double dx, double dy) {
    if (!scrollEnabled) return;
    Point o = contentOffset();
    if (!pagingEnabled) {
        setContentOffset(clampOffset({o.x + dx, o.y + dy}));
        return;
    }
    // A pager turns one whole page the way the wheel turned, and its
    // delegate hears that the scroll came to rest, as after a swipe.
    auto turn = [](double offset, double start, double page, double d) {
        if (d == 0 || page <= 0) return offset;
        return start + (std::round((offset - start) / page) + (d > 0 ? 1 : -1)) * page;
    };
    const Point min = minContentOffset();
    const Point target = clampOffset({turn(o.x, min.x, bounds().width(), dx), turn(o.y, min.y, bounds().height(), dy)});
    // At the first or last page the clamp gives back the same offset, and the delegate hears
    // nothing.
    if (target == o) return;
    setContentOffset(target);
    if (auto d = delegate.lock()) d->scrollViewDidEndDecelerating(*this);
}

// Moves no further than needed: with 300 points visible above the keyboard at offset 0, a
// rectangle from 350 to 400 scrolls to 100. One that sticks out on both sides is aligned to its
// left or top.
void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Rect b = bounds();
    b.size.height = std::max(0.0, b.height() - keyboardInset());  // the keys cover the rest
    Point o = b.origin;
    if (r.minX() < b.minX()) o.x = r.minX();
    else if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
    if (r.minY() < b.minY()) o.y = r.minY();
    else if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
    setContentOffset(clampOffset(o), animated);
}

void ScrollView::handlePan(PanGestureRecognizer& g) {
    if (!scrollEnabled) return;
    auto d = delegate.lock();
    switch (g.state()) {
        case GestureState::Began:
            dragging_ = true;
            decelerating_ = false;
            // Every later step is reckoned from this offset and the whole translation, so halving
            // past an edge does not build up from event to event.
            dragStartOffset_ = contentOffset();
            if (d) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        case GestureState::Changed: {
            Point t = g.translationInView(this);
            bool canX = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
            // Content that fits both ways still follows the finger vertically, so there is
            // something to bounce.
            bool canY = contentSize_.height > bounds().height() || alwaysBounceVertical || !canX;
            Point want{dragStartOffset_.x - (canX ? t.x : 0), dragStartOffset_.y - (canY ? t.y : 0)};
            Point c = clampOffset(want);
            if (bounces) {
                // Past the edges the content follows at half the finger's distance.
                want = {c.x + (want.x - c.x) / 2, c.y + (want.y - c.y) / 2};
            } else {
                want = c;
            }
            setBounds({want, bounds().size});
            didScroll();
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            dragging_ = false;
            Point v = g.velocityInView(this);
            Point o = contentOffset();
            Point target = o;
            bool decelerate = std::hypot(v.x, v.y) > 300 && g.state() == GestureState::Ended;
            if (pagingEnabled) {
                double w = bounds().width(), h = bounds().height();
                if (w > 0) {
                    double page = (o.x - minContentOffset().x) / w;
                    // A finger moving left has negative velocity and turns forward. At page 1.4 a
                    // quick swipe left goes to 2, a quick swipe right to 1, and a slow release to
                    // the nearest, 1.
                    double p = v.x < -300 ? std::ceil(page) : v.x > 300 ? std::floor(page) : std::round(page);
                    // However far the drag went, it ends at most one page from the page it started
                    // on; the vertical case has no such limit.
                    p = std::clamp(p, std::floor((dragStartOffset_.x - minContentOffset().x) / w) - 1,
                                   std::floor((dragStartOffset_.x - minContentOffset().x) / w) + 1);
                    target.x = minContentOffset().x + p * w;
                }
                if (h > 0 && contentSize_.height > h) {
                    double page = (o.y - minContentOffset().y) / h;
                    double p = v.y < -300 ? std::ceil(page) : v.y > 300 ? std::floor(page) : std::round(page);
                    target.y = minContentOffset().y + p * h;
                }
                // A pager reports the end of deceleration even when it already rests on its page.
                decelerate = true;
            } else if (decelerate) {
                // The sum of a velocity that shrinks by decelerationRate each millisecond. A rate
                // of 0.998 gives 0.499, so an upward swipe at 1000 points a second carries 499
                // points further. The offset runs against the finger, hence the minus.
                double k = decelerationRate / (1 - decelerationRate) / 1000;
                target = {o.x - v.x * k, o.y - v.y * k};
            }
            // This also brings back content released beyond an edge: the clamped target then
            // differs from the offset, however slow the finger was.
            target = clampOffset(target);
            // The delegate may put another target in place, so the result is clamped again.
            // Without a delegate the cast gives null and the step is skipped.
            if (auto* e = dynamic_cast<ScrollViewWillEndDragging*>(d.get())) {
                e->scrollViewWillEndDragging(*this, v, target);
                target = clampOffset(target);
            }
            if (d) d->scrollViewDidEndDragging(*this, decelerate || !(target == o));
            if (!(target == o)) {
                decelerating_ = true;
                setBounds({target, bounds().size});
                didScroll();
                View::animate(0.3, nullptr);
            }
            std::weak_ptr<View> weak = self();
            auto end = [weak] {
                auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
                if (!sv) return;
                sv->decelerating_ = false;
                if (auto dd = sv->delegate.lock()) dd->scrollViewDidEndDecelerating(*sv);
            };
            // The same condition as was passed to scrollViewDidEndDragging, so a delegate told to
            // expect deceleration also hears it end.
            if (decelerate || !(target == o)) foundation::RunLoop::main().postDelayed(0.3, end);
            break;
        }
        default: break;
    }
}

ViewPtr ScrollView::zoomView() {
    if (auto d = delegate.lock()) return d->viewForZoomingInScrollView(*this);
    return nullptr;
}

// Sets the scale outright, not on top of the last one, and keeps the anchor still on screen. With
// offset 100, anchor 250 and a doubled scale, the anchor sits 150 into the view, moves to 500 in
// the content, and the offset becomes 350.
void ScrollView::applyZoom(double scale, Point anchor) {
    auto v = zoomView();
    if (!v) return;
    Rect before = bounds();
    double ratio = scale / zoomScale_;
    zoomScale_ = scale;
    v->setTransform(AffineTransform::makeScale(scale, scale));
    Rect f = v->frame();
    // The zoomed view's frame starts at the content's origin.
    v->setCenter({v->center().x - f.minX(), v->center().y - f.minY()});
    // Outside a pinch this may itself move the offset, which is why the sums below use the bounds
    // saved before it.
    setContentSize(v->frame().size);
    // Keep the anchor point under the same place on screen.
    Point screenAnchor{anchor.x - before.x(), anchor.y - before.y()};
    Point newAnchor{anchor.x * ratio, anchor.y * ratio};
    Point o{newAnchor.x - screenAnchor.x, newAnchor.y - screenAnchor.y};
    setBounds({clampOffset(o), before.size});
    if (auto d = delegate.lock()) d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow.
    double s = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
    if (!zoomView()) return;
    Rect b = bounds();
    applyZoom(s, b.center());
    if (animated)
        afterAnimation([](ScrollView& sv, ScrollViewDelegate& d) {
            d.scrollViewDidEndZooming(sv, sv.zoomView().get(), sv.zoomScale_);
        });
}

void ScrollView::handlePinch(PinchGestureRecognizer& g) {
    auto v = zoomView();
    if (!v || maximumZoomScale <= minimumZoomScale) return;
    auto d = delegate.lock();
    Point anchor = g.locationInView(this);
    switch (g.state()) {
        case GestureState::Began:
            zooming_ = true;
            // The recogniser's scale counts from the start of the pinch, so it multiplies the zoom
            // the pinch began with.
            pinchStartZoom_ = zoomScale_;
            if (d) d->scrollViewWillBeginZooming(*this, v.get());
            [[fallthrough]];
        case GestureState::Changed: {
            double s = pinchStartZoom_ * g.scale;
            double lo = minimumZoomScale, hi = maximumZoomScale;
            if (bouncesZoom) {
                // Past the limits the zoom gives way slowly, and springs back on release.
                if (s > hi) s = hi * std::pow(s / hi, 0.3);
                if (s < lo) s = lo * std::pow(s / lo, 0.3);
            } else {
                s = std::clamp(s, lo, hi);
            }
            applyZoom(s, anchor);
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            // Cleared before the zoom springs back, so that setContentSize can correct the offset
            // again.
            zooming_ = false;
            double s = std::clamp(zoomScale_, minimumZoomScale, maximumZoomScale);
            if (s != zoomScale_) {
                applyZoom(s, bounds().center());
                View::animate(0.3, nullptr);
            }
            if (d) d->scrollViewDidEndZooming(*this, v.get(), zoomScale_);
            break;
        }
        default: break;
    }
}

// The timer matches the animation's length. The delegate is looked up when the timer fires, so one
// replaced in the meantime gets the call.
void ScrollView::afterAnimation(std::function<void(ScrollView&, ScrollViewDelegate&)> tell) {
    View::animate(0.3, nullptr);
    std::weak_ptr<View> weak = self();
    foundation::RunLoop::main().postDelayed(0.3, [weak, tell = std::move(tell)] {
        auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!sv) return;
        if (auto d = sv->delegate.lock()) tell(*sv, *d);
    });
}

void zoomToRect(ScrollView& sv, const Rect& rect, bool animated) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const Rect b = sv.bounds();
    // The smaller ratio lets the whole rectangle fit: 100 x 300 in bounds of 300 x 600 gives 2,
    // not 3.
    double s = std::min(b.width() / rect.width(), b.height() / rect.height());
    s = std::clamp(s, sv.minimumZoomScale, std::max(sv.minimumZoomScale, sv.maximumZoomScale));
    sv.setZoomScale(s, animated);
    // The scale was clamped just as setZoomScale does it, so a difference means there was no view
    // to zoom.
    if (sv.zoomScale() != s) return;  // nothing to zoom
    // The rectangle's centre, now at the new scale, in the middle of the bounds.
    const Point mn = sv.minContentOffset(), mx = sv.maxContentOffset();
    const Point c{rect.midX() * s - b.width() / 2, rect.midY() * s - b.height() / 2};
    // Not passed as animated: the zoom has already arranged its own end callback.
    sv.setContentOffset({std::clamp(c.x, mn.x, mx.x), std::clamp(c.y, mn.y, mx.y)});
}

// The larger component picks the axis, a tie going to the vertical. A finger moving left or up
// needs room towards the maximum, the other way towards the minimum. The slack makes an offset
// within half a point of an edge count as being there, so the pan can pass to an outer view.
bool canScrollWithFingerMovement(const ScrollView& sv, double dx, double dy) {
    if (!sv.scrollEnabled) return false;
    const Point o = sv.contentOffset(), mn = sv.minContentOffset(), mx = sv.maxContentOffset();
    constexpr double kSlack = 0.5;
    if (std::fabs(dx) > std::fabs(dy)) return dx < 0 ? o.x < mx.x - kSlack : o.x > mn.x + kSlack;
    return dy < 0 ? o.y < mx.y - kSlack : o.y > mn.y + kSlack;
}

}  // namespace uikit
