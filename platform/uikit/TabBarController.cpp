/*
 * Shows the view of one child controller at a time together with a bar of tab buttons. The
 * controller's tab list and selected index are the source of truth: refreshBar() passes them to
 * the bar, which rebuilds its buttons and keeps a copy of the index. A tap travels from the
 * button's action to userSelected(), which consults the delegate, and on to setSelectedIndex(),
 * which swaps the child views. The bar reaches the controller through a raw back link that the
 * controller sets and clears.
 */
#include "platform/uikit/TabBarController.h"

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

namespace uikit {

TabBarItemAppearance& TabBarItemAppearance::shared() {
    static TabBarItemAppearance a;
    return a;
}

// ---- TabBarButton ----

TabBarButton::TabBarButton() {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    label_ = std::make_shared<Label>();
    label_->setFont(Font::systemWeight(10, 500));
    label_->textAlignment = TextAlignment::Center;
    label_->setUserInteractionEnabled(false);
    addSubview(imageView_);
    addSubview(label_);
}

// Text attributes are layered: the shared look for the state, then the item's own font or colour
// where set, then the defaults. An item that sets only a colour therefore keeps the shared font.
void TabBarButton::update(const TabBar& bar, bool selected) {
    setSelected(selected);
    if (!item) return;
    auto img = selected && item->selectedImage ? item->selectedImage : item->image;
    imageView_->setImage(img);
    label_->setText(item->title);
    auto& shared = TabBarItemAppearance::shared();
    unsigned st = selected ? ControlStateSelected : ControlStateNormal;
    TextAttributes a = selected ? shared.selected : shared.normal;
    if (auto it = item->titleTextAttributes.find(st); it != item->titleTextAttributes.end()) {
        if (it->second.font) a.font = it->second.font;
        if (it->second.color) a.color = it->second.color;
    }
    Color def = selected ? bar.selectedItemTintColor.value_or(bar.tintColor().value_or(Color::systemBlue()))
                         : bar.unselectedItemTintColor.value_or(Color::gray());
    label_->setFont(a.font.value_or(Font::systemWeight(10, 500)));
    label_->setTextColor(a.color.value_or(def));
    // Images not marked AlwaysOriginal are tinted with the bar's colour for the state; a title
    // colour from the attributes does not reach the image.
    if (img && img->renderingMode() != ImageRenderingMode::AlwaysOriginal)
        imageView_->setImage(img->withRenderingMode(ImageRenderingMode::AlwaysTemplate)), imageView_->setTintColor(def);
    setNeedsLayout();
}

void TabBarButton::layoutSubviews() {
    Control::layoutSubviews();
    Rect b = bounds();
    Size is = imageView_->image() ? imageView_->image()->size() : Size{25, 25};
    EdgeInsets in = item ? item->imageInsets : EdgeInsets{};
    Offset adj = item ? item->titlePositionAdjustment : Offset{};
    // Image above the title; the insets move the image as the platform does.
    double imgY = 5 + (in.top - in.bottom) / 2;
    // Only the difference of opposite insets counts: top 6 and bottom -6 move the image down 6
    // points, from 5 to 11, and its size stays.
    imageView_->setFrame({(b.width() - is.width) / 2 + (in.left - in.right) / 2, imgY, is.width, is.height});
    Size ts = label_->intrinsicContentSize();
    // The title is centred on y = 40 whatever its font: 12 points high, it starts at 34.
    label_->setFrame({(b.width() - ts.width) / 2 + adj.horizontal, 40 - ts.height / 2 + adj.vertical,
                      ts.width, ts.height});
}

// ---- TabBar ----

TabBar::TabBar() {}

std::vector<TabBarItem*> TabBar::items() const {
    std::vector<TabBarItem*> out;
    for (auto& b : buttons_) out.push_back(b->item);
    return out;
}

// The buttons are made anew each time, so no button keeps a pointer to an item of a child that has
// left the list.
void TabBar::setItems(const std::vector<TabBarItem*>& items, size_t selected) {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    selected_ = selected;
    for (size_t i = 0; i < items.size(); ++i) {
        auto b = std::make_shared<TabBarButton>();
        b->item = items[i];
        b->addAction(ControlEventTouchUpInside, [this, i](Control&) {
            if (controller_) controller_->userSelected(i);
        });
        // Inserting at i keeps the buttons in tab order and beneath other subviews the bar already
        // has.
        insertSubview(b, i);
        buttons_.push_back(b);
        b->update(*this, i == selected);
    }
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    // The division below needs at least one button.
    if (buttons_.empty()) return;
    // The controller makes the bar taller than this by the bottom safe area, so the buttons stay
    // above that band.
    double h = DeviceProfile::current().tabBarHeight;
    double w = bounds().width() / buttons_.size();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Updating at each layout picks up changes to an item or to the bar's tints.
        buttons_[i]->update(*this, i == selected_);
        buttons_[i]->setFrame({w * i, 0, w, h});
    }
}

