#pragma once
// The navigation controllers of the app: BaseNavigationController for the
// iPhone tabs (bar look, a pop to the root that brings the tab bar back, the
// swipe-back rules) and NavigationController_iPad for the iPad main screen
// and panes.
#include <memory>
#include <string>

#include "platform/uikit/Gesture.h"
#include "platform/uikit/NavigationController.h"

// The settings detail page tells its detail type (3 is the security page).
class VQSettingDetailsTyped {
public:
    virtual ~VQSettingDetailsTyped() = default;
    virtual int settingDetailType() const = 0;
};

// The bar look both navigation classes share.
void setupBaseNavBar(uikit::NavigationController& nav);
// One opaque background colour, no shadow line and black titles, for the
// standard, compact and scroll-edge appearances.
void setOpaqueBarAppearance(uikit::NavigationBar& bar, const uikit::Color& background);

class BaseNavigationController : public uikit::NavigationController, public uikit::GestureRecognizerDelegate {
public:
    using uikit::NavigationController::NavigationController;
    std::string className() const override { return "BaseNavigationController"; }

    void viewDidLoad() override;
    virtual void setupBaseNav();
    // Animated: the top screen stops hiding the bottom bar first, so the tab
    // bar shows during the animation.
    std::vector<uikit::ViewControllerPtr> popToRoot(bool animated) override;
    // The swipe back: from a document straight to the list it came from,
    // from the security settings page to the settings list.
    bool gestureRecognizerShouldBegin(uikit::GestureRecognizer& g) override;
};

class NavigationController_iPad : public uikit::NavigationController, public uikit::GestureRecognizerDelegate {
public:
    using uikit::NavigationController::NavigationController;
    std::string className() const override { return "NavigationController_iPad"; }

    void viewDidLoad() override;
    virtual void setupBaseNav();
    bool shouldAutorotate() const override { return true; }
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
    uikit::StatusBarStyle preferredStatusBarStyle() const override { return uikit::StatusBarStyle::DarkContent; }
    bool prefersStatusBarHidden() const override { return false; }
    bool gestureRecognizerShouldBegin(uikit::GestureRecognizer& g) override;
};
