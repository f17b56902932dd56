#pragma once
// The iPhone root screen: two tabs, Recent and All Scans, each a navigation
// stack, with the raised scan button of VQTabBar between them. It is its own
// delegate: switching tabs takes any camera off the stack it switches to.
#include <memory>
#include <string>

#include "platform/uikit/TabBarController.h"

class VQTabBarController : public uikit::TabBarController, public uikit::TabBarControllerDelegate {
public:
    VQTabBarController();
    std::string className() const override { return "VQTabBarController"; }

    void viewDidLoad() override;
    void setChildVCs();
    using uikit::TabBarController::addChildViewController;
    // Sets the tab's item and adds it as a tab unless it is one already.
    void addChildViewController(const uikit::ViewControllerPtr& child, const std::string& title,
                                const std::string& image, const std::string& selectImage);

    bool shouldSelectViewController(uikit::TabBarController& tabs, uikit::ViewController& target) override;
    void didSelectViewController(uikit::TabBarController& tabs, uikit::ViewController& selected) override;

    // Title attributes of an item: "SFProText-Medium" 15, red when selected,
    // grey (light or dark) otherwise.
    static void selectedTapTabBarItems(uikit::TabBarItem& item);
    static void unSelectedTapTabBarItems(uikit::TabBarItem& item);

    // The look of the tab items and bar set once for the class.
    static void applyClassAppearance();
};

// Whether a screen is the camera (or the screen that stands in for it).
bool VQIsCameraScreen(const uikit::ViewController& vc);
