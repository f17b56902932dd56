/*
 * Styles the navigation bar and decides whether the swipe back may start. When its view loads,
 * each of the two controllers runs setupBaseNav, which sets the bar look and makes the controller
 * the delegate of its own pop gesture. From then on the gesture asks gestureRecognizerShouldBegin:
 * true allows the usual pop, false stops it, either because only the root is left or because the
 * method has already popped to a chosen screen itself.
 */
#include "shell/ui/BaseNavigationController.h"

#include "platform/uikit/Device.h"
#include "shell/ui/VQColor.h"

using namespace uikit;

namespace {

// The swipe back never begins with nothing to go back to.
bool hasScreenToReturnTo(const NavigationController& nav) { return nav.viewControllers().size() > 1; }

template <class Nav>
void becomePopGestureDelegate(Nav& nav) {
    // The delegate interface is a separate base class beside NavigationController, so the pointer
    // has to be cast across at run time. The controller must already be owned by a shared_ptr
    // here.
    auto me = std::dynamic_pointer_cast<GestureRecognizerDelegate>(nav.shared_from_this());
    nav.interactivePopGestureRecognizer()->delegate = me;
}

}  // namespace

void setOpaqueBarAppearance(NavigationBar& bar, const Color& background) {
    NavigationBarAppearance a;
    a.backgroundColor = background;
    a.shadowColor = Color::clear();
    a.backgroundEffect = false;
    a.titleTextAttributes.color = Color::black();
    bar.standardAppearance = a;
    bar.compactAppearance = a;
    bar.scrollEdgeAppearance = a;
}

void setupBaseNavBar(NavigationController& nav) {
    auto& bar = nav.navigationBar();
    if (DeviceProfile::current().systemVersion >= 15) {
        setOpaqueBarAppearance(bar, VQColor::NavColor());
    } else {
        bar.shadowImage = std::make_shared<Image>(0, 0, nullptr, 1);
        bar.setBackgroundImage(std::make_shared<Image>(0, 0, nullptr, 1));
        bar.barTintColor = Color::black();
        bar.setBackgroundColor(Color::black());
        bar.translucent = false;
        bar.titleTextAttributes.color = Color::black();
    }
    markDisplayDirty();
}

void BaseNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    setupBaseNav();
}

void BaseNavigationController::setupBaseNav() {
    setupBaseNavBar(*this);
    becomePopGestureDelegate(*this);
}

std::vector<ViewControllerPtr> BaseNavigationController::popToRoot(bool animated) {
    if (animated) {
        // Has to come before the pop, while the outgoing screen is still on top. Without animation
        // the flag is left as it was.
        if (auto top = topViewController()) top->hidesBottomBarWhenPushed = false;
    }
    return NavigationController::popToRoot(animated);
}

bool BaseNavigationController::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (&g != interactivePopGestureRecognizer().get()) return true;
    if (!hasScreenToReturnTo(*this)) return false;
    auto top = topViewController();
    const auto& stack = viewControllers();
    if (top->className() == "VQDocDetailsVC") {
        // Searches from the top down, so the nearest list wins: with RecentVC, VQFolderDetailsVC,
        // VQDocDetailsVC the swipe lands on VQFolderDetailsVC. With no list in the stack, the
        // usual one-screen pop runs.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const std::string name = (*it)->className();
            if (name == "RecentVC" || name == "AllScanVC" || name == "VQFolderDetailsVC" || name == "VQSearchVC") {
                popTo(it->get(), true);
                // The pop is already made, so the gesture must not begin another.
                return false;
            }
        }
        return true;
    }
    if (top->className() == "VQSettingDetailsVC") {
        auto* typed = dynamic_cast<VQSettingDetailsTyped*>(top.get());
        if (typed && typed->settingDetailType() == 3) {
            for (const auto& vc : stack) {
                if (vc->className() == "VQSettingVC") {
                    popTo(vc.get(), true);
                    return false;
                }
            }
        }
    }
    return true;
}

void NavigationController_iPad::viewDidLoad() {
    NavigationController::viewDidLoad();
    setupBaseNav();
}

void NavigationController_iPad::setupBaseNav() {
    setupBaseNavBar(*this);
    becomePopGestureDelegate(*this);
}

bool NavigationController_iPad::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (&g != interactivePopGestureRecognizer().get()) return true;
    return hasScreenToReturnTo(*this);
}
