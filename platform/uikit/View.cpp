/*
 * Maintains a tree in which a parent owns its subviews and each subview keeps a raw link back,
 * with geometry, layout, hit testing and the responder chain built on it. Position is stored as
 * center, bounds and transform; the frame is derived from them, and touch locations and hit
 * testing share one mapping between a view and its superview. Visible changes bump a global
 * counter, while size and tree changes also flag layout, which layoutIfNeeded carries out later
 * from parent to child. Animation blocks apply their changes at once and post their completions to
 * the main run loop.
 */
#include "platform/uikit/View.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Motion.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {
// One counter for all windows and layers: it tells that something changed, not what or where.
unsigned long long gGeneration = 1;
std::vector<View::AnimationRecord> gAnimations;
// A depth rather than a flag, so that the end of a nested block does not end the outer one.
int gAnimationDepth = 0;
}  // namespace

unsigned long long displayGeneration() { return gGeneration; }
void markDisplayDirty() { ++gGeneration; }

// ---- Touch / Responder ----

Point Touch::locationIn(const View* v) const {
    if (!v) return windowLocation;
    return v->convertPointFrom(windowLocation, nullptr);
}
Point Touch::previousLocationIn(const View* v) const {
    if (!v) return previousWindowLocation;
    return v->convertPointFrom(previousWindowLocation, nullptr);
}

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto& app = Application::shared();
    if (app.firstResponder() == this) return true;
    // The current responder is asked before the new one is set, and its refusal leaves everything
    // as it was. Asking it after the change would let it find itself already replaced.
    if (auto* cur = app.firstResponder(); cur && !cur->resignFirstResponder()) return false;
    app.setFirstResponder(this);
    return true;
}
bool Responder::resignFirstResponder() {
    auto& app = Application::shared();
    if (app.firstResponder() == this) app.setFirstResponder(nullptr);
    return true;
}
bool Responder::isFirstResponder() const { return Application::shared().firstResponder() == this; }

void Responder::touchesBegan(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesCancelled(t);
}

// ---- View ----

View::View() : layer_(std::make_shared<Layer>()) {}
View::View(const Rect& frame) : View() { setFrame(frame); }

// Subviews held elsewhere can outlive this view, so their raw back links are cleared. The first
// responder is cleared directly because a virtual resignFirstResponder called from here would no
// longer reach a subclass's override.
View::~View() {
    for (auto& s : subviews_) s->superview_ = nullptr;
    if (Application::shared().firstResponder() == this) Application::shared().setFirstResponder(nullptr);
}

// The rectangle is built around the origin so that the transform acts about the view's middle,
// then moved to center. The origin of bounds plays no part: scrolling the content does not move
// the frame.
Rect View::frame() const {
    Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
    Rect r = transform_.isIdentity() ? local : transform_.applyToRect(local);
    return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f) {
    Size old = bounds_.size;
    if (transform_.isIdentity()) {
        center_ = f.center();
        bounds_.size = f.size;
    } else {
        // With a transform the platform's frame setter is undefined; we keep the
        // size scaled back and move the centre.
        center_ = f.center();
        Size s = transform_.inverted().applyToSize(f.size);
        // A view scaled by 2 and given a 100 by 40 frame gets bounds of 50 by 20. The inverse of a
        // mirroring transform gives negative sizes, hence the absolute values.
        bounds_.size = {std::fabs(s.width), std::fabs(s.height)};
    }
    markDisplayDirty();
    // Only a new size reaches the subviews and asks for layout; a plain move costs just a redraw.
    if (!(old == bounds_.size)) boundsSizeDidChange(old);
}

// The center stays put, so a new size grows or shrinks the frame evenly about it. A new origin
// alone shifts the subviews on screen without a layout pass.
void View::setBounds(const Rect& b) {
    Size old = bounds_.size;
    bounds_ = b;
    markDisplayDirty();
    if (!(old == bounds_.size)) boundsSizeDidChange(old);
}

// Autoresizing happens immediately and layout later, so frames set by layoutSubviews or by
// constraints have the last word.
void View::boundsSizeDidChange(Size old) {
    if (autoresizesSubviews)
        for (auto& s : subviews_) s->superviewBoundsSizeChanged(old, bounds_.size);
    setNeedsLayout();
}