void TabBar::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (backgroundImage) ctx.drawImage(*backgroundImage, b);
    else ctx.fillRect(b, barTintColor.value_or(translucent ? Color::white(0.97, 0.94) : Color::white()));
    // The hairline is one device pixel, a third of a point at scale 3; setting a shadowImage
    // leaves it out.
    if (!shadowImage) ctx.fillRect({0, 0, b.width(), 1 / DeviceProfile::current().scale}, Color::black().withAlpha(0.3));
}

// ---- TabBarController ----

TabBarController::TabBarController() {
    bar_ = std::make_shared<TabBar>();
    bar_->controller_ = this;
}

TabBarController::~TabBarController() {
    // Others may still hold the bar after the controller is gone; with the link cleared, its taps
    // do nothing.
    if (bar_) bar_->controller_ = nullptr;
}

void TabBarController::setTabBar(std::shared_ptr<TabBar> bar) {
    if (!bar) return;
    if (bar_) {
        // The old bar is unlinked first, so a tap on it no longer changes this controller's
        // selection.
        bar_->controller_ = nullptr;
        bar_->removeFromSuperview();
    }
    bar_ = std::move(bar);
    bar_->controller_ = this;
    if (isViewLoaded()) view()->addSubview(bar_);
    refreshBar();
}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(DeviceProfile::current().screenBounds());
    // The view is set first because installSelected() does nothing until one is loaded, and the
    // bar is added next because the child's view goes in beneath it.
    setView(v);
    v->addSubview(bar_);
    installSelected();
    refreshBar();
}

