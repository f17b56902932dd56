/*
 * Turns touches into gesture states and runs the actions attached to each recogniser. The touch
 * handlers of the subclasses judge distance and time in window coordinates and ask for a new state
 * through setState(), which decides whether the change is allowed, tells GestureArbiter and fires
 * the actions. A recogniser that has failed or ended ignores further touches until reset() makes
 * it Possible again. Taps and long presses also depend on main run loop timers, and pinches arrive
 * through pinch() instead of the touch handlers. Recognisers must be owned by a shared_ptr,
 * because setState() and the timers call shared_from_this().
 */
#include "platform/uikit/Gesture.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/GestureArbiter.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// ---- GestureRecognizer ----

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) addAction(std::move(action));
}
GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addAction(Action action) { actions_.push_back({false, {}, std::move(action)}); }
// The target is not kept alive by this entry; once it is gone, fire() skips the action.
void GestureRecognizer::addTarget(const std::weak_ptr<const void>& target, Action action) {
    actions_.push_back({true, target, std::move(action)});
}

void GestureRecognizer::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!on) {
        // Actions hear of the cancellation before reset() clears the state; reset() alone fires
        // nothing.
        if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
        reset();
    }
}

void GestureRecognizer::attach(View* view) {
    view_ = view;
    if (!view) reset();
}

Point GestureRecognizer::locationInView(const View* view) const {
    // Without a view the answer stays in window coordinates.
    if (!view) return location_;
    return view->convertPointFrom(location_, nullptr);
}

void GestureRecognizer::fire() {
    // An action may release the last owner of this recogniser or add further actions, so the
    // object is held and the list copied. An action added meanwhile first runs at the next fire().
    auto keep = shared_from_this();
    auto copy = actions_;
    for (auto& a : copy) {
        if (a.weak) {
            auto t = a.target.lock();
            if (!t) continue;
            a.action(*this);
        } else if (a.action) {
            a.action(*this);
        }
    }
}

// Leaving Possible for Began or Ended is an attempt that must pass every check below. Failed is
// accepted only from Possible, and other changes only while the gesture is Began or Changed; the
// rest are ignored.
void GestureRecognizer::setState(GestureState s) {
    auto keep = shared_from_this();
    bool attempt = state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
    if (attempt) {
        if (!enabled_ || !view_) return;
        pending_ = GestureState::Possible;
        if (!canBegin()) {
            state_ = GestureState::Failed;
            GestureArbiter::didFail(*this);
            return;
        }
        if (auto d = delegate.lock(); d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = GestureState::Failed;
            GestureArbiter::didFail(*this);
            return;
        }
        // Each living recogniser in this list must have failed first. With a double tap listed on
        // a single tap, the single tap's Ended is parked in pending_ and its state stays Possible
        // while the double tap is undecided.
        for (auto& w : requiredToFail_) {
            auto other = w.lock();
            if (!other) continue;
            if (other->state_ == GestureState::Failed) continue;
            if (other->state_ == GestureState::Possible) {
                pending_ = s;  // wait for it to fail
                GestureArbiter::addWaiter(*this);
                return;
            }
            // It recognised: this one fails.
            state_ = GestureState::Failed;
            GestureArbiter::didFail(*this);
            return;
        }
        // The state is set first, so the arbiter and the actions both see the new one.
        state_ = s;
        GestureArbiter::didRecognize(*this);
        fire();
        GestureArbiter::resetIfIdle(*this);
        return;
    }
    if (s == GestureState::Failed) {
        if (state_ != GestureState::Possible) return;
        state_ = GestureState::Failed;
        pending_ = GestureState::Possible;
        GestureArbiter::didFail(*this);
        GestureArbiter::resetIfIdle(*this);
        return;
    }
    // Changed fires again even when the state is already Changed, which is how each move reaches
    // the actions.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        state_ = s;
        fire();
        GestureArbiter::resetIfIdle(*this);
    }
}

void GestureRecognizer::touchesBegan(const Touch& t) {
    location_ = t.windowLocation;
    tracking_ = true;
}
void GestureRecognizer::touchesMoved(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchesEnded(const Touch& t) {
    location_ = t.windowLocation;
    tracking_ = false;
}
void GestureRecognizer::touchesCancelled(const Touch& t) {
    tracking_ = false;
    // A gesture under way reports Cancelled to its actions; one not yet recognised fails without
    // firing.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else setState(GestureState::Failed);
}
void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    pending_ = GestureState::Possible;
    tracking_ = false;
}

// ---- Tap ----

