/*
 * Runs a screen's life: it builds the view on first use, passes appearance callbacks down the tree
 * of child controllers, and puts other controllers over the window and takes them away again.
 * Presenting and dismissing each work in two halves: the first sets links and flags, places views
 * and sends the will-callbacks, and a finish closure, run later by the run loop or handed to an
 * animator's context, sends the did-callbacks and clears the state. A presentation belongs to the
 * root of the parent chain, the host. Requests that come too early wait in pending_ on the
 * controller that was asked, and are tried again when it has appeared or a transition has ended.
 * While either half moves views about, a ManualAppearanceScope silences viewDidMoveToWindow(),
 * which otherwise sends callbacks for views added or removed by hand.
 */
#include "platform/uikit/ViewController.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/Motion.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Transition.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {
// Counts the ManualAppearanceScope objects now alive. It is a count and not a flag because scopes
// nest: dismiss() can run the main loop while it holds one, and a finish closure run there opens
// its own.
int gManualAppearance = 0;

// Holds a presented controller's view over the window: clear for full-screen
// styles, dimmed for sheets; a tap outside a pop-over dismisses it.
class PresentationContainer : public View {
public:
    std::string className() const override { return "UITransitionView"; }
    // Held weakly, so naming a view here does not keep it alive; hitTest() skips those that are
    // gone.
    std::vector<std::weak_ptr<View>> passthrough;
    // Places the presented view (a sheet, a pop-over) again for a new size
    // of the window (turned, or resized).
    std::function<void(const Rect&)> replace;
    // The size the presented view was last placed for. present() fills it in after its own
    // placement, so a layout pass calls replace only once the size has really changed.
    Size placedFor;
    void layoutSubviews() override {
        View::layoutSubviews();
        if (bounds().size == placedFor) return;
        placedFor = bounds().size;
        if (replace) replace(bounds());
    }
    // Only a hit on the container itself, the bare area around the presented view, is checked
    // against passthrough; a hit on a subview goes out unchanged. Null means the container does
    // not claim the touch.
    ViewPtr hitTest(Point p) override {
        auto hit = View::hitTest(p);
        if (hit.get() != this) return hit;
        // Outside the pop-over: a pass-through view beneath takes the touch.
        for (auto& w : passthrough)
            if (auto v = w.lock(); v && v->window() && v->pointInside(v->convertPointFrom(p, this))) return nullptr;
        return hit;
    }
};

// Where a pop-over goes: its frame beside, below or above its source, the
// direction of its arrow (pointing back at the source) and the arrow's frame,
// which sits on the source's middle as far as the pop-over's edge allows.
struct PopoverPlacement {
    Rect frame;
    unsigned arrow = PopoverArrowDirectionUp;
    Rect arrowFrame;
};

