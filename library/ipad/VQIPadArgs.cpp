/*
 * Packs records, sections and index paths into screen arguments and unpacks them again, the two
 * directions mirroring each other's array shapes. Readers drop entries of the wrong shape or type
 * instead of failing. VQIPadScreen builds a screen from such arguments and gives a placeholder its
 * way out.
 */
#include "library/ipad/VQIPadArgs.h"

#include "shell/ui/VQNamedPlaceholderVC.h"

#include "platform/uikit/NavigationController.h"
#include "store/Localization.h"
#include "store/VQNotification.h"

namespace VQIPadArgs {

const foundation::Value& arg(const VQScreenMakers::Args& args, const std::string& key) {
    // Static, so the returned reference stays valid; a missing key reads as nil.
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
    // Needs exactly two numbers: [2, 5] becomes section 2, row 5, and anything else no position.
    if (a.size() != 2) return std::nullopt;
    return uikit::IndexPath{int(a[0].asInt()), int(a[1].asInt())};
}

VQSectionDic sections(const VQScreenMakers::Args& args, const std::string& key) {
    VQSectionDic dic;
    for (auto& pair : arg(args, key).array()) {
        const auto& p = pair.array();
        if (p.size() != 2) continue;
        // Looking the key up creates its entry, so a section without items survives the trip.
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

uikit::ViewControllerPtr VQIPadScreen(const std::string& name, const VQScreenMakers::Args& args) {
    auto vc = VQScreenMakers::makeOrPlaceholder(name, args);
    // Installed screens are returned untouched; only placeholders need a Cancel action.
    if (auto placeholder = std::dynamic_pointer_cast<VQNamedPlaceholderVC>(vc))
        placeholder->onCancel = [](VQNamedPlaceholderVC& me) {
            auto* nav = me.navigationController();
            // Tried from the nearest exit outwards: pop if a screen lies below, ask the panel to
            // close if this is its root, else dismiss.
            if (nav && nav->viewControllers().size() > 1) {
                nav->pop(true);
                return;
            }
            auto* host = nav ? nav->parentViewController() : me.parentViewController();
            if (host && host->className() == "VQPopContentVC_iPad") {
                VQNotification::PostNotificationWithName("popContentDismiss");
                return;
            }
            me.dismiss(true);
        };
    return vc;
}