void TapGestureRecognizer::cancelTimer() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void TapGestureRecognizer::touchesBegan(const Touch& t) {
    // A tap already counted and waiting on other recognisers must not be disturbed by new touches.
    if (waitingForOthers() || state() != GestureState::Possible) return;
    GestureRecognizer::touchesBegan(t);
    // The next tap came in time, so the timer that would fail the sequence stops.
    cancelTimer();
    // Later taps are compared with the place of the first and may land up to four times the
    // movement allowance away.
    if (taps_ == 0) start_ = t.windowLocation;
    else if (dist(start_, t.windowLocation) > kAllowableMovement * 4) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const Touch& t) {
    if (waitingForOthers() || state() != GestureState::Possible) return;
    GestureRecognizer::touchesMoved(t);
    if (dist(start_, t.windowLocation) > kAllowableMovement) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
    if (waitingForOthers() || state() != GestureState::Possible) return;
    GestureRecognizer::touchesEnded(t);
    ++taps_;
    // With two taps required, the first release makes taps_ 1 and starts the timer; a second
    // release makes it 2 and ends the gesture.
    if (taps_ >= numberOfTapsRequired) {
        setState(GestureState::Ended);
        return;
    }
    // A weak pointer, so a pending timer does not keep the recogniser alive.
    std::weak_ptr<GestureRecognizer> weak = shared_from_this();
    timer_ = foundation::RunLoop::main().postDelayed(kMaxTapInterval, [weak] {
        auto g = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!g) return;
        // This timer has run, so its id is cleared before setState() can lead to a reset that
        // would cancel it.
        g->timer_ = 0;
        if (g->state() == GestureState::Possible) g->setState(GestureState::Failed);
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
    taps_ = 0;
}

// ---- Long press ----

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesBegan(t);
    start_ = t.windowLocation;
    std::weak_ptr<GestureRecognizer> weak = shared_from_this();
    // The timer starts the gesture, so a finger held still needs no further touch event.
    timer_ = foundation::RunLoop::main().postDelayed(minimumPressDuration, [weak] {
        auto g = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!g) return;
        g->timer_ = 0;
        if (g->state() == GestureState::Possible && g->tracking_) g->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // allowableMovement counts only until the press is recognised; after that the finger may
    // travel freely and each move is reported.
    if (state() == GestureState::Possible) {
        if (dist(start_, t.windowLocation) > allowableMovement) setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    // A release before the timer runs must stop it; the press then fails below.
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& t) {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

// ---- Pan ----

Point PanGestureRecognizer::translationInView(const View* view) const {
    return {location_.x - start_.x, location_.y - start_.y};
}
// Moves the start point so that the translation reads t from here on: at x 50 a translation of 0
// puts the start at 50, and a move to 60 then reads 10.
void PanGestureRecognizer::setTranslation(Point t, const View*) { start_ = {location_.x - t.x, location_.y - t.y}; }
Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

bool PanGestureRecognizer::canBeginWith(Point start, Point now) const { return dist(start, now) > kHysteresis; }

void PanGestureRecognizer::touchesBegan(const Touch& t) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesBegan(t);
    start_ = last_ = t.windowLocation;
    lastTime_ = t.timestamp;
    velocity_ = {};
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
    double dt = t.timestamp - lastTime_;
    // Events with the same timestamp keep the previous velocity instead of dividing by zero.
    // Moving 5 points over a dt of 0.01 gives 500.
    if (dt > 1e-6) velocity_ = {(t.windowLocation.x - last_.x) / dt, (t.windowLocation.y - last_.y) / dt};
    last_ = t.windowLocation;
    lastTime_ = t.timestamp;
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        // start_ stays where the finger landed, so the first translation reported already includes
        // the distance needed to begin.
        if (canBeginWith(start_, t.windowLocation)) setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
    // Updates the location but not the velocity, so actions on Ended read the velocity of the last
    // move.
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const Touch& t) { GestureRecognizer::touchesCancelled(t); }

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

void ScreenEdgePanGestureRecognizer::touchesBegan(const Touch& t) {
    PanGestureRecognizer::touchesBegan(t);
    // The edge is the left edge of the view the recogniser sits on (a
    // navigation stack's own view: a pane beside the side bar, a pop-over),
    // which is the window's edge for a stack that fills the window.
    const Point p = view() ? t.locationIn(view()) : t.windowLocation;
    fromEdge_ = p.x >= 0 && p.x <= edgeWidth;
    // setState() ignores Failed once a pan has begun, so a second touch away from the edge does
    // not stop it.
    if (!fromEdge_) setState(GestureState::Failed);
}

bool ScreenEdgePanGestureRecognizer::canBeginWith(Point start, Point now) const {
    double dx = now.x - start.x, dy = now.y - start.y;
    // Only a rightward, mostly horizontal drag begins: dx 20 with dy 25 does not. Such a drag
    // stays Possible and may still qualify on a later move.
    return fromEdge_ && dx > kHysteresis && std::fabs(dx) > std::fabs(dy);
}

// ---- Pinch ----

void PinchGestureRecognizer::pinch(TouchPhase phase, Point windowPoint, double s) {
    location_ = windowPoint;
    if (phase == TouchPhase::Began) {
        // A state left from an earlier pinch would block Began. The reset also sets scale to 1, so
        // the new scale is stored after it.
        if (state() != GestureState::Possible) reset();
        scale = s;
        tracking_ = true;
        setState(GestureState::Began);
    } else if (phase == TouchPhase::Moved) {
        // A pinch that has not begun yet tries again with each move.
        if (state() == GestureState::Possible) {
            scale = s;
            tracking_ = true;
            setState(GestureState::Began);
        } else {
            // The step from the previous scale, so it is taken before scale is overwritten: 1 to
            // 1.25 gives 0.25.
            velocity = s - scale;
            scale = s;
            setState(GestureState::Changed);
        }
    } else {
        tracking_ = false;
        if (state() == GestureState::Began || state() == GestureState::Changed) {
            setState(phase == TouchPhase::Cancelled ? GestureState::Cancelled : GestureState::Ended);
        }
        // Comes after the final state is fired, so the actions still read the last scale and
        // velocity.
        reset();
    }
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale = 1;
    velocity = 0;
}

}  // namespace uikit