// The anchor is converted from the source view's coordinates if that view still lives, and is
// otherwise used as it stands. A mask of 0 counts as any direction. A direction says where the
// arrow points, so Up puts the pop-over below its source and Left puts it to the right. The
// container's replace closure calls this again for a new size, so the side may change.
PopoverPlacement placePopover(const ViewController& vc, const Rect& windowBounds) {
    const auto& d = DeviceProfile::current();
    Size s = vc.preferredContentSize.width > 0 ? vc.preferredContentSize : Size{320, 480};
    Rect anchorRect = vc.popoverSourceRect;
    if (auto sv = vc.popoverSourceView.lock()) anchorRect = sv->convertRect(anchorRect, nullptr);
    unsigned permitted = vc.permittedArrowDirections ? vc.permittedArrowDirections : PopoverArrowDirectionAny;
    constexpr double kArrow = 13, kHalfBase = 13, kCorner = 6, kMargin = 10;
    double top = std::max(d.safeAreaInsets.top, kMargin);
    double bottom = windowBounds.height() - kMargin;
    // std::clamp needs a lower bound that is not above the upper one. For a pop-over taller than
    // the room, bottom - s.height falls below top; the inner max lifts it back to top, and the
    // pop-over then starts at the top edge. clampX does the same for width.
    auto clampY = [&](double y) { return std::clamp(y, top, std::max(top, bottom - s.height)); };
    auto clampX = [&](double x) {
        return std::clamp(x, kMargin, std::max(kMargin, windowBounds.width() - s.width - kMargin));
    };
    // The arrow's middle on the source's middle, kept off the pop-over's rounded corners.
    auto along = [&](double centre, double lo, double hi) {
        // For a pop-over from x 100 to 420 the arrow's middle may lie between 119 and 401 (13 for
        // half the base, 6 for the corner), so a source centred at 110 gives 119. On an edge
        // shorter than 38 both bounds become lo + 19.
        return std::clamp(centre, lo + kHalfBase + kCorner, std::max(lo + kHalfBase + kCorner, hi - kHalfBase - kCorner));
    };
    PopoverPlacement out;
    // Left and Right count only when neither Up nor Down is permitted; a mask with all four goes
    // above or below.
    bool sideways = !(permitted & (PopoverArrowDirectionUp | PopoverArrowDirectionDown));
    if (sideways) {
        bool fitsRight = anchorRect.maxX() + kArrow + s.width <= windowBounds.width() - kMargin;
        // In a window 1024 wide, a source ending at x 700 and a pop-over 320 wide need 700 + 13 +
        // 320 = 1033, more than the 1014 there is. With Left and Right both permitted it goes to
        // the left of the source; with Left alone it stays on the right.
        bool right = (permitted & PopoverArrowDirectionLeft) && (fitsRight || !(permitted & PopoverArrowDirectionRight));
        out.arrow = right ? PopoverArrowDirectionLeft : PopoverArrowDirectionRight;
        double x = right ? anchorRect.maxX() + kArrow : anchorRect.minX() - kArrow - s.width;
        out.frame = {std::max(0.0, x), clampY(anchorRect.midY() - s.height / 2), s.width, s.height};
        double y = along(anchorRect.midY(), out.frame.minY(), out.frame.maxY()) - kHalfBase;
        out.arrowFrame = right ? Rect{out.frame.minX() - kArrow, y, kArrow, 2 * kHalfBase}
                               : Rect{out.frame.maxX(), y, kArrow, 2 * kHalfBase};
        return out;
    }
    // Below the source (arrow up) when it fits there or may go nowhere else;
    // above it (arrow down) when it fits there; else where there is more room.
    double roomBelow = bottom - (anchorRect.maxY() + kArrow);
    double roomAbove = anchorRect.minY() - kArrow - top;
    bool mayBelow = permitted & PopoverArrowDirectionUp, mayAbove = permitted & PopoverArrowDirectionDown;
    bool below;
    // Window 768 high, top 20, source from y 500 to 544: below there is 758 - 557 = 201, above 500
    // - 13 - 20 = 467. A pop-over 300 high goes above. One 480 high fits neither way and goes
    // above as the larger room, its y of 7 then raised to 20.
    if (mayBelow && s.height <= roomBelow) below = true;
    else if (mayAbove && s.height <= roomAbove) below = false;
    else below = mayBelow && (!mayAbove || roomBelow >= roomAbove);
    double x = clampX(anchorRect.midX() - s.width / 2);
    // With too little room below, the pop-over moves up until its lower edge meets the margin. The
    // max with top in the next line has the last word, so the upper edge stays in view when both
    // cannot.
    double y = below ? std::min(anchorRect.maxY() + kArrow, bottom - s.height) : anchorRect.minY() - kArrow - s.height;
    out.frame = {x, std::max(top, y), s.width, s.height};
    out.arrow = below ? PopoverArrowDirectionUp : PopoverArrowDirectionDown;
    double ax = along(anchorRect.midX(), out.frame.minX(), out.frame.maxX()) - kHalfBase;
    out.arrowFrame = below ? Rect{ax, out.frame.minY() - kArrow, 2 * kHalfBase, kArrow}
                           : Rect{ax, out.frame.maxY(), 2 * kHalfBase, kArrow};
    return out;
}

// The little triangle between a pop-over and its source.
class PopoverArrowView : public View {
public:
    std::string className() const override { return "UIPopoverArrowView"; }
    unsigned direction = PopoverArrowDirectionUp;
    Color fill = Color::white();
    void draw(GraphicsContext& ctx, const Rect&) override { ctx.fillPath(outline(), fill); }
    // The triangle in the view's bounds, its point towards the source.
    Path outline() const {
        Rect b = bounds();
        Path p;
        switch (direction) {
            case PopoverArrowDirectionLeft: p.moveTo({b.maxX(), b.minY()}); p.lineTo({b.minX(), b.midY()}); p.lineTo({b.maxX(), b.maxY()}); break;
            case PopoverArrowDirectionRight: p.moveTo({b.minX(), b.minY()}); p.lineTo({b.maxX(), b.midY()}); p.lineTo({b.minX(), b.maxY()}); break;
            case PopoverArrowDirectionDown: p.moveTo({b.minX(), b.minY()}); p.lineTo({b.midX(), b.maxY()}); p.lineTo({b.maxX(), b.minY()}); break;
            default: p.moveTo({b.minX(), b.maxY()}); p.lineTo({b.midX(), b.minY()}); p.lineTo({b.maxX(), b.maxY()}); break;
        }
        p.close();
        return p;
    }
};