// Shares out the superview's change in size, one axis at a time, among the flexible parts in
// proportion to their present lengths. Say the superview goes from 100 to 200 wide and the view
// has 20 before it, is 60 wide and has 20 after it: with width and right margin flexible, the
// parts add up to 80, the width gains 100 * 60 / 80 = 75 and becomes 135, and the right margin
// takes the other 25.
void View::superviewBoundsSizeChanged(Size oldSize, Size newSize) {
    if (autoresizingMask == AutoresizingNone) return;
    Rect f = frame();
    auto axis = [](double pos, double len, double oldTotal, double newTotal, bool flexLead, bool flexSize,
                   bool flexTrail, double& outPos, double& outLen) {
        double delta = newTotal - oldTotal;
        double lead = pos, trail = oldTotal - pos - len;
        double parts = (flexLead ? lead : 0) + (flexSize ? len : 0) + (flexTrail ? trail : 0);
        int count = int(flexLead) + int(flexSize) + int(flexTrail);
        outPos = pos, outLen = len;
        if (count == 0) return;
        // When the flexible parts have no length in total, proportions mean nothing and would
        // divide by zero, so each part takes an equal share.
        auto share = [&](double part) { return parts > 0 ? delta * part / parts : delta / count; };
        if (flexLead) outPos += share(lead);
        if (flexSize) outLen += share(len);
    };
    double x, w, y, h;
    axis(f.x(), f.width(), oldSize.width, newSize.width, autoresizingMask & AutoresizingFlexibleLeftMargin,
         autoresizingMask & AutoresizingFlexibleWidth, autoresizingMask & AutoresizingFlexibleRightMargin, x, w);
    axis(f.y(), f.height(), oldSize.height, newSize.height, autoresizingMask & AutoresizingFlexibleTopMargin,
         autoresizingMask & AutoresizingFlexibleHeight, autoresizingMask & AutoresizingFlexibleBottomMargin, y, h);
    setFrame({x, y, w, h});
}

void View::setCenter(Point c) {
    center_ = c;
    markDisplayDirty();
}

void View::setTransform(const AffineTransform& t) {
    transform_ = t;
    markDisplayDirty();
}

// Depth first, with this view tested before its subviews; the first match wins when tags repeat.
ViewPtr View::viewWithTag(int t) {
    if (tag == t) return self();
    for (auto& s : subviews_)
        if (auto v = s->viewWithTag(t)) return v;
    return nullptr;
}

void View::setHidden(bool h) {
    if (hidden_ == h) return;
    hidden_ = h;
    markDisplayDirty();
}
void View::setAlpha(double a) {
    alpha_ = std::clamp(a, 0.0, 1.0);
    markDisplayDirty();
}
void View::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    markDisplayDirty();
}
void View::setClipsToBounds(bool on) {
    layer_->masksToBounds = on;
    markDisplayDirty();
}
void View::setContentMode(ContentMode m) {
    contentMode_ = m;
    markDisplayDirty();
}
// The nearest color set on the way up wins. The fallback means the result holds a value even when
// no view in the chain has one.
std::optional<Color> View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->tintColor_) return v->tintColor_;
    return Color::systemBlue();
}
void View::setTintColor(std::optional<Color> c) {
    tintColor_ = c;
    markDisplayDirty();
    notifyTintChange();
}
void View::notifyTintChange() {
    tintColorDidChange();
    // A subview with a tint of its own shields its whole subtree, since nothing it draws with has
    // changed.
    for (auto& sub : subviews_)
        if (!sub->tintColor_) sub->notifyTintChange();
}

// ---- tree ----

