/*
 * Registers one closure per screen name with VQScreenMakers, so a caller can build a settings or
 * lock screen by name. A closure runs when the screen is asked for, not here, and makes a new
 * controller for each request.
 */
#include "settings/InstallSettingsScreens.h"

#include "settings/PrivacyVC.h"
#include "settings/VQAppRateVC.h"
#include "settings/VQMainPasscodeVC.h"
#include "settings/VQPasscodeVC.h"
#include "settings/VQSettingDetailsVC.h"
#include "settings/VQSettingVC.h"
#include "shell/ui/VQScreenMakers.h"

void installSettingsScreens() {
    VQScreenMakers::set("VQSettingVC", [](const VQScreenMakers::Args&) { return std::make_shared<VQSettingVC>(); });
    // An absent argument leaves the page's own default type in place. When present, it is set
    // before the page is handed out, so the caller gets a page that already knows its type.
    VQScreenMakers::set("VQSettingDetailsVC", [](const VQScreenMakers::Args& args) {
        auto page = std::make_shared<VQSettingDetailsVC>();
        auto it = args.find("settingDetailType");
        if (it != args.end()) page->setSettingDetailType(int(it->second.asInt()));
        return page;
    });
    VQScreenMakers::set("VQMainPasscodeVC",
                        [](const VQScreenMakers::Args&) { return std::make_shared<VQMainPasscodeVC>(); });
    VQScreenMakers::set("VQPasscodeVC", [](const VQScreenMakers::Args& args) {
        auto vc = std::make_shared<VQPasscodeVC>();
        auto it = args.find("fromWhere");
        if (it != args.end()) vc->fromWhere = it->second.asString();
        return vc;
    });
    VQScreenMakers::set("VQAppRateVC", [](const VQScreenMakers::Args&) { return std::make_shared<VQAppRateVC>(); });
    VQScreenMakers::set("PrivacyVC", [](const VQScreenMakers::Args&) { return std::make_shared<PrivacyVC>(); });
}
