/*
 * Keeps a stack of child screens in stack_ and shows the last one's view beneath a bar that is
 * rebuilt whenever the stack changes. push, pop, popTo and setViewControllers edit stack_ first
 * and then hand the old and new top to transition, which sends the appearance calls, swaps the
 * views, refreshes the bar and finishes at once or from a timer. The swipe back does the same work
 * by hand in handlePopGesture, since its outcome is known only when the finger lifts. Both paths
 * call finishPendingTransition before they begin, so that the end calls of one transition come
 * before the begin calls of the next.
 */
#include "platform/uikit/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemStrings.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {

// The navigation controller's own swipe-back recogniser: it never begins on a
// one-screen stack or during a transition, whatever its delegate says.
class PopGestureRecognizer : public ScreenEdgePanGestureRecognizer {
public:
    explicit PopGestureRecognizer(NavigationController* nav) : nav_(nav) {}
    bool canBegin() override { return nav_ && nav_->viewControllers().size() > 1 && !nav_->isTransitioning(); }

private:
    NavigationController* nav_;  // the controller owns the recogniser through its view
};

// Returns the item's custom view itself, so the same view object goes back into the bar on the
// next showItem. For other items it builds a new button that copies the title, image, tint and
// enabled state as they are at this moment.
ViewPtr itemView(const BarButtonItemPtr& item) {
    if (item->customView) return item->customView;
    auto b = std::make_shared<Button>(ButtonType::System);
    b->titleLabel()->setFont(Font::system(17));  // a bar item's title, as the system draws it
    if (item->image) b->setImage(item->image);
    if (!item->title.empty()) b->setTitle(item->title);
    if (item->tintColor) b->setTintColor(item->tintColor);
    b->setEnabled(item->enabled);
    // The button holds its item weakly: a tap after the item is gone does nothing. The action is
    // looked up at the tap, so one assigned later is the one that runs.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto i = weak.lock(); i && i->action) i->action();
    });
    Size s = b->intrinsicContentSize();
    // A narrow title or icon still gets 30 points of width: one 12 wide becomes 30, one 52 wide
    // stays 52. layoutSubviews keeps this width and cuts the height to the bar's.
    b->setFrame({0, 0, std::max(s.width, 30.0), 44});
    return b;
}

}  // namespace

// ---- NavigationBar ----

NavigationBar::NavigationBar() {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemWeight(17, 600));
    titleLabel_->textAlignment = TextAlignment::Center;
    addSubview(titleLabel_);
    backButton_ = std::make_shared<Button>(ButtonType::System);
    backButton_->setHidden(true);
    backButton_->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    backButton_->addAction(ControlEventTouchUpInside, [this](Control&) {
        if (onBack_) onBack_();
    });
    addSubview(backButton_);
}

