#include "library/ipad/VQIPadArgs.h"

#include "platform/uikit/NavigationController.h"
#include "store/Localization.h"
#include "store/VQNotification.h"

namespace VQIPadArgs {

const foundation::Value& arg(const VQScreenMakers::Args& args, const std::string& key) {
    static const foundation::Value nil;
    auto it = args.find(key);
    return it == args.end() ? nil : it->second;
}

VQListItems items(const VQScreenMakers::Args& args, const std::string& key) {
    VQListItems out;
    for (auto& v : arg(args, key).array())
        if (auto o = v.objectAs<coredata::ManagedObject>()) out.push_back(o);
    return out;
}

std::optional<uikit::IndexPath> indexPath(const VQScreenMakers::Args& args, const std::string& key) {
    const auto& a = arg(args, key).array();
    if (a.size() != 2) return std::nullopt;
    return uikit::IndexPath{int(a[0].asInt()), int(a[1].asInt())};
}

VQSectionDic sections(const VQScreenMakers::Args& args, const std::string& key) {
    VQSectionDic dic;
    for (auto& pair : arg(args, key).array()) {
        const auto& p = pair.array();
        if (p.size() != 2) continue;
        auto& list = dic[p[0]];
        for (auto& v : p[1].array())
            if (auto o = v.objectAs<coredata::ManagedObject>()) list.push_back(o);
    }
    return dic;
}

foundation::Array toArray(const std::vector<VQSectionKey>& keys) { return {keys.begin(), keys.end()}; }

foundation::Value toValue(const std::optional<uikit::IndexPath>& ip) {
    if (!ip) return {};
    return foundation::Array{ip->section, ip->row};
}

foundation::Array toArray(const VQSectionDic& dic) {
    foundation::Array out;
    for (const auto& key : dic.keys()) out.push_back(foundation::Array{key, toArray(dic.at(key))});
    return out;
}

}  // namespace VQIPadArgs

uikit::ViewControllerPtr VQIPadPlaceholderVC::make(const std::string& name, const VQScreenMakers::Args& args) {
    if (auto vc = VQScreenMakers::make(name, args)) return vc;
    return std::make_shared<VQIPadPlaceholderVC>(name, args);
}

void VQIPadPlaceholderVC::viewDidLoad() {
    VQPlaceholderVC::viewDidLoad();
    auto cancel = std::make_shared<uikit::Button>(uikit::ButtonType::Custom, uikit::Rect{0, 0, 80, 44});
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->setTitleColor(uikit::Color::rgb255(69, 69, 69).withAlpha(0.8));
    cancel->accessibilityIdentifier = "Button_Cancel";
    std::weak_ptr<VQIPadPlaceholderVC> weak = std::static_pointer_cast<VQIPadPlaceholderVC>(self());
    cancel->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control&) {
        if (auto me = weak.lock()) me->cancelAction();
    });
    navigationItem().setLeftBarButtonItem(uikit::BarButtonItem::withCustomView(cancel));
}

void VQIPadPlaceholderVC::cancelAction() {
    auto* nav = navigationController();
    if (nav && nav->viewControllers().size() > 1) {
        nav->pop(true);
        return;
    }
    auto* host = nav ? nav->parentViewController() : parentViewController();
    if (host && host->className() == "VQPopContentVC_iPad") {
        VQNotification::PostNotificationWithName("popContentDismiss");
        return;
    }
    dismiss(true);
}
