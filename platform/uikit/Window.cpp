/*
 * Runs the window layer: it hosts the root controller's view, fits the screen into a host area,
 * and turns touches, wheel turns and keys into calls on views and controllers. Touches go to the
 * on-screen keyboard first when the window is key, then to GestureArbiter. Keys go through
 * Application, which asks the key window for the pop-up on top before picking a receiver.
 * Application is one shared object holding weak references to windows and raw pointers to the key
 * window and first responder, so a window has to be registered to be laid out. A first responder
 * change drives the keyboard, its notifications and the relayout around it.
 */
#include "platform/uikit/Window.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemStrings.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/GestureArbiter.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Motion.h"
#include "platform/uikit/PopupPresenter.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"

namespace uikit {

const char* const KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const KeyboardDidHideNotification = "UIKeyboardDidHideNotification";

// ---- Window ----

Window::Window() : Window(DeviceProfile::current().screenBounds()) {}
Window::Window(const Rect& frame) : View(frame) {}
// Application keeps the key window as a raw pointer, so it has to be cleared before this object is
// gone.
Window::~Window() { Application::shared().unregisterWindow(this); }

// Each device inset shrinks by the gap between the window's edge and the screen's, and stops at
// zero. With a top inset of 47, a window starting 20 below the screen's top gets 27, and one
// starting 60 below gets 0.
EdgeInsets Window::windowSafeAreaInsets() const {
    const auto& d = DeviceProfile::current();
    Rect f = frame();
    Rect screen = d.screenBounds();
    // The device's insets where the window reaches the screen's edges.
    EdgeInsets e;
    // A phone turned to landscape hides its status bar: nothing is kept free
    // above the content (the signature pad's bar sat 47 points down).
    if (d.idiom == Idiom::Phone && f.width() > f.height() && d.screenSize.height > d.screenSize.width) return e;
    e.top = std::max(0.0, d.safeAreaInsets.top - (f.minY() - screen.minY()));
    e.left = std::max(0.0, d.safeAreaInsets.left - (f.minX() - screen.minX()));
    e.bottom = std::max(0.0, d.safeAreaInsets.bottom - (screen.maxY() - f.maxY()));
    e.right = std::max(0.0, d.safeAreaInsets.right - (screen.maxX() - f.maxX()));
    return e;
}

// Swaps the controller with its appearance calls in order: the old one disappears around the
// removal of its view, then the new one appears around its insertion and layout. The scope stops
// the moving views from raising the same callbacks a second time. In a window that isn't visible
// no transition runs here; makeKeyAndVisible() runs it later.
void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    // Setting the same controller again must not take its view out or repeat its callbacks.
    if (root_ == vc) return;
    ViewController::ManualAppearanceScope scope;
    auto old = root_;
    bool shown = isVisible();
    if (old) {
        if (auto p = old->presentedViewController()) old->dismiss(false);
        if (shown) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (shown) old->endAppearanceTransition();
    }
    root_ = std::move(vc);
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    v->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    // Index 0 keeps the root's view beneath whatever else the window already holds, such as pop-up
    // masks.
    insertSubview(v, 0);
    if (shown) {
        root_->beginAppearanceTransition(true, false);
        // Layout runs between begin and end, so the views have their frames by the time the
        // appearance completes.
        layoutTree();
        root_->endAppearanceTransition();
    }
}

// The window must already be owned by a shared_ptr, because registering it uses
// shared_from_this().
void Window::makeKeyAndVisible() {
    auto& app = Application::shared();
    app.registerWindow(std::static_pointer_cast<Window>(shared_from_this()));
    setHidden(false);
    visible_ = true;
    app.setKeyWindow(this);
    // Only a root that has disappeared goes through the transition, so calling this again on a
    // shown window doesn't repeat its callbacks.
    if (root_ && root_->appearance() == ViewController::Appearance::Disappeared) {
        ViewController::ManualAppearanceScope scope;
        root_->beginAppearanceTransition(true, false);
        layoutTree();
        root_->endAppearanceTransition();
    }
    layoutTree();
}