// Rebuilds the bar's content for one screen. A null item leaves an empty title and no buttons; a
// null backTitle means there is nothing to go back to. Both pointers are read during the call and
// not kept, so the caller may pass the address of a local.
void NavigationBar::showItem(const NavigationItem* item, const std::string* backTitle, std::function<void()> onBack,
                             std::vector<std::string> backUserParts) {
    // The old views go before the new ones are added because an item's custom view or title view
    // may be the same object both times; removing it afterwards would take it out of the bar
    // again.
    for (auto& v : leftViews_) v->removeFromSuperview();
    for (auto& v : rightViews_) v->removeFromSuperview();
    if (titleView_) titleView_->removeFromSuperview();
    leftViews_.clear();
    rightViews_.clear();
    titleView_.reset();
    onBack_ = std::move(onBack);
    titleLabel_->setText(item ? item->title : "", item ? item->titleUserParts : std::vector<std::string>{});
    if (item && item->titleView) {
        titleView_ = item->titleView;
        addSubview(titleView_);
    }
    titleLabel_->setHidden(titleView_ != nullptr);
    // Left items take the place of the back button: with two screens on the stack and one left
    // item, no back button shows. This affects the button alone, as the swipe recogniser checks
    // the stack's size and not these settings.
    bool showBack = item && backTitle && !item->hidesBackButton && item->leftBarButtonItems.empty();
    backButton_->setHidden(!showBack);
    if (showBack) {
        ImagePtr indicator = backIndicatorImage;
        if (!indicator) {
            indicator = Image::fromSVGData(
                "<svg xmlns='http://www.w3.org/2000/svg' width='13' height='21'><path d='M11 2 L3 10.5 L11 19' "
                "stroke='black' stroke-width='3' fill='none' stroke-linecap='round' stroke-linejoin='round'/></svg>",
                {13, 21}, DeviceProfile::current().scale);
            // As a template the arrow is painted in the button's tint instead of the black in its
            // path. A backIndicatorImage set by the app keeps its own rendering mode.
            if (indicator) indicator = indicator->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
        }
        backButton_->setImage(indicator);
        backButton_->setUserTitle(*backTitle, std::move(backUserParts));
        // The 6 and -6 cancel out, so the title moves 6 points away from the arrow without losing
        // width.
        backButton_->titleEdgeInsets = {0, 6, 0, -6};
    }
    if (item) {
        for (auto& i : item->leftBarButtonItems) {
            auto v = itemView(i);
            addSubview(v);
            leftViews_.push_back(v);
        }
        for (auto& i : item->rightBarButtonItems) {
            auto v = itemView(i);
            addSubview(v);
            rightViews_.push_back(v);
        }
    }
    // The title's font and colour are settled separately: first the standard appearance, then the
    // bar's own attributes, then 17 point semibold and black. An appearance that sets just a
    // colour therefore leaves the bar's font in force. This is worked out here and not in draw, so
    // a later change reaches the title at the next showItem.
    TextAttributes attrs = titleTextAttributes;
    if (standardAppearance) {
        if (standardAppearance->titleTextAttributes.font) attrs.font = standardAppearance->titleTextAttributes.font;
        if (standardAppearance->titleTextAttributes.color) attrs.color = standardAppearance->titleTextAttributes.color;
    }
    titleLabel_->setFont(attrs.font.value_or(Font::systemWeight(17, 600)));
    titleLabel_->setTextColor(attrs.color.value_or(Color::black()));
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    // Two edges that close in as items are placed: the back button and left items push left up,
    // the right items pull right down. The title has to come last because it gets what remains
    // between them.
    double left = 8, right = b.width() - 8;
    if (!backButton_->isHidden()) {
        Size s = backButton_->intrinsicContentSize();
        // The back button may take up to a third of the bar. On a bar 375 wide, a natural width of
        // 100 gives 114, while 150 would give 164 and is cut to 125.
        double w = std::min(s.width + 14, b.width() / 3);
        backButton_->setFrame({left, 0, w, b.height()});
        left += w + 6;
    }
    for (auto& v : leftViews_) {
        Rect f = v->frame();
        // A view with no height yet gets the full bar height, and a taller one is cut to it. In a
        // bar 44 high, a view of 30 sits at y 7 and one of 60 becomes 44 at y 0.
        double h = std::min(f.height() > 0 ? f.height() : b.height(), b.height());
        v->setFrame({left, (b.height() - h) / 2, f.width(), h});
        left += f.width() + 6;
    }
    // Placed from the outer edge inwards, so the first right item in the list ends up nearest the
    // screen's edge and the second to its left.
    for (auto& v : rightViews_) {
        Rect f = v->frame();
        double h = std::min(f.height() > 0 ? f.height() : b.height(), b.height());
        v->setFrame({right - f.width(), (b.height() - h) / 2, f.width(), h});
        right -= f.width() + 6;
    }
    // The title in the room the items leave: centred on the bar when it fits
    // there, else moved aside as little as it takes, and shortened only when
    // it is wider than the whole room (items of unequal widths would
    // otherwise leave a centred title a sliver).
    auto place = [&](double width) {
        // With a bar 375 wide, left at 122 and right at 337, a title of 200 would start at 87.5
        // when centred and is moved to 122. One of 300 is cut to the 215 available and also starts
        // at 122.
        const double w = std::max(0.0, std::min(width, right - left));
        // The inner max covers items that fill the bar: with left at 200 and right at 150 the
        // upper bound would fall below the lower one, which std::clamp does not allow. The title
        // then gets zero width at 200.
        const double x = std::clamp(b.midX() - w / 2, left, std::max(left, right - w));
        return std::pair{x, w};
    };
    if (titleView_) {
        Rect f = titleView_->frame();
        auto [x, w] = place(f.width());
        titleView_->setFrame({x, (b.height() - f.height()) / 2, w, f.height()});
    }
    auto [x, w] = place(titleLabel_->intrinsicContentSize().width);
    titleLabel_->setFrame({x, 0, w, b.height()});
}