// A sheet's size on iPad: the screen's own preferred size; a navigation
// stack without one takes its top screen's, with room for its bar.
Size sheetSize(const ViewController& vc) {
    // Only the width decides whether a size was given. For a navigation stack without one, a top
    // screen asking for 400 by 500 under a bar 44 high gives 400 by 544, so the screen keeps its
    // full height below the bar.
    if (vc.preferredContentSize.width > 0) return vc.preferredContentSize;
    if (auto* nav = dynamic_cast<const NavigationController*>(&vc))
        if (auto top = nav->topViewController(); top && top->preferredContentSize.width > 0)
            return {top->preferredContentSize.width,
                    top->preferredContentSize.height + DeviceProfile::current().navigationBarHeight};
    return {540, 620};
}

// Serves both the first placement and the container's replace closure, so a sheet follows the same
// rules after the window has changed size.
Rect presentedFrame(ModalPresentationStyle style, const ViewController& vc, const Rect& windowBounds) {
    const auto& d = DeviceProfile::current();
    bool pad = d.idiom == Idiom::Pad;
    switch (style) {
        case ModalPresentationStyle::FormSheet:
        case ModalPresentationStyle::PageSheet:
        case ModalPresentationStyle::Automatic:
            if (pad) {
                // Centred, and no larger than the window leaves room for (the iPad turned).
                Size s = sheetSize(vc);
                s.width = std::min(s.width, windowBounds.width() - 40);
                // The inset is taken twice because the sheet is centred, which leaves equal bands
                // above and below. With a window 768 high and a top inset of 24, the sheet is at
                // most 768 - 48 = 720 high.
                s.height = std::min(s.height, windowBounds.height() - 2 * std::max(20.0, d.safeAreaInsets.top));
                return {windowBounds.midX() - s.width / 2, windowBounds.midY() - s.height / 2, s.width, s.height};
            } else {
                // The height shrinks by as much as the sheet is moved down, so its lower edge
                // still meets the window's.
                double top = d.safeAreaInsets.top + 10;
                return {0, top, windowBounds.width(), windowBounds.height() - top};
            }
        case ModalPresentationStyle::Popover:
            if (vc.presentsAsPopover()) return placePopover(vc, windowBounds).frame;
            return windowBounds;
        default: return windowBounds;
    }
}

// True when the presented screen covers the window: the host then gets disappearance callbacks and
// its view leaves the window. present() and dismiss() each ask this afresh, so
// modalPresentationStyle and the adaptive answer must stay the same while the screen is up, or the
// host would not get the second half that matches the first.
bool hidesPresenter(const ViewController& vc) {
    auto style = vc.modalPresentationStyle;
    if (style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::CurrentContext) return true;
    if (style == ModalPresentationStyle::Popover) return !vc.presentsAsPopover();
    return false;
}
}  // namespace

ViewController::ManualAppearanceScope::ManualAppearanceScope() { ++gManualAppearance; }
ViewController::ManualAppearanceScope::~ManualAppearanceScope() { --gManualAppearance; }

// On iPad the style alone is enough. Elsewhere adaptivePresentationStyle must be set and answer
// None, meaning no adapting; otherwise the screen fills the window and hides its presenter.
bool ViewController::presentsAsPopover() const {
    if (modalPresentationStyle != ModalPresentationStyle::Popover) return false;
    if (DeviceProfile::current().idiom == Idiom::Pad) return true;
    return adaptivePresentationStyle && adaptivePresentationStyle() == ModalPresentationStyle::None;
}