void Window::makeKeyWindow() {
    Application::shared().registerWindow(std::static_pointer_cast<Window>(shared_from_this()));
    Application::shared().setKeyWindow(this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

Size Window::hostSize() const { return hostSet_ ? host_ : bounds().size; }

HostFit Window::hostFit() const {
    if (hostSet_) return fit_;
    HostFit same;
    same.screen = bounds().size;
    return same;
}

void Window::setHostSize(Size host) {
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones; the previous host then stays in force.
    if (!(host.width > 0 && host.height > 0)) return;
    hostSet_ = true;
    host_ = host;
    fitInHost();
}

// Without a host, the present bounds become one and stay so. Later calls fit into that stored
// size, not into bounds that fitInHost() may have turned since.
void Window::attemptRotationToDeviceOrientation() {
    if (!hostSet_) {
        hostSet_ = true;
        host_ = bounds().size;
    }
    fitInHost();
}

// Works out which orientation and screen size suit the host, then brings the device profile and
// the window's frame in line. The profile turns before the frame is set, so code that reacts to
// the new size already reads the new orientation.
void Window::fitInHost() {
    const auto& d = DeviceProfile::current();
    fit_ = fitScreenInHost(host_, d.screenSize, Application::shared().supportedOrientations(*this),
                           d.idiom == Idiom::Phone);
    if (d.orientation != fit_.orientation()) {
        DeviceProfile turned = d;
        turned.orientation = fit_.orientation();
        DeviceProfile::setCurrent(turned);
    }
    if (!(bounds().size == fit_.screen)) {
        setFrame({0, 0, fit_.screen.width, fit_.screen.height});
        // The root view follows the window while the window shows it. Off
        // screen under a full-screen presentation it keeps its frame, and
        // takes the window's new size as it comes back, as every screen under
        // a presentation does: sized here as well, it grew twice.
        if (root_ && root_->isViewLoaded() && root_->view()->superviewRaw() == this) root_->view()->setFrame(bounds());
        setNeedsLayout();
    }
    // Redrawn even when the size stays the same, since the fit inside the host may have changed by
    // itself.
    markDisplayDirty();
}

// Follows the chain of presentations from the root. Gives the root itself when it presents
// nothing, and null without a root.
ViewController* Window::topPresentedViewController() const {
    ViewController* top = root_.get();
    while (top && top->presentedViewController()) top = top->presentedViewController().get();
    return top;
}

// Searches the subviews from front to back, so the first mask or presented controller met is the
// one on top. `area` receives the view that counts as inside the pop-up, which keyTarget() uses to
// tell text edited in it from text beneath it. Both results are null when only the root shows.
Responder* Window::popUpOnTop(View*& area) const {
    area = nullptr;
    const auto& views = subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (auto* mask = dynamic_cast<PopupMask*>(it->get())) {
            area = mask;
            return mask;
        }
        // A presented controller's view sits in a container of its own.
        for (ViewController* vc = topPresentedViewController(); vc && vc != root_.get();
             vc = vc->presentingViewController())
            if (vc->isViewLoaded() && vc->view()->superviewRaw() == it->get()) {
                area = vc->view().get();
                return vc;
            }
    }
    return nullptr;
}

void Window::layoutTree() { layoutIfNeeded(); }

void Window::sendTouch(TouchPhase phase, Point p) {
    if (isKeyWindow() && keyboardTouch(phase, p)) return;
    GestureArbiter::touch(*this, phase, p, foundation::Clock::monotonic());
}

// A press the keyboard took must also be ended there; the views beneath then see neither half of
// the tap.
void Window::tap(Point p) {
    if (isKeyWindow() && keyboardTouch(TouchPhase::Began, p)) {
        keyboardTouch(TouchPhase::Ended, p);
        return;
    }
    double t = foundation::Clock::monotonic();
    GestureArbiter::touch(*this, TouchPhase::Began, p, t);
    // The 0.05 seconds exist only in the time stamp; nothing waits between the two phases.
    GestureArbiter::touch(*this, TouchPhase::Ended, p, t + 0.05);
}

// Sends evenly spaced moves with matching time stamps, without waiting. From x 0 to 100 in 4 steps
// over 0.2 seconds, the moves land at 25, 50, 75 and 100, stamped 0.05 seconds apart, and the
// touch ends where the last move did.
void Window::drag(Point from, Point to, int steps, double seconds) {
    // At least one step, or the fraction below would divide by zero.
    steps = std::max(1, steps);
    double t0 = foundation::Clock::monotonic();
    GestureArbiter::touch(*this, TouchPhase::Began, from, t0);
    for (int i = 1; i <= steps; ++i) {
        double f = double(i) / steps;
        GestureArbiter::touch(*this, TouchPhase::Moved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f},
                              t0 + seconds * f);
    }
    GestureArbiter::touch(*this, TouchPhase::Ended, to, t0 + seconds);
}

