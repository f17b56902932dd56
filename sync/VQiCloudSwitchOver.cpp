// The iCloud switch-over, a recorded transaction: "iCloudIsOn" names the
// store that holds the whole library at every step, and a launch finishes a
// switch-over a crash cut short, or undoes it.
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/AlertController.h"
#include "store/Localization.h"
#include "platform/foundation/StopPoint.h"
#include "store/DataManager.h"
#include "store/StoreCondition.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "sync/RecordedChange.h"
#include "sync/SupersededFiles.h"
#include "sync/VQBackupText.h"
#include "sync/VQiCloudSync.h"

using foundation::Value;

namespace {

constexpr const char* kSwitchPrefix = ".icloud-switch-";
constexpr const char* kOn = "icloud-on";
constexpr const char* kOff = "icloud-off";

bool iCloudOn() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

// Saves the key; true when the settings file holds the new value.
bool saveSwitch(bool on) {
    VQUserDefaults::SaveData(Value(on ? "1" : "0"), "iCloudIsOn");
    return iCloudOn() == on;
}

}  // namespace

// On: while the key says off, the local library is merged into the mirrored
// store; once the merge is whole the pass after an import is owed (folder
// directories, uploads and the other devices' pages, run with the key on:
// the store keeps it owed until it is whole, so a launch takes up one this
// run did not finish) and the key says on. Nothing of the merge leaves the
// device before that: the container is written only while the key says on,
// so its journals wait in the store and go up once it does (a merge that is
// not whole leaves them waiting for a switch-on that is). Then the dump a launch reloads
// when iCloud is out of reach is written from the mirrored store, and only
// then is the local store emptied. A launch that finds the key on knows the
// merge was whole and the pass owed.
bool VQiCloudSync::finishSwitchOn(VQiCloudSync& sync) {
    if (!iCloudOn()) {
        sync.keepLocal_ = true;
        sync.CopyLoaclToiCloud();
        sync.keepLocal_ = false;
        if (!sync.lastMergeWhole()) return false;
        foundation::stopPoint("icloud-on-copied");
        cloud::MirroredStoreJournal::syncNow();
        if (!saveSwitch(true)) return false;
        // What the merge saved went into the store's held journals: it goes up now.
        cloud::MirroredStoreJournal::publishHeld();
        foundation::stopPoint("icloud-on-switched");
    }
    if (!VQBackupText::backupiCloudData()) {
        // The launch that finds iCloud out of reach shows the local store: it keeps its rows.
        foundation::Log("switchiCloud: the iCloud store could not be dumped; the local store keeps its rows");
        return true;
    }
    foundation::stopPoint("icloud-dump-written");
    auto dm = DataManager::shareInstance();
    for (const char* table : {"VqFolder", "VqDoc", "VqFile", "Setting"}) {
        dm->localClearWholeTableByName(table);
        foundation::stopPoint("icloud-on-local-emptied");
    }
    supersededfiles::settle();
    return true;
}

// Off: while the key says on, the mirrored store is copied into the local
// one (one save: all of it or nothing); then the key says off. The mirrored
// store keeps its rows.
bool VQiCloudSync::finishSwitchOff(VQiCloudSync& sync) {
    if (!iCloudOn()) return true;
    sync.lastCopyToLocalOk_ = true;
    sync.CopyiCloudToLocal();
    if (!sync.lastCopyToLocalOk()) return false;
    foundation::stopPoint("icloud-off-copied");
    if (!saveSwitch(false)) return false;
    foundation::stopPoint("icloud-off-switched");
    return true;
}

bool VQiCloudSync::switchiCloud(bool on) {
    if (on && !containerReachable()) return false;
    if (on == iCloudOn()) {
        if (on) shared().CopyLoaclToiCloud();
        return true;
    }
    // What the screens left unsaved goes with the library.
    DataManager::shareInstance()->save();
    auto staging = recordedchange::makeStagingFolder(kSwitchPrefix);
    if (!staging || !recordedchange::record(*staging, on ? kOn : kOff)) {
        foundation::Log("switchiCloud: the switch-over could not be recorded; nothing changed");
        if (staging) recordedchange::end(*staging);
        return false;
    }
    foundation::stopPoint("icloud-switch-recorded");
    VQUserDefaults::SaveData(Value("1"), "iCloudStateHadChange");
    const bool done = on ? finishSwitchOn(shared()) : finishSwitchOff(shared());
    if (!done) {
        // Not every row reached the other store: the library stays where it is.
        foundation::Log(std::string("switchiCloud: the library could not be moved ") +
                        (on ? "into the iCloud store; iCloud stays off" : "out of the iCloud store; iCloud stays on"));
        saveSwitch(!on);
    }
    recordedchange::end(*staging);
    // The switches and the last-sync line show the state the key holds.
    VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
    return done;
}

std::shared_ptr<uikit::AlertController> VQiCloudSync::switchFailureAlert(bool on) {
    // Out of reach has its own words; otherwise the library could not be
    // stored whole on this device, and it stays where it was.
    const bool reachable = containerReachable();
    auto alert = std::make_shared<uikit::AlertController>(
        localizedText(reachable ? "Alert_iCloudNotMoved_Title" : "Alert_FaildOniCloud"),
        localizedText(!reachable ? "Alert_OpeniCloud" : on ? "Alert_iCloudNotMovedOn" : "Alert_iCloudNotMovedOff"),
        uikit::AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default);
    return alert;
}

VQiCloudSync::Unfinished VQiCloudSync::finishUnfinishedSwitch() {
    auto outcome = Unfinished::None;
    for (const auto& staging : recordedchange::stagingFolders(kSwitchPrefix)) {
        auto kind = recordedchange::recordedKind(staging);
        if (!kind) {  // never began: nothing was changed
            recordedchange::end(staging);
            continue;
        }
        const bool on = *kind == kOn;
        if (!on && *kind != kOff) {
            foundation::Log("switchiCloud: " + staging.string() + " records an unknown change; it stays");
            outcome = Unfinished::Failed;
            continue;
        }
        // Rows of the stores as they were are needed to tell what is done: a
        // store kept aside or out of reach this launch leaves it to a later one.
        // (Turning on, the mirrored store may be new: the merge fills it.)
        using State = StoreCondition::State;
        const auto mirror = iCloudStoreCondition().state;
        const bool usable = on ? localStoreCondition().trusted() && mirror != State::KeptAside && mirror != State::Unavailable
                               : iCloudStoreCondition().trusted();
        if (!usable) {
            foundation::Log("switchiCloud: an interrupted switch-over waits for stores that open as they were");
            outcome = Unfinished::Failed;
            continue;
        }
        const bool finished = on ? finishSwitchOn(shared()) : finishSwitchOff(shared());
        foundation::Log(std::string("switchiCloud: an interrupted switch-over ") +
                        (finished ? "was finished" : "could not be finished; the library stays where it was"));
        recordedchange::end(staging);
        outcome = finished ? Unfinished::Finished : Unfinished::RolledBack;
    }
    return outcome;
}