// ---- BarButtonItem ----

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, std::function<void()> action) {
    auto b = std::make_shared<BarButtonItem>();
    b->title = std::move(title);
    b->action = std::move(action);
    return b;
}
std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImagePtr image, std::function<void()> action) {
    auto b = std::make_shared<BarButtonItem>();
    b->image = std::move(image);
    b->action = std::move(action);
    return b;
}
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(ViewPtr view) {
    auto b = std::make_shared<BarButtonItem>();
    b->customView = std::move(view);
    return b;
}

// ---- ViewController ----

ViewController::ViewController() = default;
ViewController::ViewController(std::string layoutName) : layoutName_(std::move(layoutName)) {}
// Children and a presented controller may be shared and outlive this object, so their raw pointers
// back to it are cleared here. The owner_ test spares a view that has since been given to another
// controller.
ViewController::~ViewController() {
    forgetTransitioningDelegate(this);
    if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
    for (auto& c : children_) c->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
    if (Application::shared().firstResponder() == this) Application::shared().setFirstResponder(nullptr);
}

// view_ is set before viewDidLoad() runs, so a call to view() from there returns at once. During
// loadView() it is still null until setView() is called, so an override must not ask for view()
// before that, or it would enter itself again. The fallback covers an override that sets nothing.
ViewPtr ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<View>(DeviceProfile::current().screenBounds()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr v) {
    if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
    view_ = std::move(v);
    if (view_) view_->owner_ = this;
}

// A layout that fails to load is only logged; the blank view below then takes its place, so the
// caller still gets a view.
void ViewController::loadView() {
    if (!layoutName_.empty()) {
        if (!Layouts::loadInto(*this, layoutName_))
            foundation::Log("Could not load the layout named \"" + layoutName_ + "\"");
    }
    if (!view_) setView(std::make_shared<View>(DeviceProfile::current().screenBounds()));
}

ViewPtr ViewController::outlet(const std::string& name) const {
    auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : it->second;
}

std::shared_ptr<Constraint> ViewController::constraintOutlet(const std::string& name) const {
    auto it = constraintOutlets_.find(name);
    return it == constraintOutlets_.end() ? nullptr : it->second;
}

// The empty list clears the user parts of an earlier title, which would not match the new text.
void ViewController::setTitle(const std::string& t) { setUserTitle(t, {}); }

void ViewController::setUserTitle(const std::string& t, std::vector<std::string> userParts) {
    title_ = t;
    navigationItem_.title = t;
    navigationItem_.titleUserParts = std::move(userParts);
    if (auto* nav = navigationController()) nav->updateNavigationBar();
}

unsigned ViewController::supportedInterfaceOrientations() const {
    return DeviceProfile::current().idiom == Idiom::Pad ? OrientationMaskAll : OrientationMaskAllButUpsideDown;
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    auto& app = Application::shared();
    ++app.statusBarAppearanceUpdates;
    app.statusBarStyle = preferredStatusBarStyle();
    app.statusBarHidden = prefersStatusBarHidden();
}

// ---- containment ----

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    // A child has one parent at a time, so it leaves the old one, and hears of it, before the new
    // one is announced. Only the will-callback is sent for the new parent: as in UIKit, the caller
    // adds the child's view and then calls didMoveToParentViewController() itself.
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's list may hold the last reference, so without this one the erase below could
    // destroy the object while its method is still running.
    auto keep = self();
    auto& list = parent_->children_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; }), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    // The walk starts at the parent, so a navigation controller gets the one around it, not
    // itself.
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
    return nullptr;
}

// A view in the tree hands on to its superview first. When it has none, the chain goes on to the
// parent controller and then to the presenter, and ends in null when there is neither.
Responder* ViewController::nextResponder() const {
    if (view_ && view_->superviewRaw()) return view_->superviewRaw();
    if (parent_) return parent_;
    return presenting_;
}

// ---- appearance ----

std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> out;
    if (!view_) return out;
    // Reads view_ and not view(), which would load the screens of children that have not been
    // shown. Children whose views lie outside this view's tree are left out and get no callbacks
    // from the parent.
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
    return out;
}