void Window::longPress(Point p, double seconds) {
    double t0 = foundation::Clock::monotonic();
    GestureArbiter::touch(*this, TouchPhase::Began, p, t0);
    // On a virtual clock, time has to be moved on by hand so that timers due during the hold run
    // before the touch ends. On a real clock only the end's time stamp carries the hold.
    if (foundation::Clock::isVirtual()) foundation::RunLoop::main().advance(seconds);
    GestureArbiter::touch(*this, TouchPhase::Ended, p, t0 + seconds);
}

void Window::scrollWheel(Point p, double dx, double dy) {
    // The innermost scroll view that can move along a turn takes it: a
    // sideways turn the one that scrolls sideways; an up-and-down turn the
    // one that scrolls at all, sideways when that is all it can do (a
    // strip of thumbnails).
    constexpr double kSlack = 0.5;
    auto canX = [](const ScrollView& sv) { return sv.maxContentOffset().x > sv.minContentOffset().x + kSlack; };
    auto canY = [](const ScrollView& sv) { return sv.maxContentOffset().y > sv.minContentOffset().y + kSlack; };
    auto hit = hitTest(convertPointFrom(p, nullptr));
    // A direction with no movement counts as taken, so the walk up can stop as soon as the other
    // one finds its view.
    bool sidewaysTaken = dx == 0, verticalTaken = dy == 0;
    for (View* v = hit.get(); v && !(sidewaysTaken && verticalTaken); v = v->superviewRaw()) {
        auto* sv = dynamic_cast<ScrollView*>(v);
        if (!sv || !sv->scrollEnabled) continue;
        const bool x = canX(*sv), y = canY(*sv);
        double mx = 0, my = 0;
        if (!sidewaysTaken && x) mx = dx, sidewaysTaken = true;
        // The two directions may go to different scroll views. With dy 30 over a strip that only
        // scrolls sideways inside a vertical list, the strip moves 30 sideways and the list stays
        // put. If the strip also takes dx 5 in the same turn, it moves 35.
        if (!verticalTaken && (x || y)) {
            if (y) my = dy;
            else mx += dy;
            verticalTaken = true;
        }
        if (mx != 0 || my != 0) sv->scrollBy(mx, my);
    }
}

// Drives the nearest enabled pinch recognizer at or above the touched view directly, without going
// through GestureArbiter.
void Window::pinch(Point p, double scale, TouchPhase phase) {
    auto hit = hitTest(convertPointFrom(p, nullptr));
    for (View* v = hit.get(); v; v = v->superviewRaw())
        for (auto& g : v->gestureRecognizers())
            if (auto pg = std::dynamic_pointer_cast<PinchGestureRecognizer>(g); pg && pg->isEnabled()) {
                pg->pinch(phase, p, scale);
                return;
            }
}

// ---- Application ----

Application& Application::shared() {
    static Application* app = new Application();  // lives as long as the process: windows may outlive statics
    return *app;
}

// The per-window hook, when set, decides alone; the device's own mask is only the fallback.
unsigned Application::supportedOrientations(const Window& w) const {
    if (supportedInterfaceOrientationsForWindow) return supportedInterfaceOrientationsForWindow(w);
    return DeviceProfile::current().supportedOrientations;
}

// Gives strong references, so a window stays alive while a caller walks the list. Lower levels
// come first, and windows of equal level keep the order they were registered in.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->windowLevel < b->windowLevel; });
    return out;
}

Window* Application::keyWindow() const { return keyWindow_; }

std::shared_ptr<Window> Application::keyWindowPtr() const {
    for (auto& w : windows_)
        if (auto s = w.lock(); s && s.get() == keyWindow_) return s;
    return nullptr;
}

void Application::setKeyWindow(Window* w) { keyWindow_ = w; }

// Drops dead entries first, then adds the window unless it is already listed. Registering it again
// leaves its place in the order unchanged.
void Application::registerWindow(const std::shared_ptr<Window>& w) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](auto& x) { return x.expired(); }),
                   windows_.end());
    for (auto& x : windows_)
        if (x.lock() == w) return;
    windows_.push_back(w);
}

void Application::unregisterWindow(const Window* w) {
    if (keyWindow_ == w) keyWindow_ = nullptr;
    // When called from the window's destructor its weak reference has already expired, so the
    // first test removes it; the pointer comparison serves a window that is still alive.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& x) { return x.expired() || x.lock().get() == w; }),
                   windows_.end());
}

