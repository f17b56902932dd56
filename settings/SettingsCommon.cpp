/*
 * Helpers for the settings and lock screens: the device test, the back button, the root lookup,
 * status messages and the keyboard switch. The last two change shared objects, so their effect
 * outlasts the call.
 */
#include "settings/SettingsCommon.h"

#include "platform/uikit/HUD.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQScreenMakers.h"

namespace settings {

// Any idiom other than Phone counts as a pad.
bool isPad() { return uikit::DeviceProfile::current().idiom != uikit::Idiom::Phone; }

std::shared_ptr<uikit::Button> installBackButton(uikit::ViewController& vc, std::function<void()> action) {
    auto button = std::make_shared<uikit::Button>();
    const auto& d = uikit::DeviceProfile::current();
    button->setFrame({0, 0, 30, d.navigationBarHeight + d.safeAreaInsets.top});
    button->setImage(uikit::Image::named("icon_back"));
    button->accessibilityIdentifier = "icon_back";
    button->contentHorizontalAlignment = uikit::ContentHorizontalAlignment::Left;
    // The button, and so the action, lives in the screen's own navigation item; an action should
    // therefore hold its screen weakly.
    button->addAction(uikit::ControlEventTouchUpInside, [action = std::move(action)](uikit::Control&) {
        if (action) action();
    });
    vc.navigationItem().setLeftBarButtonItem(uikit::BarButtonItem::withCustomView(button));
    return button;
}

// Null without a key window or when the root is another kind of controller. The pointer is
// borrowed from the window, so don't keep it.
uikit::NavigationController* rootNavigationController() {
    auto* w = uikit::Application::shared().keyWindow();
    if (!w) return nullptr;
    return dynamic_cast<uikit::NavigationController*>(w->rootViewController().get());
}

void showSuccess(const std::string& text) {
    auto& hud = uikit::ProgressHUD::shared();
    hud.minimumDismissTimeInterval = -1;
    hud.showSuccess(text);
}

void showError(const std::string& text) {
    auto& hud = uikit::ProgressHUD::shared();
    hud.minimumDismissTimeInterval = -1;
    hud.showError(text);
}

void setKeyboardAvoidance(bool on) {
    if (isPad()) return;
    uikit::Application::shared().keyboardAvoidance = on;
}

}  // namespace settings
