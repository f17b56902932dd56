#pragma once
// Small things the settings and lock screens share.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ViewController.h"

namespace settings {

bool isPad();
// A 30-point-wide "icon_back" button as the screen's left bar item.
std::shared_ptr<uikit::Button> installBackButton(uikit::ViewController& vc, std::function<void()> action);
// The navigation controller that is the window's root (iPad), if any.
uikit::NavigationController* rootNavigationController();
// Status messages over the window; a minimum display time of -1 s as the screens ask.
void showSuccess(const std::string& text);
void showError(const std::string& text);
// The passcode screens switch the keyboard avoidance off while they show (iPhone).
void setKeyboardAvoidance(bool on);

}  // namespace settings