// The keyboard shows or hides only when the need for it changes, so moving from one text to
// another posts no notifications. keyboardChanged() still runs then, because the new text may lie
// under the keys. The pointer is replaced first, so observers of the notifications see the new
// responder.
void Application::setFirstResponder(Responder* r) {
    Responder* before = firstResponder_;
    bool wasKeyboard = before && before->wantsKeyboard();
    firstResponder_ = r;
    bool isKeyboard = r && r->wantsKeyboard();
    if (wasKeyboard != isKeyboard) showKeyboard(isKeyboard);
    if (wasKeyboard || isKeyboard) keyboardChanged(wasKeyboard ? before : nullptr);
}

// How much of the view's bottom the keys cover, in the view's own units. A view 400 high that
// shows at half size is 200 high in the window; if 100 of that is covered, the result is 200.
double keyboardOverlap(const View& view) {
    auto& app = Application::shared();
    if (!app.isKeyboardVisible() || !view.window()) return 0;
    const Rect b = view.bounds();
    const Rect f = view.convertRect(b, nullptr);
    if (f.height() <= 0) return 0;
    const double covered = std::clamp(f.maxY() - app.keyboardFrame().minY(), 0.0, f.height());
    return covered * b.height() / f.height();
}

void Application::keyboardChanged(Responder* before) {
    // The screens lay out again: what they place by the part of them left
    // above the keys (keyboardOverlap) moves.
    for (Responder* r : {before, firstResponder_})
        if (auto* v = dynamic_cast<View*>(r))
            if (ViewController* vc = v->viewController(); vc && vc->isViewLoaded()) vc->view()->setNeedsLayout();
    // As the keyboard goes, lists are brought back within their content at once; as it comes,
    // scrolling waits for the posted call below.
    if (!keyboardVisible_) {
        fitListsAfterKeyboard(dynamic_cast<View*>(before));
        return;
    }
    // A text that takes the keyboard as its screen is built is placed only
    // at the next layout pass.
    foundation::RunLoop::main().post([] { Application::shared().keepResponderAboveKeyboard(); });
}

void Application::keepResponderAboveKeyboard() {
    auto* r = dynamic_cast<View*>(firstResponder_);
    // Checked again because this runs from a posted call: by then the text may have lost the
    // keyboard or left its window.
    if (!r || !keyboardVisible_ || !keyboardAvoidance || !r->window()) return;
    layoutAll();
    for (View* up = r->superviewRaw(); up; up = up->superviewRaw())
        if (auto* list = dynamic_cast<ScrollView*>(up)) {
            // A little room under the text, as far as the list can go.
            list->scrollRectToVisible(r->convertRect(r->bounds(), list).insetBy(0, -8), false);
            // Only the nearest list around the text is scrolled; lists further out keep their
            // offsets.
            return;
        }
}

// Lists that adjust for the keyboard, and the one the text lay in, may be left scrolled past their
// end once the keys go. Other lists are left alone. With no edited view, only the adjusting ones
// are fitted.
void Application::fitListsAfterKeyboard(View* edited) {
    ScrollView* around = nullptr;  // the list the edited text lay in
    for (View* up = edited ? edited->superviewRaw() : nullptr; up && !around; up = up->superviewRaw())
        around = dynamic_cast<ScrollView*>(up);
    std::function<void(View&)> fit = [&](View& v) {
        if (auto* list = dynamic_cast<ScrollView*>(&v);
            list && (list->adjustsForKeyboard || list == around))
            list->keepOffsetWithinContent();
        for (auto& s : v.subviews()) fit(*s);
    };
    for (auto& w : windows()) fit(*w);
}

// On a phone 844 points high with a bottom inset of 34, the keys are 294 high and start at 550.
// Hidden, the frame keeps its size but starts at 844, just below the screen.
Rect Application::keyboardFrame() const {
    const auto& d = DeviceProfile::current();
    double h = (d.idiom == Idiom::Pad ? 320 : 260) + d.safeAreaInsets.bottom;
    // Along the bottom of the screen as it stands (turned or not).
    Size screen = d.screenSize;
    if (auto* w = keyWindow(); w && w->bounds().width() > 0) screen = w->bounds().size;
    if (!keyboardVisible_) return {0, screen.height, screen.width, h};
    return {0, screen.height - h, screen.width, h};
}

// The flag changes before info() is built, so both notifications carry the frame the keyboard ends
// in. They are posted back to back, without waiting for the 0.25 seconds they announce.
void Application::showKeyboard(bool show) {
    auto& nc = foundation::NotificationCenter::defaultCenter();
    auto info = [&] {
        Rect f = keyboardFrame();
        return foundation::Value(foundation::Dictionary{
            {"UIKeyboardFrameEndUserInfoKey",
             foundation::Value(foundation::Array{f.x(), f.y(), f.width(), f.height()})},
            {"UIKeyboardAnimationDurationUserInfoKey", 0.25}});
    };
    if (show) {
        keyboardVisible_ = true;
        nc.post(KeyboardWillShowNotification, info());
        nc.post(KeyboardDidShowNotification, info());
    } else {
        keyboardVisible_ = false;
        nc.post(KeyboardWillHideNotification, info());
        nc.post(KeyboardDidHideNotification, info());
    }
    markDisplayDirty();
}

