/*
 * Routes the single live touch to the hit view and to the recognisers gathered from it and its
 * ancestors, and lets one recogniser's success fail its rivals. The state is process-wide: one
 * current sequence, plus a list of recognisers that have recognised but wait for others to fail. A
 * Began phase fills the sequence, later phases go to the recognisers before the view, and the end
 * of the touch resets those with nothing left to wait for. Recognisers call back in the middle of
 * this through didRecognize, didFail, addWaiter and resetIfIdle, so loops that call out run over
 * copies of the shared lists.
 */
#include "platform/uikit/GestureArbiter.h"

#include <algorithm>

#include "platform/uikit/Window.h"

namespace uikit {

namespace {

struct Sequence {
    bool active = false;
    std::weak_ptr<View> view;
    // Set once the view has had its cancel; from then on the view gets no more of this touch.
    bool viewCancelled = false;
    Touch touch;
    // Strong references keep the recognisers alive until the sequence ends, even if a callback
    // removes one from its view.
    std::vector<std::shared_ptr<GestureRecognizer>> participants;
};

Sequence& seq() {
    static Sequence s;
    return s;
}

// Waiters outlive the touch that added them, as when a single tap waits for a double tap, so they
// are held apart from the sequence and weakly.
std::vector<std::weak_ptr<GestureRecognizer>>& waiters() {
    static std::vector<std::weak_ptr<GestureRecognizer>> w;
    return w;
}

// Either delegate's consent is enough, and each is asked with its own recogniser first.
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
    if (auto d = a.delegate.lock(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return true;
    if (auto d = b.delegate.lock(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return true;
    return false;
}

void cancelViewTouch() {
    auto& s = seq();
    if (!s.active || s.viewCancelled) return;
    // Set before the call out, so a nested cancel from the view's handler returns at once.
    s.viewCancelled = true;
    if (auto v = s.view.lock()) {
        Touch t = s.touch;
        t.phase = TouchPhase::Cancelled;
        v->touchesCancelled(t);
    }
}

}  // namespace

bool GestureArbiter::sequenceActive() { return seq().active; }

std::vector<std::shared_ptr<GestureRecognizer>> GestureArbiter::participants() { return seq().participants; }

void GestureArbiter::didRecognize(GestureRecognizer& g) {
    auto& s = seq();
    // Rivals include waiters from earlier touches, which are no longer participants but whose
    // state is still Possible.
    auto others = s.participants;
    for (auto& w : waiters())
        if (auto p = w.lock()) others.push_back(p);
    for (auto& p : others) {
        if (p.get() == &g) continue;
        if (p->state() != GestureState::Possible) continue;
        if (simultaneous(g, *p)) continue;
        p->setState(GestureState::Failed);
    }
    if (g.cancelsTouchesInView) {
        bool inSequence = std::any_of(s.participants.begin(), s.participants.end(),
                                      [&](auto& p) { return p.get() == &g; });
        // A waiter that wins after its touch has ended must not cancel a later, unrelated touch.
        if (inSequence) cancelViewTouch();
    }
}

void GestureArbiter::didFail(GestureRecognizer& g) {
    // Recognisers that waited for this one may now recognise.
    auto list = waiters();
    for (auto& w : list) {
        auto p = w.lock();
        if (!p || p.get() == &g || !p->waitingForOthers()) continue;
        bool stillWaiting = false, otherWon = false;
        // A required recogniser that is gone no longer blocks. One still Possible keeps the waiter
        // waiting, and any state besides Possible and Failed counts as a win and fails the waiter,
        // even if others are undecided.
        for (auto& rw : p->requiredToFail_) {
            auto r = rw.lock();
            if (!r) continue;
            if (r->state() == GestureState::Possible) stillWaiting = true;
            else if (r->state() != GestureState::Failed) otherWon = true;
        }
        if (otherWon) {
            p->pending_ = GestureState::Possible;
            p->setState(GestureState::Failed);
            continue;
        }
        if (stillWaiting) continue;
        GestureState s = p->pending_;
        // The pending state is cleared before setState, so a nested didFail skips this recogniser
        // instead of delivering it twice.
        p->pending_ = GestureState::Possible;
        auto& wl = waiters();
        wl.erase(std::remove_if(wl.begin(), wl.end(), [&](auto& x) { return x.lock() == p; }), wl.end());
        p->setState(s);
    }
}

void GestureArbiter::addWaiter(GestureRecognizer& g) {
    auto& wl = waiters();
    auto sp = g.shared_from_this();
    for (auto& w : wl)
        if (w.lock() == sp) return;
    wl.push_back(sp);
}

// Covers recognisers that finish outside a touch, for example from a timer. Participants of a live
// sequence are left alone, since touch or cancelSequence resets them at the end.
void GestureArbiter::resetIfIdle(GestureRecognizer& g) {
    // During a touch sequence recognisers reset when it ends.
    if (seq().active) {
        auto& ps = seq().participants;
        if (std::any_of(ps.begin(), ps.end(), [&](auto& p) { return p.get() == &g; })) return;
    }
    if (g.isTerminal()) {
        auto& wl = waiters();
        wl.erase(std::remove_if(wl.begin(), wl.end(), [&](auto& x) { return x.expired() || x.lock().get() == &g; }),
                 wl.end());
        // Continuous recognisers stay ended until their action ran; discrete reset now.
        g.reset();
    }
}

void GestureArbiter::cancelSequence() {
    auto& s = seq();
    if (!s.active) return;
    Touch t = s.touch;
    t.phase = TouchPhase::Cancelled;
    auto ps = s.participants;
    // The sequence is still active here, so resetIfIdle cannot reset a participant before all of
    // them have seen the cancel.
    for (auto& p : ps) p->touchesCancelled(t);
    cancelViewTouch();
    s.active = false;
    for (auto& p : ps)
        if (p->isTerminal() || (!p->waitingForOthers() && !p->waitsAcrossTouches())) p->reset();
    s.participants.clear();
}

// Participants are reset without a touchesCancelled call, and waiters are dropped without a reset.
void GestureArbiter::resetAll() {
    auto& s = seq();
    for (auto& p : s.participants) p->reset();
    s = Sequence{};
    waiters().clear();
}

void GestureArbiter::touch(Window& window, TouchPhase phase, Point p, double timestamp) {
    auto& s = seq();
    if (phase == TouchPhase::Began) {
        // A second Began without an end first closes the old touch, so its recognisers and view do
        // not stay in mid-gesture.
        if (s.active) cancelSequence();
        s = Sequence{};
        s.active = true;
        auto hit = window.hitTest(window.convertPointFrom(p, nullptr));
        s.view = hit;
        s.touch.windowLocation = s.touch.previousWindowLocation = p;
        s.touch.phase = TouchPhase::Began;
        s.touch.timestamp = timestamp;
        s.touch.view = hit;
        s.touch.window = &window;
        // Recognisers of the hit view and its ancestors, nearest first.
        for (View* v = hit.get(); v; v = v->superviewRaw()) {
            for (auto& g : v->gestureRecognizers()) {
                if (!g->isEnabled()) continue;
                // For a button inside a card with a single-tap recogniser, the walk from the
                // button up to the card finds the button's tap action and leaves the card's
                // recogniser out. Recognisers on the hit view itself are exempt.
                if (g->yieldsToControls() && v != hit.get()) {
                    bool controlBelow = false;
                    for (View* c = hit.get(); c && c != v; c = c->superviewRaw()) {
                        if (c->hasDefaultTapAction()) controlBelow = true;
                    }
                    if (controlBelow) continue;
                }
                if (auto d = g->delegate.lock(); d && !d->gestureRecognizerShouldReceiveTouch(*g, s.touch)) continue;
                s.participants.push_back(g);
            }
        }
        // A callback may cancel the sequence and clear the shared list, so the loop runs over a
        // copy.
        auto ps = s.participants;
        for (auto& g : ps) g->touchesBegan(s.touch);
        if (!s.viewCancelled)
            if (hit) hit->touchesBegan(s.touch);
        return;
    }
    if (!s.active) return;
    s.touch.previousWindowLocation = s.touch.windowLocation;
    s.touch.windowLocation = p;
    s.touch.timestamp = timestamp;
    s.touch.phase = phase;
    auto ps = s.participants;
    auto hit = s.view.lock();
    if (phase == TouchPhase::Moved) {
        for (auto& g : ps) g->touchesMoved(s.touch);
        if (!s.viewCancelled && hit) hit->touchesMoved(s.touch);
        return;
    }
    if (phase == TouchPhase::Ended) {
        // Recognisers go first: a tap that recognises here cancels the view's touch, and the check
        // below then keeps touchesEnded from the view.
        for (auto& g : ps) g->touchesEnded(s.touch);
        if (!s.viewCancelled && hit) hit->touchesEnded(s.touch);
    } else {
        for (auto& g : ps) g->touchesCancelled(s.touch);
        if (!s.viewCancelled && hit) hit->touchesCancelled(s.touch);
    }
    s.active = false;
    for (auto& g : ps) {
        // A recogniser that waits for others or for another tap keeps its progress into the next
        // touch.
        if (g->isTerminal()) g->reset();
        else if (g->state() == GestureState::Possible && !g->waitingForOthers() && !g->waitsAcrossTouches()) g->reset();
    }
    s.participants.clear();
}

}  // namespace uikit
