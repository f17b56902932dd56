#include "shell/VQControllerClass.h"

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQPlaceholderScreens.h"
#include "shell/iPadShell.h"
#include "shell/ui/VQScreenMakers.h"

namespace {
std::shared_ptr<VQControllerClass>& registry() {
    static std::shared_ptr<VQControllerClass> r;
    return r;
}
}  // namespace

std::shared_ptr<VQControllerClass> VQControllerClass::instance() {
    auto& r = registry();
    if (!r) r = std::make_shared<VQControllerClass>();
    return r;
}

void VQControllerClass::resetForTests() { registry().reset(); }

std::shared_ptr<VQLeftContentVC_iPad> VQControllerClass::recentController() {
    auto r = instance();
    if (!r->recent_) {
        r->recent_ = std::make_shared<VQLeftContentVC_iPad>("VQLeftContentVC_iPad");
        r->recent_->leftContentType = 0;
    }
    return r->recent_;
}

std::shared_ptr<VQLeftContentVC_iPad> VQControllerClass::allScansController() {
    auto r = instance();
    if (!r->allScans_) {
        r->allScans_ = std::make_shared<VQLeftContentVC_iPad>("VQLeftContentVC_iPad");
        r->allScans_->leftContentType = 1;
    }
    return r->allScans_;
}

std::shared_ptr<VQRightContentVC_iPad> VQControllerClass::docRightController() {
    auto r = instance();
    if (!r->docRight_) r->docRight_ = std::make_shared<VQRightContentVC_iPad>("VQRightContentVC_iPad");
    return r->docRight_;
}

uikit::ViewControllerPtr VQControllerClass::settingController() {
    auto r = instance();
    if (!r->setting_) r->setting_ = VQScreenMakers::make("VQSettingVC");
    return r->setting_;
}

void VQControllerClass::PushControllerFrom(uikit::ViewController& from, const uikit::ViewControllerPtr& screen) {
    uikit::NavigationController* nav = nullptr;
    if (uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad) {
        if (auto* w = uikit::Application::shared().keyWindow())
            nav = dynamic_cast<uikit::NavigationController*>(w->rootViewController().get());
    } else {
        nav = from.navigationController();
    }
    if (nav && screen) nav->push(screen, true);
}