// Picks who gets a key, or null when a pop-up on top shuts out the text beneath it. `popUp`, if
// given, receives that pop-up either way, so that sendReturn() can turn to it.
Responder* Application::keyTarget(Responder** popUp) const {
    View* area = nullptr;
    auto* w = keyWindow();
    Responder* top = w ? w->popUpOnTop(area) : nullptr;
    if (popUp) *popUp = top;
    // A pop-up on top owns the keys: text being edited beneath it gets none,
    // unless it lies in a view the pop-over lets touches through to.
    auto* editing = dynamic_cast<View*>(firstResponder_);
    if (!top || (editing && area && editing->isDescendantOf(area))) return firstResponder_;
    if (auto* popover = dynamic_cast<ViewController*>(top); popover && editing)
        for (const auto& weak : popover->passthroughViews)
            if (auto through = weak.lock(); through && editing->isDescendantOf(through.get())) return firstResponder_;
    return nullptr;
}

void Application::sendText(const std::string& text) {
    if (auto* r = keyTarget()) r->insertText(text);
}
void Application::sendBackspace() {
    if (auto* r = keyTarget()) r->deleteBackward();
}
void Application::sendReturn() {
    // Text being edited in the pop-up on top takes Return itself; else the
    // pop-up confirms, and nothing beneath it gets the key.
    Responder* popUp = nullptr;
    Responder* target = keyTarget(&popUp);
    auto* editing = dynamic_cast<View*>(target);
    const bool typing = editing && editing->wantsKeyboard();
    if (popUp && !typing) {
        popUp->confirmKey();
        return;
    }
    // A field being typed into takes Return; else the screen on top confirms
    // (the root passes the key on to the screen shown inside it).
    if (auto* w = keyWindow(); !popUp && w && !typing) {
        if (auto root = w->rootViewController(); root && root->confirmKey()) return;
    }
    if (target) target->returnKey();
}
void Application::sendEditingKey(EditingKey key) {
    if (auto* r = keyTarget()) r->editingKey(key);
}
bool Application::sendEscape() {
    View* area = nullptr;
    auto* w = keyWindow();
    Responder* popUp = w ? w->popUpOnTop(area) : nullptr;
    // The pop-up's answer is final: even when it declines, the root beneath it isn't asked.
    if (popUp) return popUp->cancelKey();
    auto root = w ? w->rootViewController() : nullptr;
    return root && root->cancelKey();
}

void Application::scheduleLayout() {
    // Many requests in one turn of the loop share a single posted pass. Requests made during a
    // pass are dropped here because layoutAll() looks for them itself.
    if (layoutScheduled_ || inLayout_) return;
    layoutScheduled_ = true;
    foundation::RunLoop::main().post([this] {
        layoutScheduled_ = false;
        layoutAll();
    });
}

void Application::layoutAll() {
    // Views that ask for layout during the pass get a second (and third) pass
    // now rather than a new pass on every turn of the loop.
    inLayout_ = true;
    // The limit keeps views that ask for layout on every pass from holding the loop forever.
    for (int pass = 0; pass < 3; ++pass) {
        bool again = false;
        for (auto& w : windows()) {
            w->layoutTree();
            std::function<bool(View*)> pending = [&](View* v) {
                if (v->needsLayout()) return true;
                for (auto& s : v->subviews())
                    if (pending(s.get())) return true;
                return false;
            };
            if (pending(w.get())) again = true;
        }
        if (!again) break;
    }
    inLayout_ = false;
}

// Ends touches in progress before the windows are forgotten. The keyboard flag is cleared
// directly, so no hide notifications go out, and the windows themselves live on if others own
// them.
void Application::reset() {
    GestureArbiter::resetAll();
    keyboardTouch(TouchPhase::Cancelled, {});
    Motion::reset();
    windows_.clear();
    keyWindow_ = nullptr;
    firstResponder_ = nullptr;
    keyboardVisible_ = false;
    layoutScheduled_ = false;
    statusBarStyle = StatusBarStyle::Default;
    statusBarHidden = false;
    statusBarAppearanceUpdates = 0;
    supportedInterfaceOrientationsForWindow = nullptr;
}

}  // namespace uikit