// Picks the first source that is set: the standard appearance's colour, the background image, the
// tint, then the default white. The image answers clear because draw paints it in place of a fill,
// and draw tests the same two conditions in the same order.
Color NavigationBar::effectiveBackgroundColor() const {
    if (standardAppearance && standardAppearance->backgroundColor) return *standardAppearance->backgroundColor;
    if (backgroundImage) return Color::clear();
    if (barTintColor) return *barTintColor;
    return translucent ? Color::white(0.97, 0.94) : Color::white();
}

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    // The bar's background reaches up under the status bar: over the room
    // its navigation view leaves above it, never above that view (a sheet's).
    double above = std::max(0.0, frame().minY());
    // Starts above the bar's own bounds: a bar at y 47 and 44 high paints from -47 for 91 points.
    Rect bg{b.x(), b.y() - above, b.width(), b.height() + above};
    if (backgroundImage && !(standardAppearance && standardAppearance->backgroundColor)) {
        ctx.drawImage(*backgroundImage, bg);
    } else {
        ctx.fillRect(bg, effectiveBackgroundColor());
    }
    std::optional<Color> shadow = Color::black().withAlpha(0.3);
    // With a standard appearance the shadow image is not consulted: an unset shadowColor means the
    // default line, and a clear one means no line.
    if (standardAppearance) shadow = standardAppearance->shadowColor.value_or(Color::black().withAlpha(0.3));
    else if (shadowImage) shadow.reset();  // an empty shadow image hides the line
    // One physical pixel, a third of a point at scale 3. The line lies just below the bar's
    // bounds, so it covers the first pixel row under the bar.
    double px = 1 / DeviceProfile::current().scale;
    if (shadow && !shadow->isClear()) ctx.fillRect({b.x(), b.maxY(), b.width(), px}, *shadow);
}

// ---- NavigationController ----

NavigationController::NavigationController() {
    // The bar and the recogniser are made here and not in loadView, so callers can style the bar
    // or reach the gesture before the view has loaded.
    bar_ = std::make_shared<NavigationBar>();
    popGesture_ = std::make_shared<PopGestureRecognizer>(this);
    // The cast holds because this action is attached to popGesture_ alone, which is a pan
    // recogniser.
    popGesture_->addAction([this](GestureRecognizer& g) { handlePopGesture(static_cast<PanGestureRecognizer&>(g)); });
}

NavigationController::NavigationController(ViewControllerPtr root) : NavigationController() {
    if (root) {
        addChildViewController(root);
        stack_.push_back(root);
        root->didMoveToParentViewController(this);
    }
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(DeviceProfile::current().screenBounds());
    v->setBackgroundColor(Color::white());
    // The order matters from here on. installTopView returns early until the view is loaded, so
    // setView comes first, and the bar must already be a subview because the top screen's view is
    // inserted below it.
    setView(v);
    v->addSubview(bar_);
    v->addGestureRecognizer(popGesture_);
    installTopView();
    updateNavigationBar();
}

// A hidden or translucent bar lets the screen fill the whole view. An opaque bar whose lower edge
// is at 91 in a view 812 high leaves a frame from y 91 with height 721. The result depends on the
// bar's frame, so that has to be set beforehand.
Rect NavigationController::contentFrame() const {
    Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    if (barHidden_ || bar_->translucent) return {0, 0, b.width(), b.height()};
    double top = bar_->frame().maxY();
    return {0, top, b.width(), b.height() - top};
}

void NavigationController::viewWillLayoutSubviews() {
    auto v = view();
    const auto& d = DeviceProfile::current();
    // Outside a window the device's inset is used in place of the view's own.
    double top = v->window() ? v->safeAreaInsets().top : d.safeAreaInsets.top;
    // Set before anything below asks for contentFrame, which reads the bar's lower edge.
    bar_->setFrame({0, top, v->bounds().width(), d.navigationBarHeight});
    bar_->setHidden(barHidden_);
    if (auto t = topViewController(); t && !interactiveFrom_ && (!t->isViewLoaded() || !t->view()->superviewRaw()))
        installTopView();  // pushed while the stack was off screen
    if (auto t = topViewController(); t && t->isViewLoaded() && t->view()->superviewRaw() == v.get()) {
        // During a swipe back the top view carries a translation, so its frame is left alone until
        // the gesture ends.
        if (!interactiveFrom_) t->view()->setFrame(contentFrame());
    }
    v->bringSubviewToFront(bar_);
}

