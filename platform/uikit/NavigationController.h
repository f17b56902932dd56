/*
 * Splits the work between a controller that owns the screens and a bar that displays what it is
 * handed. The controller passes the top screen's item to the bar's private showItem, and a tap on
 * the back button returns through the callback given along with it. The bar's look is set through
 * public fields, read partly when an item is shown and partly when the bar is drawn. The delegate
 * is told before and after a change of screen.
 */
#pragma once
// The navigation controller: a stack of screens with push, pop and pop-to,
// the bar and its appearance, and the interactive swipe back from the edge.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/ViewController.h"

namespace uikit {

class NavigationController;

// An unset colour and a clear one differ: without a backgroundColor the bar falls back to its own
// image, tint or default, while a clear one paints nothing visible.
struct NavigationBarAppearance {
    std::optional<Color> backgroundColor;
    std::optional<Color> shadowColor;
    TextAttributes titleTextAttributes;
    bool backgroundEffect = true;  // blur; false for none
    // Leaves shadowColor alone, so the default line under the bar stays unless a colour was set.
    void configureWithOpaqueBackground() {
        backgroundColor = Color::white();
        backgroundEffect = false;
    }
    void configureWithTransparentBackground() {
        backgroundColor = Color::clear();
        shadowColor = Color::clear();
        backgroundEffect = false;
    }
};

class NavigationBar : public View {
public:
    NavigationBar();
    std::string className() const override { return "UINavigationBar"; }

    std::optional<Color> barTintColor;
    // Also decides the layout: under a translucent bar the screen's view starts at y 0, under an
    // opaque one at the bar's lower edge.
    bool translucent = true;
    TextAttributes titleTextAttributes;
    ImagePtr backgroundImage;  // for the default position and metrics
    ImagePtr shadowImage;
    // When null, showItem draws an arrow of its own.
    ImagePtr backIndicatorImage;
    ImagePtr backIndicatorTransitionMaskImage;
    // Where the standard one sets a background, title font or title colour, it wins over the bar's
    // own fields.
    std::optional<NavigationBarAppearance> standardAppearance, compactAppearance, scrollEdgeAppearance;
    // Asks for a redraw as well, which assigning the field directly does not.
    void setBackgroundImage(ImagePtr image) { backgroundImage = std::move(image); markDisplayDirty(); }

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    // The views of the bar items now shown (buttons or custom views).
    const std::vector<ViewPtr>& leftItemViews() const { return leftViews_; }
    const std::vector<ViewPtr>& rightItemViews() const { return rightViews_; }
    // Null while the title is shown as text.
    ViewPtr titleView() const { return titleView_; }

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    // Background colour as drawn (appearance, tint or default).
    Color effectiveBackgroundColor() const;

private:
    friend class NavigationController;
    void showItem(const NavigationItem* item, const std::string* backTitle, std::function<void()> onBack,
                  std::vector<std::string> backUserParts = {});
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    ViewPtr titleView_;
    std::vector<ViewPtr> leftViews_, rightViews_;
    std::function<void()> onBack_;
};

// Both methods do nothing by default, so a delegate overrides what it needs.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated) {}
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(ViewControllerPtr root);
    std::string className() const override { return "UINavigationController"; }

    // A reference to the live stack: copy it before pushing or popping while going through it.
    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<ViewControllerPtr> list, bool animated);
    ViewControllerPtr topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    ViewControllerPtr visibleViewController() const;

    // The back button calls pop and popToRoot goes through popTo, so an override of those sees
    // these calls too. A completed swipe back calls neither; it reaches a delegate but not an
    // override.
    virtual void push(ViewControllerPtr vc, bool animated);
    virtual ViewControllerPtr pop(bool animated);
    virtual std::vector<ViewControllerPtr> popTo(ViewController* vc, bool animated);
    virtual std::vector<ViewControllerPtr> popToRoot(bool animated);

    NavigationBar& navigationBar() { return *bar_; }
    const std::shared_ptr<NavigationBar>& navigationBarPtr() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    const std::shared_ptr<ScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer() const { return popGesture_; }
    // Held weakly: whoever sets it must keep it alive, and once it is gone the calls are skipped.
    std::weak_ptr<NavigationControllerDelegate> delegate;
    bool isTransitioning() const { return transitioning_; }

    void loadView() override;
    void viewWillLayoutSubviews() override;
    std::vector<ViewController*> childrenForAppearance() const override;
    // To be called again after a change to the top screen's item or to the title attributes, which
    // the bar copies.
    void updateNavigationBar();
    // The frame the top screen's view gets.
    Rect contentFrame() const;

private:
    void installTopView();
    void transition(ViewControllerPtr from, ViewControllerPtr to, bool animated, std::vector<ViewControllerPtr> removed);
    void finishPendingTransition();
    void updateBottomBar();
    void handlePopGesture(PanGestureRecognizer& g);

    // Root first, top last. The screens here are also child view controllers of this one.
    std::vector<ViewControllerPtr> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> popGesture_;
    bool transitioning_ = false;
    // Set while an animated transition waits for its timer, and empty otherwise.
    std::function<void()> pendingFinish_;
    // Zero when no timer is waiting.
    foundation::RunLoop::TimerId finishTimer_ = 0;
    // Interactive pop in progress.
    ViewControllerPtr interactiveFrom_, interactiveTo_;
};

}  // namespace uikit