void View::insertSubview(ViewPtr view, size_t index) {
    if (!view || view.get() == this) return;
    // Taken before any detaching, because window() finds its answer through the superview links
    // that are about to change.
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t cur = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before the removal, so it drops by one when the view stood
        // ahead of it. Moving A to index 2 in A, B, C leaves B, C after the erase, and index 1
        // then gives B, A, C. A move within the same superview fires no hooks.
        if (index > cur) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        markDisplayDirty();
        return;
    }
    if (view->superview_) {
        // Moving from another superview: detach without the window notification
        // when it stays in the same window.
        View* old = view->superview_;
        old->willRemoveSubview(view.get());
        auto& sv = old->subviews_;
        sv.erase(std::remove(sv.begin(), sv.end(), view), sv.end());
        view->superview_ = nullptr;
    }
    view->willMoveToSuperview(this);
    // The index is clamped here, after the hooks, as they may have shortened the list.
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = this;
    // Needs the superview link set just above: without it window() would not find the window and
    // no layout would be scheduled.
    view->setNeedsLayout();
    didAddSubview(view.get());
    view->didMoveToSuperview();
    if (!view->tintColor_) view->notifyTintChange();
    Window* newWindow = window();
    if (oldWindow != newWindow) view->notifyWindowChange(oldWindow, newWindow);
    setNeedsLayout();
    markDisplayDirty();
}

void View::addSubview(ViewPtr view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubviewAbove(ViewPtr view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // A sibling that is not found puts the view in front of all the others; insertSubviewBelow
    // puts it behind them.
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(ViewPtr view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSubview(std::move(view), it == subviews_.end() ? 0 : size_t(it - subviews_.begin()));
}

void View::removeFromSuperview() {
    View* sv = superview_;
    if (!sv) return;
    auto keep = self();  // stays alive through the hooks
    Window* oldWindow = window();
    // The first two hooks run while the view is still attached, the later ones once it is out of
    // the list and its link is null.
    sv->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    auto& list = sv->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& s) { return s.get() == this; }), list.end());
    superview_ = nullptr;
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange(oldWindow, nullptr);
    markDisplayDirty();
}

// The end of the list is the front, which hitTest asks first. Reordering fires no hooks and asks
// for no layout.
void View::bringSubviewToFront(const ViewPtr& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
    markDisplayDirty();
}

void View::sendSubviewToBack(const ViewPtr& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
    markDisplayDirty();
}

ViewPtr View::superview() const {
    if (!superview_) return nullptr;
    return std::static_pointer_cast<View>(superview_->weak_from_this().lock());
}

// The root of the tree decides: a tree whose topmost view is not a Window has no window.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor) return true;
    return false;
}

ViewPtr View::subviewOfClassName(const std::string& name) {
    for (auto& s : subviews_) {
        if (s->className() == name) return s;
        if (auto found = s->subviewOfClassName(name)) return found;
    }
    return nullptr;
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
    // A view leaving its window must not go on receiving keyboard input, so it resigns before the
    // hooks hear of the move.
    if (!newWindow && Application::shared().firstResponder() == this) resignFirstResponder();
    didMoveToWindow();
    if (owner_) owner_->viewDidMoveToWindow(newWindow != nullptr);
    // Hooks may add or remove subviews, which would invalidate iteration over the live list; the
    // copy also keeps each subview alive until it has been told.
    auto copy = subviews_;
    for (auto& s : copy) s->notifyWindowChange(oldWindow, newWindow);
}

// ---- coordinates ----

namespace {
// Maps a point in the view's bounds space to its superview's space.
Point toSuper(const View* v, Point p) {
    // Subtracting the origin of bounds is what makes content scroll. With bounds at (0, 100), 200
    // by 100 in size, center (100, 50) and no transform, the point (10, 120) becomes (-90, -30)
    // from the middle and (10, 20) in the superview.
    Rect b = v->bounds();
    Point local{p.x - b.x() - b.width() / 2, p.y - b.y() - b.height() / 2};
    Point t = v->transform().apply(local);
    return {t.x + v->center().x, t.y + v->center().y};
}
// The exact inverse of toSuper, with the steps undone in reverse order; the two must be changed
// together.
Point fromSuper(const View* v, Point p) {
    Rect b = v->bounds();
    Point local{p.x - v->center().x, p.y - v->center().y};
    Point t = v->transform().inverted().apply(local);
    return {t.x + b.x() + b.width() / 2, t.y + b.y() + b.height() / 2};
}
Point toWindow(const View* v, Point p) {
    // Stops at the root without applying the root's own center or transform, so window coordinates
    // are the root's bounds space.
    for (; v && v->superviewRaw(); v = v->superviewRaw()) p = toSuper(v, p);
    return p;
}
Point fromWindow(const View* v, Point p) {
    std::vector<const View*> chain;
    for (; v && v->superviewRaw(); v = v->superviewRaw()) chain.push_back(v);
    // The chain was gathered from the view upwards, but the mapping has to start at the outermost
    // view, hence the reverse walk.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuper(*it, p);
    return p;
}
}  // namespace

