#pragma once
// The one iCloud switch sequence of the Recent reminder card, the iPad
// pane's card and the settings list: a warning first while "backupIsShow" is
// on; then, when the app's iCloud container can be reached, "backupIsShow"
// off and "VQNotiSettingHasChanged", the switch-over (the library copied into
// or out of iCloud, "iCloudIsOn" flipped once it is whole there) and
// "VQNotiDocHadChanged"; otherwise the failure alert. Whenever nothing
// changes the switch goes back to where it was.
#include <functional>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ViewController.h"

class VQiCloudSwitch {
public:
    // The switch has already moved on screen; `presenter` shows the alerts.
    // `done(changed)` runs once the sequence has ended either way.
    static void switchChanged(const std::shared_ptr<uikit::Switch>& sw, uikit::ViewController& presenter,
                              std::function<void(bool changed)> done = nullptr);
    // The part after the warning (SwitchValueHasChanged).
    static void SwitchValueHasChanged(const std::shared_ptr<uikit::Switch>& sw, uikit::ViewController& presenter,
                                      std::function<void(bool changed)> done = nullptr);

};
