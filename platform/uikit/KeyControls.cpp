/*
 * A key press ends in the same action as a tap: KeyControls::tap sends a control its touch-up
 * event, and a Backdrop runs one callback for both its tap recognizer and cancelKey.
 */
#include "platform/uikit/KeyControls.h"

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"

namespace uikit {

bool KeyControls::tap(const std::weak_ptr<Control>& control) {
    auto c = control.lock();
    if (!c || !c->window() || !c->isEnabled() || !c->isUserInteractionEnabled()) return false;
    for (const View* v = c.get(); v; v = v->superviewRaw())
        if (v->isHidden() || v->alpha() <= 0) return false;
    c->sendActions(ControlEventTouchUpInside);
    return true;
}

Backdrop::Backdrop(const Rect& frame, std::function<void()> tapped) : View(frame), tapped_(std::move(tapped)) {
    addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { cancelKey(); }));
}

bool Backdrop::cancelKey() {
    if (!tapped_) return false;
    // The callback may drop this view from its tree; this reference keeps it, and the running
    // tapped_, alive until the call returns.
    auto keep = self();
    tapped_();
    return true;
}

View* frontClosedByTapAround(View& root) {
    // Only what a tap could reach: shown, taking touches, in a window.
    if (root.isHidden() || root.alpha() <= 0.01 || !root.isUserInteractionEnabled() || !root.window()) return nullptr;
    const auto& subs = root.subviews();
    // Last subview first, as it lies in front; a match below root wins over root itself.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* found = frontClosedByTapAround(**it)) return found;
    return root.closedByTapAround() ? &root : nullptr;
}

}  // namespace uikit
