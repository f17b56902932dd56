#pragma once
// The tab bar controller and its tab bar. The bar can be replaced by a
// subclass, and its item buttons (image view and label each) are public.
#include <memory>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ViewController.h"

namespace uikit {

class TabBarController;
class TabBar;

// One tab's button in the bar.
class TabBarButton : public Control {
public:
    TabBarButton();
    std::string className() const override { return "UITabBarButton"; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<Label>& label() const { return label_; }
    TabBarItem* item = nullptr;  // the item of the controller's child (owned by that child)
    void update(const TabBar& bar, bool selected);
    void layoutSubviews() override;

private:
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> label_;
};

// The shared look of tab bar items (the appearance proxy and the toolkit configuration).
struct TabBarItemAppearance {
    TextAttributes normal, selected;
    static TabBarItemAppearance& shared();
};

class TabBar : public View {
public:
    TabBar();
    std::string className() const override { return "UITabBar"; }

    std::optional<Color> barTintColor;
    bool translucent = true;
    ImagePtr backgroundImage, shadowImage;
    std::optional<Color> unselectedItemTintColor;
    std::optional<Color> selectedItemTintColor;

    const std::vector<std::shared_ptr<TabBarButton>>& itemButtons() const { return buttons_; }
    std::vector<TabBarItem*> items() const;
    size_t selectedIndex() const { return selected_; }

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    // Hook for subclasses: an item was tapped (after the controller's selection).
    virtual void didSelectItem(TabBarItem* item) {}
    // How far what the bar holds rises above its top edge, over the screen
    // above it (a raised button).
    virtual double overhang() const { return 0; }

private:
    friend class TabBarController;
    void setItems(const std::vector<TabBarItem*>& items, size_t selected);
    std::vector<std::shared_ptr<TabBarButton>> buttons_;
    size_t selected_ = 0;
    TabBarController* controller_ = nullptr;  // back link kept by the controller
};

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;
    std::string className() const override { return "UITabBarController"; }

    const std::vector<ViewControllerPtr>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<ViewControllerPtr> list);
    size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(size_t index);
    ViewControllerPtr selectedViewController() const;
    std::weak_ptr<TabBarControllerDelegate> delegate;

    TabBar& tabBar() { return *bar_; }
    const std::shared_ptr<TabBar>& tabBarPtr() const { return bar_; }
    // Puts a bar of our own (a subclass) in place of the standard one.
    void setTabBar(std::shared_ptr<TabBar> bar);

    // The bottom bar hides while a pushed screen of the selected stack asks for it.
    void updateTabBarVisibility();
    bool tabBarHiddenByPush() const { return hiddenByPush_; }
    // A tap on a tab's button: asks the delegate, selects, then tells the delegate.
    void userSelected(size_t index);

    void loadView() override;
    void viewWillLayoutSubviews() override;
    std::vector<ViewController*> childrenForAppearance() const override;
    Rect contentFrame() const;

private:
    void installSelected();
    void refreshBar();
    std::vector<ViewControllerPtr> tabs_;
    size_t selected_ = 0;
    std::shared_ptr<TabBar> bar_;
    bool hiddenByPush_ = false;
};

}  // namespace uikit