// Names just the top screen; the covered ones stay on the stack but are left out.
std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    if (stack_.empty()) return {};
    return {stack_.back().get()};
}

ViewControllerPtr NavigationController::visibleViewController() const {
    if (presented_) return presented_;
    return topViewController();
}

// Brings the view tree in line with stack_. It can be called repeatedly: a top view already in
// place just gets its frame again. Calling it loads the top screen's view if that has not happened
// yet.
void NavigationController::installTopView() {
    if (!isViewLoaded()) return;
    auto v = view();
    auto top = topViewController();
    for (auto& vc : stack_) {
        if (vc == top || !vc->isViewLoaded()) continue;
        // The superview check leaves alone a view that has been moved into some other parent.
        if (vc->view()->superviewRaw() == v.get()) vc->view()->removeFromSuperview();
    }
    if (top) {
        auto tv = top->view();
        if (tv->superviewRaw() != v.get()) v->insertSubviewBelow(tv, bar_.get());
        tv->setFrame(contentFrame());
        tv->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    }
    v->setNeedsLayout();
}

// Hands the bar the top screen's item and a title for the back button, taken from the screen
// below: its backBarButtonItem if it has one, else its own title, else the system's word for Back.
// A backBarButtonItem with an empty title still wins and leaves the arrow without text.
void NavigationController::updateNavigationBar() {
    auto top = topViewController();
    std::string backTitle;
    std::vector<std::string> backUserParts;  // the previous screen's title may be a name
    const std::string* back = nullptr;
    if (stack_.size() > 1) {
        auto& prev = stack_[stack_.size() - 2];
        if (prev->navigationItem().backBarButtonItem) backTitle = prev->navigationItem().backBarButtonItem->title;
        else if (prev->navigationItem().title.empty()) backTitle = foundation::systemText("Back");
        else {
            backTitle = prev->navigationItem().title;
            backUserParts = prev->navigationItem().titleUserParts;
        }
        // Stays null on a one-screen stack, which is how showItem knows to hide the back button.
        back = &backTitle;
    }
    bar_->showItem(top ? &top->navigationItem() : nullptr, back, [this] { pop(true); }, std::move(backUserParts));
}

