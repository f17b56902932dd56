#pragma once
// The iCloud operations the launch, the lifecycle and the shells call:
// reloading the local store from the last dump of the mirrored store
// (restoreiCloudData), dumping the mirrored store into the local one
// (CopyiCloudToLocal), merging the local store into the mirrored one
// (CopyLoaclToiCloud) and merging an import of the mirrored store and
// fetching its page files (SyncData, downloadFils). Everything runs on the
// main thread, where the stores live; only page file copies leave it.
//
// The dump itself is the backup text "iCloudData.txt" (backupiCloudData
// writes it from the mirrored store, restoreiCloudData reads it into the
// local one). Tests install recorders in place of the whole class.
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "sync/RecordedChange.h"

namespace uikit {
class AlertController;
}
class VqDoc;
class VqFolder;
struct CopyTally;

// The mirrored store's event notification. Its object is a dictionary whose
// "event" is {"type": 0 set-up, 1 import, 2 export; "succeeded": YES or NO}.
inline constexpr const char* kMirroringEventChangedNotification =
    "NSPersistentCloudKitContainerEventChangedNotification";

class VQiCloudSync : public std::enable_shared_from_this<VQiCloudSync> {
public:
    virtual ~VQiCloudSync() = default;

    virtual void backupiCloudData();
    virtual void restoreiCloudData();
    virtual void CopyiCloudToLocal();
    virtual void CopyLoaclToiCloud();
    virtual void SyncData();
    virtual void downloadFils();

    // The duplicate rules of the merge, over the mirrored store.
    void uniqueFolder();  // the three parts below, then the change notice
    void uniqueSubFolder(const std::shared_ptr<VqFolder>& folder);
    void uniqueDocName();

    // Whether every save of the last CopyLoaclToiCloud succeeded and the local
    // store was emptied (tests).
    bool lastMergeClearedLocal() const { return lastMergeClearedLocal_; }

    // Whether every local row was found in the mirrored store at the end of
    // the last CopyLoaclToiCloud, every save of it having succeeded.
    bool lastMergeWhole() const { return lastMergeWhole_; }
    // Whether the last CopyiCloudToLocal wrote the dump and read all of it
    // (a refused dump leaves the local store as it was).
    bool lastCopyToLocalOk() const { return lastCopyToLocalOk_; }
    static bool containerReachable();

    // The iCloud switch-over, a recorded transaction (sync/RecordedChange.h):
    // marks "iCloudStateHadChange" and moves the library, and "iCloudIsOn"
    // takes its new value only once the library is whole in the store it
    // names. On: the local store is merged into the mirrored one, the
    // container is synchronised (the pass after an import owed until it is
    // whole), then the key is saved, then the mirrored store is dumped (the
    // launch that finds iCloud out of reach reloads the dump) and only then
    // is the local store emptied. Off: the mirrored store is copied into the local
    // one (the mirrored store keeps its rows), then the key is saved. False,
    // with the key as it was, when turning on while the container is
    // unreachable or the merge is not whole (the local store keeps its rows),
    // or when turning off and the copy fails. Asked for the state it is in,
    // it moves nothing: on merges what the local store holds, as a sync does.
    static bool switchiCloud(bool on);
    // What the switch's screens show when switchiCloud said false: the
    // alert that tells why the switch stays as it was.
    static std::shared_ptr<uikit::AlertController> switchFailureAlert(bool on);

    // At launch, before the iCloud check (main thread, stores open): a
    // switch-over a crash cut short is finished, or undone when it cannot be
    // (turning on with the container out of reach, a copy that fails), so
    // the store "iCloudIsOn" names holds the whole library.
    using Unfinished = recordedchange::Outcome;
    static Unfinished finishUnfinishedSwitch();

    // The app's answer to the mirrored store's events, observed from the
    // start of the launch whatever screen is shown: after a successful
    // import, SyncData and then downloadFils, on the main thread (started at
    // once when already there, else queued on the main queue). The pass runs
    // a step per turn of the main loop, so the window keeps drawing through a
    // large import; an import that comes in meanwhile gets one more pass
    // after it. Other events do nothing. The imports a pass covers are
    // handled (cloud::MirroredStoreJournal::importHandled) once its folder
    // directories, uploads and downloads are all made, or at once while
    // iCloud is off (turning it on owes a pass of its own); until then a
    // launch posts the event again.
    static void handleMirroringEvent(const foundation::Notification& note);

    // The change notice after a merge or a download of page files:
    // "VQNotiDocHadChanged" with the document the shell shows, as the shell's
    // provider answers (the iPad shell installs one; none: no object).
    using ShownDocument = std::function<std::shared_ptr<VqDoc>()>;
    static void setShownDocument(ShownDocument provider);
    static void postChangeNotice();

    static VQiCloudSync& shared();
    // nullptr: back to the default one.
    static void install(std::shared_ptr<VQiCloudSync> sync);

protected:
    // Set before SyncData by the answer to an import: the pass then runs a
    // step per turn of the main loop (the window keeps drawing through a
    // large import) and calls this when done.
    std::function<void()> afterSync_;

private:
    void uniqueFolderKeys();   // rows of one key
    void uniqueFolderNames();  // live top-level folders of one name
    void uniqueFolderTree();   // the same, further down
    struct MergeRun;
    std::shared_ptr<MergeRun> mergeRun();
    void runStep(MergeRun& run, size_t step);
    bool startSync();
    std::vector<std::function<bool()>> localFolderSteps();
    void finishSync();
    void syncInTurns(std::function<void()> then);
    static void nextTurn(std::weak_ptr<VQiCloudSync> self, std::shared_ptr<MergeRun> run, std::function<void()> then);

    // The switch-over's steps, shared by the switch and the launch.
    static bool finishSwitchOn(VQiCloudSync& sync);
    static bool finishSwitchOff(VQiCloudSync& sync);

    std::shared_ptr<CopyTally> pass_;  // the running pass's directories and copies, until downloadFils
    bool lastMergeClearedLocal_ = false;
    bool lastMergeWhole_ = false;
    bool lastCopyToLocalOk_ = true;
    // Folder keys the name rules of this merge merged into another folder, and that folder's key.
    std::map<std::string, std::string> mergedAway_;
    bool keepLocal_ = false;  // the merge leaves the local store to the switch-over
    bool inTurns_ = false;  // a pass is running in turns
    bool again_ = false;    // an import came in meanwhile
};