Point View::convertPoint(Point p, const View* to) const {
    Point w = toWindow(this, p);
    return to ? fromWindow(to, w) : w;
}
Point View::convertPointFrom(Point p, const View* from) const {
    Point w = from ? toWindow(from, p) : p;
    return fromWindow(this, w);
}
Rect View::convertRect(const Rect& r, const View* to) const {
    Point a = convertPoint({r.minX(), r.minY()}, to), b = convertPoint({r.maxX(), r.maxY()}, to);
    // A mirroring transform can swap the two corners, so the smaller coordinates become the origin
    // and the size stays positive.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// ---- hit testing ----

bool View::acceptsTouches() const { return userInteractionEnabled_ && !hidden_ && alpha_ > 0.01; }

bool View::pointInside(Point p) const { return bounds_.contains(p); }

ViewPtr View::hitTest(Point p) {
    if (!acceptsTouches()) return nullptr;
    if (!pointInside(p)) return nullptr;
    // The last subview is frontmost, so the walk runs backwards. A subview is asked only once the
    // point is inside this view, so parts of it sticking out of these bounds take no touches.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& s = *it;
        if (auto hit = s->hitTest(fromSuper(s.get(), p))) return hit;
    }
    return self();
}

// ---- layout ----

void View::setNeedsLayout() {
    needsLayout_ = true;
    markDisplayDirty();
    // Outside a window the flag is merely kept; insertSubview asks for layout again once the view
    // joins one.
    if (window()) Application::shared().scheduleLayout();
}

void View::layoutIfNeeded() {
    // The platform lays out from the top of the tree that needs it.
    if (needsLayout_) {
        // Cleared before the work, so that a setNeedsLayout made during layoutSubviews survives
        // for the next pass instead of being wiped out.
        needsLayout_ = false;
        auto keep = weak_from_this().lock();
        if (owner_) owner_->viewWillLayoutSubviews();
        layoutSubviews();
        if (owner_) owner_->viewDidLayoutSubviews();
    }
    auto copy = subviews_;
    // Runs even when this view was clean, since a subview deeper down may be flagged on its own.
    for (auto& s : copy) s->layoutIfNeeded();
}

// Constraints are resolved by the superview for its subviews, so an override that still wants them
// must call this or applyConstraintsToSubviews.
void View::layoutSubviews() { applyConstraintsToSubviews(); }

void View::applyConstraintsToSubviews() {
    bool any = false;
    for (auto& s : subviews_)
        if (s->hasConstraints()) any = true;
    if (!any) return;
    ConstraintResolver resolver(*this);
    resolver.resolveAll();
}

Size View::sizeThatFits(Size) const {
    Size s = intrinsicContentSize();
    // A negative metric means there is no intrinsic size; one missing dimension is enough to keep
    // the current size for both.
    if (s.width < 0 || s.height < 0) return bounds_.size;
    return s;
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, s});
}

EdgeInsets View::safeAreaInsets() const {
    Window* w = window();
    if (!w) return {};
    EdgeInsets wi = w->windowSafeAreaInsets();
    Rect inWindow = convertRect(bounds_, nullptr);
    Rect wb = w->bounds();
    // Each inset is the part of the window's inset that overlaps this view. With a top inset of
    // 20, a view starting at y = 10 gets 10 and one starting at 44 gets 0. With a bottom inset of
    // 34 in a window 480 high, a view ending at 470 gets 470 - 446 = 24.
    return {std::max(0.0, wi.top - inWindow.minY()), std::max(0.0, wi.left - inWindow.minX()),
            std::max(0.0, inWindow.maxY() - (wb.height() - wi.bottom)),
            std::max(0.0, inWindow.maxX() - (wb.width() - wi.right))};
}

// ---- constraints ----