void TabBarController::refreshBar() {
    std::vector<TabBarItem*> items;
    for (auto& t : tabs_) items.push_back(&t->tabBarItem());
    bar_->setItems(items, selected_);
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Under a translucent or hidden bar the child fills the whole view; with an opaque one it stops at
// the bar's top edge.
Rect TabBarController::contentFrame() const {
    Rect b = const_cast<TabBarController*>(this)->view()->bounds();
    if (bar_->isHidden() || bar_->translucent) return {0, 0, b.width(), b.height()};
    return {0, 0, b.width(), bar_->frame().minY()};
}

void TabBarController::viewWillLayoutSubviews() {
    auto v = view();
    const auto& d = DeviceProfile::current();
    double h = d.tabBarHeight + d.safeAreaInsets.bottom;
    // The bar is placed before the child because contentFrame() reads its top edge. With a
    // 49-point bar, a 34-point bottom inset and a view 812 high, the bar starts at 729.
    bar_->setFrame({0, v->bounds().height() - h, v->bounds().width(), h});
    if (auto s = selectedViewController(); s && s->isViewLoaded() && s->view()->superviewRaw() == v.get())
        s->view()->setFrame(contentFrame());
    v->bringSubviewToFront(bar_);
}

std::vector<ViewController*> TabBarController::childrenForAppearance() const {
    if (auto s = selectedViewController()) return {s.get()};
    return {};
}

// Null when there are no tabs, as the index stays 0 even then.
ViewControllerPtr TabBarController::selectedViewController() const {
    return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> list) {
    for (auto& t : tabs_) {
        // Children that are also in the new list keep their parent and their view.
        if (std::find(list.begin(), list.end(), t) != list.end()) continue;
        t->willMoveToParentViewController(nullptr);
        if (t->isViewLoaded()) t->view()->removeFromSuperview();
        t->removeFromParentViewController();
    }
    tabs_.clear();
    for (auto& t : list) {
        if (!t) continue;
        if (t->parentViewController() != this) addChildViewController(t);
        tabs_.push_back(t);
        t->didMoveToParentViewController(this);
    }
    // The selection is kept by position, not by controller: index 3 falls back to 0 when only two
    // tabs remain.
    if (selected_ >= tabs_.size()) selected_ = 0;
    installSelected();
    refreshBar();
    updateTabBarVisibility();
}

void TabBarController::installSelected() {
    if (!isViewLoaded()) return;
    ManualAppearanceScope scope;
    auto v = view();
    auto sel = selectedViewController();
    // Every unselected tab's view is taken out, so one child's view at most stays in the
    // hierarchy.
    for (auto& t : tabs_)
        if (t != sel && t->isViewLoaded() && t->view()->superviewRaw() == v.get()) t->view()->removeFromSuperview();
    if (sel) {
        auto sv = sel->view();
        if (sv->superviewRaw() != v.get()) v->insertSubviewBelow(sv, bar_.get());
        sv->setFrame(contentFrame());
        sv->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    }
    v->setNeedsLayout();
}

void TabBarController::setSelectedIndex(size_t index) {
    // Choosing the current tab again only refreshes the bar, and an index out of range is ignored.
    if (index >= tabs_.size() || index == selected_) {
        if (index < tabs_.size()) refreshBar();
        return;
    }
    auto from = selectedViewController();
    selected_ = index;
    auto to = selectedViewController();
    bool shown = appearance() == Appearance::Appeared;
    ManualAppearanceScope scope;
    // Loading the view before the transition begins lets the child finish loading before it hears
    // that it will appear.
    if (shown && to) to->view();
    if (shown && from) from->beginAppearanceTransition(false, false);
    if (shown && to) to->beginAppearanceTransition(true, false);
    installSelected();
    refreshBar();
    updateTabBarVisibility();
    // Layout runs before the transitions end, so the new child has its final frame when told it
    // has appeared.
    if (isViewLoaded() && view()->window()) view()->layoutIfNeeded();
    if (shown && from) from->endAppearanceTransition();
    if (shown && to) to->endAppearanceTransition();
}

// A refusal by the delegate leaves everything as it was. A tap on the tab already selected still
// reaches the bar's hook and the delegate, though the selection does not change. The local
// pointers keep the target and the delegate alive through the callbacks.
void TabBarController::userSelected(size_t index) {
    if (index >= tabs_.size()) return;
    auto target = tabs_[index];
    auto d = delegate.lock();
    if (d && !d->shouldSelectViewController(*this, *target)) return;
    // Select, the child appears, then the delegate hears of it.
    setSelectedIndex(index);
    bar_->didSelectItem(&target->tabBarItem());
    if (d) d->didSelectViewController(*this, *target);
}

void TabBarController::updateTabBarVisibility() {
    bool hide = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        const auto& stack = nav->viewControllers();
        // The root at index 0 was not pushed, so its flag is skipped. One asking screen anywhere
        // above it is enough: the bar stays hidden when another screen that does not ask is pushed
        // on top.
        for (size_t i = 1; i < stack.size(); ++i)
            if (stack[i]->hidesBottomBarWhenPushed) hide = true;
    }
    hiddenByPush_ = hide;
    bar_->setHidden(hide);
    // The child's frame depends on whether the bar is hidden, so it has to be laid out again.
    if (isViewLoaded()) view()->setNeedsLayout();
}

}  // namespace uikit