void NavigationController::updateBottomBar() {
    if (auto* tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (barHidden_ == hidden) return;
    barHidden_ = hidden;
    if (animated) View::animate(0.2, nullptr);
    bar_->setHidden(hidden);
    // The top screen's frame depends on whether the bar is hidden, so it is computed again at the
    // next layout.
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Completes a running animated transition early, or does nothing if there is none. Stack changes
// call it first so that the screens involved get their end calls before new ones begin.
void NavigationController::finishPendingTransition() {
    if (!pendingFinish_) return;
    if (finishTimer_) foundation::RunLoop::main().cancel(finishTimer_);
    finishTimer_ = 0;
    // Moved out and cleared before it runs, because it calls the delegate. If the delegate starts
    // another transition, that one finds nothing pending, and the finish it stores is not wiped
    // afterwards.
    auto f = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    f();
}

// Carries out a change already made to stack_: from is the old top, to the new one, and either may
// be null. The caller has sent willMove to the screens in removed; this function detaches them.
void NavigationController::transition(ViewControllerPtr from, ViewControllerPtr to, bool animated,
                                      std::vector<ViewControllerPtr> removed) {
    // The delegate and the screens are called below and may drop the last outside reference, so
    // this one keeps the controller alive to the end.
    auto keep = self();
    bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    ManualAppearanceScope scope;
    if (to && shown) to->view();  // loads first, as the platform does
    if (to) {
        if (auto d = delegate.lock()) d->willShowViewController(*this, *to, animated);
    }
    // When the list is replaced but the top stays the same, neither screen appears or disappears,
    // so no appearance calls are sent.
    if (shown && from != to) {
        if (from) from->beginAppearanceTransition(false, animated && appearance() == Appearance::Appeared);
        if (to) to->beginAppearanceTransition(true, animated && appearance() == Appearance::Appeared);
    }
    // A stack off screen (a tab not selected) loads a screen pushed on it only
    // when it is shown again, as the platform does: its layout puts it in place.
    const bool offScreen = appearance() == Appearance::Disappeared && isViewLoaded() && !view()->window();
    if (!(offScreen && to && !to->isViewLoaded())) installTopView();
    // A screen that left the stack (popped, skipped by a pop-to, replaced)
    // takes its view out of the navigation view: installTopView only clears
    // the screens still on the stack, and a view left behind would be drawn
    // under the new top wherever that one is not opaque.
    if (isViewLoaded()) {
        auto v = view();
        std::vector<ViewControllerPtr> gone = removed;
        if (from) gone.push_back(from);
        for (auto& g : gone) {
            if (!g || !g->isViewLoaded()) continue;
            // After a push, from is still on the stack and is skipped here. After a pop it is in
            // the list twice, which does no harm: the second time its view no longer has this
            // superview.
            if (std::find(stack_.begin(), stack_.end(), g) != stack_.end()) continue;
            if (g->view()->superviewRaw() == v.get()) g->view()->removeFromSuperview();
        }
    }
    updateNavigationBar();
    updateBottomBar();
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        // Lays out now, so that the bar and the new top have their frames before finish reports
        // the screen as shown.
        if (view()->window()) view()->layoutIfNeeded();
    }
    for (auto& r : removed) r->removeFromParentViewController();
    bool ending = appearance() == Appearance::Appeared;
    transitioning_ = true;
    // The controller stores this closure in pendingFinish_, so a strong reference would be a
    // cycle. The screens are captured strongly instead, which keeps a popped one alive until its
    // end call.
    std::weak_ptr<ViewController> weak = self();
    auto finish = [weak, from, to, animated, ending] {
        auto me = std::static_pointer_cast<NavigationController>(weak.lock());
        if (!me) return;
        ManualAppearanceScope scope2;
        me->transitioning_ = false;
        if (ending && from != to) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (to)
            if (auto d = me->delegate.lock()) d->didShowViewController(*me, *to, animated);
    };
    // Without animation, or when this controller is not fully on screen, finish runs at once and
    // transitioning_ is back to false on return.
    if (animated && ending) {
        View::animate(kTransitionDuration, nullptr);
        pendingFinish_ = finish;
        std::weak_ptr<ViewController> w2 = self();
        finishTimer_ = foundation::RunLoop::main().postDelayed(kTransitionDuration, [w2] {
            if (auto me = std::static_pointer_cast<NavigationController>(w2.lock())) {
                // This timer has already fired, so its id is cleared and finishPendingTransition
                // does not try to cancel it.
                me->finishTimer_ = 0;
                me->finishPendingTransition();
            }
        });
    } else {
        finish();
    }
}

void NavigationController::push(ViewControllerPtr vc, bool animated) {
    if (!vc) return;
    // Refuses a screen that has any parent, not just one on this stack, and leaves the stack as it
    // was.
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc->parentViewController()) {
        foundation::Log("Pushing a view controller that is already shown is not supported: " + vc->className());
        return;
    }
    // Comes before the top is read, since finishing calls the delegate, which may change the
    // stack.
    finishPendingTransition();
    auto from = topViewController();
    addChildViewController(vc);
    stack_.push_back(vc);
    transition(from, vc, animated, {});
    // Sent without waiting for an animation: in an animated push on screen it comes before
    // didShowViewController, otherwise after it.
    vc->didMoveToParentViewController(this);
}

// The root is never popped: with one screen or none this returns null and changes nothing.
ViewControllerPtr NavigationController::pop(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    finishPendingTransition();
    auto from = stack_.back();
    from->willMoveToParentViewController(nullptr);
    stack_.pop_back();
    transition(from, stack_.back(), animated, {from});
    return from;
}

std::vector<ViewControllerPtr> NavigationController::popTo(ViewController* target, bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& v) { return v.get() == target; });
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishPendingTransition();
    // Copied before the erase and returned bottom first. With A, B, C, D and B as the target, this
    // holds C and D, and the transition runs from D to B. A target that is missing or already on
    // top has returned an empty list above.
    std::vector<ViewControllerPtr> removed(it + 1, stack_.end());
    auto from = stack_.back();
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    stack_.erase(it + 1, stack_.end());
    transition(from, stack_.back(), animated, removed);
    return removed;
}