void View::makeConstraints(const std::function<void(ConstraintMaker&)>& fn) {
    ConstraintMaker maker(*this, ConstraintMaker::Mode::Make);
    fn(maker);
    maker.install();
}
void View::remakeConstraints(const std::function<void(ConstraintMaker&)>& fn) {
    constraints_.clear();
    makeConstraints(fn);
}
void View::updateConstraints(const std::function<void(ConstraintMaker&)>& fn) {
    ConstraintMaker maker(*this, ConstraintMaker::Mode::Update);
    fn(maker);
    maker.install();
}
void View::removeAllConstraints() {
    constraints_.clear();
    // The superview is asked, not this view, because it is the one that resolves these
    // constraints.
    if (superview_) superview_->setNeedsLayout();
}

// ---- drawing ----

void View::setNeedsDisplay() {
    ++displayRequests_;
    markDisplayDirty();
}

// ---- gestures ----

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    // A recognizer belongs to one view at a time, so it leaves its old view first. Adding it again
    // to the same view changes nothing.
    if (auto* old = g->view(); old && old != this) old->removeGestureRecognizer(g.get());
    if (std::find(gestures_.begin(), gestures_.end(), g) != gestures_.end()) return;
    g->attach(this);
    gestures_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& x) { return x.get() == g; });
    if (it == gestures_.end()) return;
    // The list may hold the last reference, and the recognizer still has to be told that it is
    // detached after the erase.
    auto keep = *it;
    gestures_.erase(it);
    keep->attach(nullptr);
}

// ---- responder chain ----

Responder* View::nextResponder() const {
    // The owning controller comes before the superview, so a controller sees what its root view
    // left unhandled.
    if (owner_) return owner_;
    return superview_;
}

ViewController* View::viewController() const {
    for (Responder* r = nextResponder(); r; r = r->nextResponder())
        if (auto* vc = dynamic_cast<ViewController*>(r)) return vc;
    return nullptr;
}

// ---- animations ----

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, 0, 0, changes, std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    gAnimations.push_back({duration, delay, options});
    Motion::hold(std::max(0.0, duration) + std::max(0.0, delay));
    // Bounds the record: the 513th entry drops the oldest 256 and leaves 257.
    if (gAnimations.size() > 512) gAnimations.erase(gAnimations.begin(), gAnimations.begin() + 256);
    ++gAnimationDepth;
    if (changes) changes();
    --gAnimationDepth;
    if (completion) {
        double total = std::max(0.0, duration) + std::max(0.0, delay);
        auto done = [completion = std::move(completion)] { completion(true); };
        // The completion is posted even when the total is zero, so it does not run inside this
        // call. A duration of 0.3 with a delay of 0.1 waits 0.4 seconds; negative values count as
        // zero.
        if (total > 0) foundation::RunLoop::main().postDelayed(total, done);
        else foundation::RunLoop::main().post(done);
    }
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    if (changes) changes();
}

// Damping and velocity are ignored, and the record looks like that of a plain animation.
void View::animateSpring(double duration, double delay, double, double, unsigned options,
                         const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, delay, options, changes, std::move(completion));
}

// Refers to the live list, which later animations extend and trim; copy it to keep a snapshot.
const std::vector<View::AnimationRecord>& View::recordedAnimations() { return gAnimations; }
void View::clearRecordedAnimations() { gAnimations.clear(); }
bool View::isAnimating() { return gAnimationDepth > 0; }

// ---- Layer ----

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    // Detaching comes first, so the index counts positions after the removal, unlike in
    // insertSubview: moving A to index 2 in A, B, C gives B, C, A.
    layer->removeFromSuperlayer();
    sublayers_.insert(sublayers_.begin() + std::min(index, sublayers_.size()), layer);
    layer->superlayer_ = this;
    markDisplayDirty();
}

void Layer::removeFromSuperlayer() {
    if (!superlayer_) return;
    auto& list = superlayer_->sublayers_;
    // The superlayer's list may hold the last reference; without this one the erase could destroy
    // the layer before its link is cleared below.
    auto keep = shared_from_this();
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& l) { return l.get() == this; }), list.end());
    superlayer_ = nullptr;
    markDisplayDirty();
}

void Layer::removeAllSublayers() {
    // Layers still held elsewhere would otherwise keep pointing at a superlayer that no longer
    // lists them.
    for (auto& l : sublayers_) l->superlayer_ = nullptr;
    sublayers_.clear();
    markDisplayDirty();
}

}  // namespace uikit