// A repeated call in the same direction does nothing. One in the opposite direction is accepted
// midway: Appearing can turn into Disappearing, and endAppearanceTransition() then completes only
// the latest direction. The controller is told before its children.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = self();
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // Loads the view if need be, so viewDidLoad() comes before viewWillAppear() and
        // childrenForAppearance() has a tree to test against.
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto* c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = self();
    if (appearance_ == Appearance::Appearing) {
        // The state changes before the callback, so a present() made in viewDidAppear() finds this
        // screen on show. Layout is settled in between, and held presentations start last, after
        // the children have appeared too.
        appearance_ = Appearance::Appeared;
        if (view_) view_->layoutIfNeeded();
        viewDidAppear(appearanceAnimated_);
        for (auto* c : childrenForAppearance()) c->endAppearanceTransition();
        runPendingPresentations();
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
        for (auto* c : childrenForAppearance()) c->endAppearanceTransition();
    }
}

// Sends both halves at once, without animation, when a view enters or leaves a window outside a
// managed transition. The Appeared and Disappeared tests leave a transition in progress alone, and
// a controller with a presentation container is left to dismiss() when its view goes.
void ViewController::viewDidMoveToWindow(bool inWindow) {
    if (gManualAppearance > 0) return;
    // Custom containment: a child's view entering the window of a shown parent.
    bool parentShown = parent_ && (parent_->appearance_ == Appearance::Appeared);
    bool isRootOfWindow = view_ && view_->window() && view_->window()->rootViewController().get() == this;
    if (inWindow && (parentShown || isRootOfWindow) && appearance_ == Appearance::Disappeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!inWindow && appearance_ == Appearance::Appeared && !presentationContainer_) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// ---- presentation ----

ViewController* ViewController::presentingViewController() const {
    // Links are set on the root of a presented tree, so for a screen inside a presented navigation
    // stack the walk finds whoever presented the stack.
    for (const ViewController* v = this; v; v = v->parent_)
        if (v->presenting_) return v->presenting_;
    return nullptr;
}

namespace {

// The screen shown inside a container: a navigation stack's top, the
// selected tab, else the last child on screen.
ViewController* shownChild(const ViewController& vc) {
    if (auto* nav = dynamic_cast<const NavigationController*>(&vc)) return nav->topViewController().get();
    if (auto* tabs = dynamic_cast<const TabBarController*>(&vc)) return tabs->selectedViewController().get();
    const auto& kids = vc.childViewControllers();
    // Goes from the last child back, as later views usually lie in front. isViewLoaded() is asked
    // first, since view() would load the screen just to look at it.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->isViewLoaded() && (*it)->view()->window() && !(*it)->view()->isHidden()) return it->get();
    return nullptr;
}

}  // namespace

// Asks from front to back and stops at the first taker: a pop-up, this screen's own cancel
// control, the shown child, and last this pop-over itself. Sheets and full-screen views are not
// dismissed here without a cancel control. False tells the caller that the key is still unused.
bool ViewController::cancelKey() {
    // What lies in front of the screen's controls goes first: a menu or
    // sheet over it that a tap around it closes.
    if (isViewLoaded())
        if (auto* popUp = frontClosedByTapAround(*view()); popUp && popUp->cancelKey()) return true;
    if (KeyControls::tap(keyControls.cancel)) return true;
    if (auto* child = shownChild(*this); child && child->cancelKey()) return true;
    if (presenting_ && !beingDismissed_ && modalPresentationStyle == ModalPresentationStyle::Popover &&
        presentsAsPopover() && !modalInPresentation) {
        dismiss(true);
        return true;
    }
    return false;
}

bool ViewController::confirmKey() {
    if (KeyControls::tap(keyControls.confirm)) return true;
    auto* child = shownChild(*this);
    return child && child->confirmKey();
}

void ViewController::present(const ViewControllerPtr& vc, bool animated, std::function<void()> completion) {
    if (!vc || vc.get() == this) return;
    // The presentation context: the root of this controller's parent chain.
    ViewController* host = this;
    while (host->parent_) host = host->parent_;
    // A host in the middle of presenting or dismissing is let through, because that transition
    // will end; the request is then queued below instead of refused.
    if (host->presented_ && !host->presented_->beingPresented_ && !host->dismissing_) {
        foundation::Log("Attempt to present " + vc->className() + " on " + host->className() +
                        " which is already presenting " + host->presented_->className());
        return;
    }
    // Asked of this controller, while the busy flags are the host's. The request is queued here as
    // well, and a host that finishes a transition finds it by walking down its tree with
    // runPendingInTree().
    bool onScreen = isViewLoaded() && view_->window() && appearance_ == Appearance::Appeared;
    if (!onScreen || host->dismissing_ || host->presented_) {
        // The platform refuses with a warning when the screen is not in the window;
        // we hold the presentation until this screen has appeared (or the one going
        // on or off screen has finished).
        pending_.push_back({vc, animated, std::move(completion)});
        return;
    }
    // Tested after the queueing, so a held request is judged by the state at the time it runs.
    if (vc->presenting_ || vc->parent_) {
        foundation::Log("Application tried to present a controller that is already shown: " + vc->className());
        return;
    }
    Window* window = view_->window();
    auto style = vc->modalPresentationStyle;
    host->presented_ = vc;
    vc->presenting_ = host;
    vc->beingPresented_ = true;
    // Remembers, weakly, the view being edited in this window, so that dismiss() can resume
    // editing there. The old record goes first, as the same controller may be presented more than
    // once.
    vc->editingBeneath_.reset();
    if (auto* editing = dynamic_cast<View*>(Application::shared().firstResponder()); editing && editing->window() == window)
        vc->editingBeneath_ = editing->weak_from_this();

    ManualAppearanceScope scope;
    auto container = std::make_shared<PresentationContainer>();
    container->setFrame(window->bounds());
    container->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    bool sheet = style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet ||
                 style == ModalPresentationStyle::Automatic;
    bool popover = style == ModalPresentationStyle::Popover && vc->presentsAsPopover();
    if (sheet) container->setBackgroundColor(Color::black().withAlpha(0.4));
    if (popover) {
        // Weak because vc holds the container, which holds the recogniser: a strong pointer here
        // would close the ring and keep all three alive.
        std::weak_ptr<ViewController> weak = vc;
        auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
            auto p = weak.lock();
            if (!p || p->modalInPresentation) return;
            // Only taps outside the pop-over's content.
            auto v = p->view();
            if (v->pointInside(g.locationInView(v.get()))) return;
            p->dismiss(true);
        });
        // Touches still reach the views inside the pop-over while the recogniser watches for a tap
        // outside.
        tap->cancelsTouchesInView = false;
        container->addGestureRecognizer(tap);
        container->passthrough = vc->passthroughViews;
    }
    window->addSubview(container);
    // May load the view and run viewDidLoad(), which can still set preferredContentSize or the
    // pop-over's source in time for the placement below. The style and passthroughViews have been
    // read by then.
    auto v = vc->view();
    v->setFrame(presentedFrame(style, *vc, window->bounds()));
    // A screen that covers the window follows it when the window turns.
    if (!sheet && !popover) v->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    vc->arrowDirection_ = 0;
    if (popover) {
        PopoverPlacement place = placePopover(*vc, window->bounds());
        vc->arrowDirection_ = place.arrow;
        auto arrowView = std::make_shared<PopoverArrowView>();
        arrowView->direction = place.arrow;
        arrowView->fill = vc->popoverBackgroundColor.value_or(v->backgroundColor().isClear() ? Color::white() : v->backgroundColor());
        arrowView->setUserInteractionEnabled(false);
        arrowView->setFrame(place.arrowFrame);
        container->addSubview(arrowView);
        if (vc->popoverBackgroundColor) v->setBackgroundColor(*vc->popoverBackgroundColor);
        // A pop-over floats over the screen: rounded, with a soft shadow
        // under it and its arrow, it stands off what lies under it (a square
        // white menu over a white sheet read as a bare box hanging there).
        if (v->layer().cornerRadius <= 0) {
            v->layer().cornerRadius = 13;
            v->setClipsToBounds(true);
        }
        for (Layer* l : {&v->layer(), &arrowView->layer()}) {
            if (l->shadowOpacity > 0) continue;
            l->shadowOpacity = 0.22;
            l->shadowRadius = 12;
            l->shadowOffset = {0, 3};
        }
        // The shadow follows the triangle and not the view's rectangle. The path is a snapshot of
        // direction and bounds, so it has to be taken again after either changes, as the replace
        // closure does.
        arrowView->layer().shadowPath = arrowView->outline();
        std::weak_ptr<ViewController> wvc = vc;
        std::weak_ptr<PopoverArrowView> warrow = arrowView;
        container->replace = [wvc, warrow](const Rect& bounds) {
            auto p = wvc.lock();
            auto a = warrow.lock();
            if (!p || !a || !p->isViewLoaded()) return;
            PopoverPlacement again = placePopover(*p, bounds);
            p->view()->setFrame(again.frame);
            a->direction = again.arrow;
            a->setFrame(again.arrowFrame);
            a->layer().shadowPath = a->outline();
            a->setNeedsDisplay();
        };
    } else if (sheet) {
        std::weak_ptr<ViewController> wvc = vc;
        container->replace = [wvc, style](const Rect& bounds) {
            auto p = wvc.lock();
            if (p && p->isViewLoaded()) p->view()->setFrame(presentedFrame(style, *p, bounds));
        };
    }
    container->placedFor = container->bounds().size;
    container->addSubview(v);
    vc->presentationContainer_ = container;

    bool hide = hidesPresenter(*vc);
    ViewController* top = host;
    // The host's viewWillDisappear() comes before the new screen's viewWillAppear(), and finish
    // keeps the same order for the did-callbacks. Under a sheet or pop-over the host stays
    // Appeared throughout.
    if (hide) top->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    window->layoutTree();
    if (animated) View::animate(kTransitionDuration, nullptr);  // recorded
    std::weak_ptr<ViewController> weakHost = host->self();
    // Keeps vc and the container alive until the transition ends, but holds the host only weakly,
    // so its steps are skipped if it has gone.
    auto finish = [weakHost, vc, container, hide, completion = std::move(completion)]() mutable {
        auto h = weakHost.lock();
        ManualAppearanceScope scope2;
        // Cleared before the callbacks, so a dismiss() made in viewDidAppear() or in the
        // completion is not put off as if the screen were still on its way in.
        vc->beingPresented_ = false;
        if (h && hide && h->presented_ == vc) {
            // The presenter's view leaves the screen under a full-screen presentation.
            auto hv = h->view_;
            // The view stays in place until now because it is visible during the transition. Its
            // superview, index and the superview's size are what dismiss() needs to put it back: a
            // view at index 0 under a container at index 1 returns to 0, beneath the container
            // that is leaving.
            if (hv && hv->superviewRaw()) {
                auto* sv = hv->superviewRaw();
                auto& subs = sv->subviews();
                auto it = std::find(subs.begin(), subs.end(), hv);
                h->hiddenPresenterIndex_ = size_t(it - subs.begin());
                h->hiddenPresenterView_ = sv->self();
                h->hiddenPresenterSuperSize_ = sv->bounds().size;
                hv->removeFromSuperview();
            }
            h->endAppearanceTransition();
        }
        vc->endAppearanceTransition();
        if (completion) completion();
        if (h) h->runPendingInTree();
    };
    AnimatedTransitioningPtr animator;
    if (animated)
        if (auto td = transitioningDelegate(*vc))
            animator = td->animationControllerForPresentedController(*vc, *host, *this);
    // An animator receives finish through the context. Until it runs, beingPresented_ stays true,
    // so other presentations on this host are queued and a dismissal waits.
    if (animator) {
        auto context = makeTransitionContext(container, host->self(), vc, true, std::move(finish));
        animator->animateTransition(context);
    } else if (animated) {
        Motion::hold(kTransitionDuration);
        foundation::RunLoop::main().postDelayed(kTransitionDuration, std::move(finish));
    } else {
        // Posted and not called, so even without animation the callbacks and the completion come
        // after present() has returned.
        foundation::RunLoop::main().post(std::move(finish));
    }
}