std::vector<ViewControllerPtr> NavigationController::popToRoot(bool animated) {
    if (stack_.empty()) return {};
    return popTo(stack_.front().get(), animated);
}

// Replaces the whole stack. Going from A, B to A, C removes B, adds C as a child, leaves A's
// parent untouched and runs the transition from B to C. Null entries are dropped, and an empty
// list leaves no top screen.
void NavigationController::setViewControllers(std::vector<ViewControllerPtr> list, bool animated) {
    finishPendingTransition();
    auto from = topViewController();
    std::vector<ViewControllerPtr> removed;
    for (auto& old : stack_)
        if (std::find(list.begin(), list.end(), old) == list.end()) removed.push_back(old);
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    stack_.clear();
    for (auto& vc : list) {
        if (!vc) continue;
        if (vc->parentViewController() != this) addChildViewController(vc);
        stack_.push_back(vc);
    }
    transition(from, topViewController(), animated, removed);
    // Sent to the screens that stayed as well as to the new ones.
    for (auto& vc : stack_) vc->didMoveToParentViewController(this);
}

// Runs the swipe back. stack_ is left untouched while the finger moves and loses its top only when
// the swipe completes, so a cancelled one has no stack change to undo.
void NavigationController::handlePopGesture(PanGestureRecognizer& g) {
    auto v = view();
    double width = v->bounds().width();
    switch (g.state()) {
        case GestureState::Began: {
            finishPendingTransition();
            if (stack_.size() < 2) return;
            interactiveFrom_ = stack_.back();
            interactiveTo_ = stack_[stack_.size() - 2];
            ManualAppearanceScope scope;
            interactiveFrom_->beginAppearanceTransition(false, true);
            interactiveTo_->beginAppearanceTransition(true, true);
            auto tv = interactiveTo_->view();
            tv->setFrame(contentFrame());
            // The screen being revealed goes directly under the dragged one, so both are in the
            // view until the gesture ends.
            v->insertSubviewBelow(tv, interactiveFrom_->view().get());
            transitioning_ = true;
            break;
        }
        case GestureState::Changed:
            if (interactiveFrom_) {
                // With a width of 375, a drag of 400 moves the screen 375 and a drag of -20 leaves
                // it at 0.
                double dx = std::clamp(g.translationInView(v.get()).x, 0.0, width);
                interactiveFrom_->view()->setTransform(AffineTransform::makeTranslation(dx, 0));
            }
            break;
        case GestureState::Ended:
        case GestureState::Cancelled: {
            if (!interactiveFrom_) return;
            // Taken into locals and cleared first, because viewWillLayoutSubviews leaves the top
            // view's frame alone as long as interactiveFrom_ is set.
            auto from = interactiveFrom_, to = interactiveTo_;
            interactiveFrom_.reset();
            interactiveTo_.reset();
            from->view()->setTransform(AffineTransform::identity());
            transitioning_ = false;
            double dx = g.translationInView(v.get()).x;
            // At a width of 375 the swipe completes beyond 187.5 points, or on a shorter drag with
            // a speed above 500. A cancelled gesture does not complete, however far it got.
            bool complete = g.state() == GestureState::Ended && (dx > width / 2 || g.velocityInView(v.get()).x > 500);
            ManualAppearanceScope scope;
            if (complete) {
                from->willMoveToParentViewController(nullptr);
                stack_.pop_back();
                if (auto d = delegate.lock()) d->willShowViewController(*this, *to, true);
                if (from->view()->superviewRaw() == v.get()) from->view()->removeFromSuperview();  // no longer on the stack
                installTopView();
                updateNavigationBar();
                updateBottomBar();
                from->removeFromParentViewController();
                // The end calls and didShow follow at once here, with no timer, unlike an animated
                // pop.
                from->endAppearanceTransition();
                to->endAppearanceTransition();
                if (auto d = delegate.lock()) d->didShowViewController(*this, *to, true);
            } else {
                // Cancelled: the screens go back to where they were.
                to->beginAppearanceTransition(false, true);
                // Both screens were told at the start that they were changing places, so each gets
                // a begin in the opposite direction before its end. The top is still the dragged
                // screen, so installTopView takes the revealed one's view out again.
                from->beginAppearanceTransition(true, true);
                installTopView();
                to->endAppearanceTransition();
                from->endAppearanceTransition();
            }
            break;
        }
        default: break;
    }
}

}  // namespace uikit
