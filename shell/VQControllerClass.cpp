/*
 * Keeps one shared registry in a function-local slot and builds the iPad's long-lived screens into
 * it on demand. The screen getters are static: each fetches the registry, fills its own member
 * while that is null and returns it, so callers share one object until the registry is reset. Open
 * pop-over containers form a list of weak entries beside the strong popContentVC, which moves back
 * to an earlier container when the current one closes.
 */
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

namespace {
// The installed screen takes its type through the argument dictionary, the placeholder through its
// field, so both routes must carry the same number.
uikit::ViewControllerPtr makeListPane(std::uint64_t type) {
    if (auto pane = VQScreenMakers::make("VQLeftContentVC_iPad", {{"leftContentType", foundation::Value(std::int64_t(type))}}))
        return pane;
    auto pane = std::make_shared<VQLeftContentPlaceholderVC_iPad>();
    pane->leftContentType = type;
    return pane;
}
}  // namespace

uikit::ViewControllerPtr VQControllerClass::recentController() {
    auto r = instance();
    if (!r->recent_) r->recent_ = makeListPane(0);
    return r->recent_;
}

uikit::ViewControllerPtr VQControllerClass::allScansController() {
    auto r = instance();
    if (!r->allScans_) r->allScans_ = makeListPane(1);
    return r->allScans_;
}

// A null pane also gives 0, so a result of 0 alone does not prove that the pane is Recents.
std::uint64_t VQControllerClass::leftContentTypeOf(const uikit::ViewControllerPtr& pane) {
    auto* typed = dynamic_cast<VQLeftContentPane*>(pane.get());
    return typed ? typed->paneLeftContentType() : 0;
}

uikit::ViewControllerPtr VQControllerClass::docRightController() {
    auto r = instance();
    if (!r->docRight_) r->docRight_ = VQScreenMakers::make("VQRightContentVC_iPad");
    if (!r->docRight_) r->docRight_ = std::make_shared<VQRightContentPlaceholderVC_iPad>();
    return r->docRight_;
}

void VQControllerClass::registerPopContent(const uikit::ViewControllerPtr& container) {
    if (!container) return;
    // Removing the container first keeps it in the list only once: registering A, B and then A
    // again leaves B, A.
    unregisterPopContent(container.get());
    openPopContents_.push_back(container);
    popContentVC = container;
}

void VQControllerClass::unregisterPopContent(const uikit::ViewController* container) {
    // Expired entries go together with the closing one. With A and B registered, closing B puts A
    // back in the slot, while closing A first leaves B there.
    std::erase_if(openPopContents_, [container](const std::weak_ptr<uikit::ViewController>& w) {
        auto vc = w.lock();
        return !vc || vc.get() == container;
    });
    // Only the registered container hands the slot back; a slot a caller
    // already cleared or moved on stays as it is.
    if (popContentVC.get() != container) return;
    popContentVC = openPopContents_.empty() ? nullptr : openPopContents_.back().lock();
}

// While the maker gives null nothing is kept, so the next call asks it again.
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
    // Without a navigation controller or a screen the call does nothing, and the caller is not
    // told.
    if (nav && screen) nav->push(screen, true);
}
