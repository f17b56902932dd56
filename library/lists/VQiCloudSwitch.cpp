/*
 * Takes an iCloud switch that has already moved on screen through to a settled state.
 * switchChanged puts a warning first while the stored backupIsShow flag is on and otherwise goes
 * straight to SwitchValueHasChanged. That starts the switch-over when the container answers and
 * shows an alert when it does not. Cancelling, or finding no container, flips the switch back and
 * reports false through done.
 */
#include "library/lists/VQiCloudSwitch.h"

#include "platform/uikit/AlertController.h"
#include "platform/uikit/NavigationController.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "store/WriteFailure.h"
#include "store/VQiCloudDrive.h"
#include "sync/VQiCloudSync.h"

using namespace uikit;

namespace {
const Color kActionBlue{10 / 255.0, 122 / 255.0, 1, 1};

ViewController& presenterOf(ViewController& vc) {
    if (auto* nav = vc.navigationController()) return *nav;
    return vc;
}
}  // namespace

void VQiCloudSwitch::switchChanged(const std::shared_ptr<Switch>& sw, ViewController& presenter,
                                   std::function<void(bool)> done) {
    if (!VQUserDefaults::GetDataforKey("backupIsShow").asBool()) {
        SwitchValueHasChanged(sw, presenter, std::move(done));
        return;
    }
    auto alert = std::make_shared<AlertController>(localizedText("Setting_Warning"), localizedText("Alert_Warning"),
                                                   AlertController::Style::Alert);
    // The presenter is held weakly so that an open alert does not keep its screen alive; the
    // switch and done are held by the actions themselves.
    std::weak_ptr<ViewController> weakPresenter = presenter.self();
    auto go = alert->addAction(localizedText("Button_OniCloud"), AlertAction::Style::Default,
                               [sw, weakPresenter, done](AlertAction&) {
                                   if (auto p = weakPresenter.lock()) SwitchValueHasChanged(sw, *p, done);
                               });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Default, [sw, done](AlertAction&) {
        sw->setOn(!sw->isOn());
        if (done) done(false);
    });
    go->titleColor = kActionBlue;
    cancel->titleColor = kActionBlue;
    alert->cancelAction = cancel;  // Escape
    presenterOf(presenter).present(alert, true);
}

void VQiCloudSwitch::SwitchValueHasChanged(const std::shared_ptr<Switch>& sw, ViewController& presenter,
                                           std::function<void(bool)> done) {
    auto container = VQiCloudDrive::shared().GetiCloudFileByName("");
    if (container && !container->empty()) {
        // A write that fails on the way is told by the switch's own alert when the switch stays as it was.
        WriteFailuresHeld writes;
        // Cleared before the switch-over and not restored when that fails, so while it stays off a
        // later tap skips the warning.
        VQUserDefaults::SaveData(false, "backupIsShow");
        VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        // The target is the reverse of the stored setting, not the position of the switch. With
        // "1" stored, switchiCloud(false) is asked for, and a failure sets the switch on again.
        bool on = VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1";
        // A library that could not be moved whole stays where it was, and so
        // does the switch (the backup row is hidden either way).
        if (!VQiCloudSync::switchiCloud(!on)) {
            writes.toldByOwnAlert();
            sw->setOn(on);
            presenterOf(presenter).present(VQiCloudSync::switchFailureAlert(!on), true);
        }
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
        // Runs with true after a failed switch-over as well; backupIsShow was cleared in both
        // cases.
        if (done) done(true);
        return;
    }
    auto alert = std::make_shared<AlertController>(localizedText("Alert_FaildOniCloud"), localizedText("Alert_OpeniCloud"),
                                                   AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Gotit"), AlertAction::Style::Default);
    presenterOf(presenter).present(alert, true);
    sw->setOn(!sw->isOn());
    if (done) done(false);
}