// Works from either end: the host dismisses what it presents, a presented screen dismisses itself,
// and a child with neither link asks its parent. What lies above comes first: if A presents B and
// B presents C, B's dismiss() closes C, and a second call, once C is gone, closes B.
void ViewController::dismiss(bool animated, std::function<void()> completion) {
    ViewController* host = nullptr;
    ViewControllerPtr presented;
    if (presented_) {
        host = this;
        presented = presented_;
    } else if (presenting_) {
        host = presenting_;
        presented = self();
    } else if (parent_) {
        parent_->dismiss(animated, std::move(completion));
        return;
    } else {
        return;
    }
    if (host->dismissing_ || presented->beingPresented_) {
        // Finish the running transition first.
        std::weak_ptr<ViewController> wh = host->self();
        // The new call meets the same test, so it goes on waiting while a transition runs. It is
        // dropped if the host has nothing presented by then, as when the running dismissal has
        // done the work.
        foundation::RunLoop::main().postDelayed(kTransitionDuration, [wh, animated, completion]() mutable {
            if (auto h = wh.lock(); h && h->presented_) h->dismiss(animated, std::move(completion));
        });
        return;
    }
    auto keepHost = host->self();
    // From here until finish, present() on this host queues its requests. beingDismissed_ also
    // keeps cancelKey() from closing the same pop-over twice.
    host->dismissing_ = true;
    presented->beingDismissed_ = true;
    ManualAppearanceScope scope;
    // Anything presented above goes at once.
    if (presented->presented_) {
        auto above = presented->presented_;
        above->dismiss(false);
        // An unanimated dismissal only posts its finish, so the loop is run here to complete it
        // before this screen begins to disappear. Other work that is due runs too; the flags set
        // above make new requests on this host wait.
        foundation::RunLoop::main().runUntilIdle();
    }
    bool hide = hidesPresenter(*presented);
    presented->beginAppearanceTransition(false, animated);
    if (auto back = host->hiddenPresenterView_.lock(); hide && back && host->view_) {
        // The host's view returns before its viewWillAppear() and before the animation, so it is
        // there to be uncovered. The index is capped because siblings may have left: a stored 2
        // with one subview remaining becomes 1.
        back->insertSubview(host->view_, std::min(host->hiddenPresenterIndex_, back->subviews().size()));
        // The window may have turned while the view was off screen: it follows as if it had stayed.
        if (!(back->bounds().size == host->hiddenPresenterSuperSize_))
            host->view_->superviewBoundsSizeChanged(host->hiddenPresenterSuperSize_, back->bounds().size);
        host->hiddenPresenterView_.reset();
    }
    if (hide) host->beginAppearanceTransition(true, animated);
    if (animated) View::animate(kTransitionDuration, nullptr);
    std::weak_ptr<ViewController> wh = host->self();
    auto finish = [wh, presented, hide, completion = std::move(completion)]() mutable {
        ManualAppearanceScope scope2;
        if (auto c = presented->presentationContainer_) c->removeFromSuperview();
        presented->presentationContainer_.reset();
        // An animator may have moved the screen's view out of its container: it leaves the window too.
        if (presented->view_ && presented->view_->window()) presented->view_->removeFromSuperview();
        // Sent after the view has left the window but before the links are cleared, so
        // viewDidDisappear() can still tell that it is being dismissed and by whom it was
        // presented.
        presented->endAppearanceTransition();
        presented->beingDismissed_ = false;
        presented->presenting_ = nullptr;
        // Editing goes back where it was, unless something else took it.
        if (auto beneath = std::exchange(presented->editingBeneath_, {}).lock();
            beneath && !Application::shared().firstResponder())
            if (auto* v = dynamic_cast<View*>(beneath.get()); v && v->window()) beneath->resumeFirstResponder();
        auto h = wh.lock();
        if (h) {
            // Both are cleared before the host's viewDidAppear(), so a present() made there starts
            // at once and is neither refused nor queued.
            if (h->presented_ == presented) h->presented_.reset();
            h->dismissing_ = false;
            if (hide) h->endAppearanceTransition();
        }
        if (completion) completion();
        if (h) h->runPendingInTree();
    };
    AnimatedTransitioningPtr animator;
    if (animated)
        if (auto td = transitioningDelegate(*presented))
            animator = td->animationControllerForDismissedController(*presented);
    if (animator) {
        // The roles are turned round from present(): the transition leads from the presented
        // screen to the host, and false marks it as a dismissal.
        auto context = makeTransitionContext(presented->presentationContainer_, presented, host->self(), false,
                                             std::move(finish));
        animator->animateTransition(context);
    } else if (animated) {
        Motion::hold(kTransitionDuration);
        foundation::RunLoop::main().postDelayed(kTransitionDuration, std::move(finish));
    } else {
        foundation::RunLoop::main().post(std::move(finish));
    }
}

void ViewController::runPendingInTree() {
    auto keep = self();
    runPendingPresentations();
    // A copy, because a presentation started below can run code that adds or removes children,
    // which would upset a loop over children_ itself.
    auto kids = children_;
    for (auto& c : kids) c->runPendingInTree();
}

void ViewController::runPendingPresentations() {
    if (pending_.empty()) return;
    // Presentations held back on this controller, and on its children, run once it is on screen.
    auto list = std::move(pending_);
    pending_.clear();
    for (auto& p : list) present(p.vc, p.animated, std::move(p.completion));
}

}  // namespace uikit
