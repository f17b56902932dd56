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

#include "platform/foundation/NotificationCenter.h"

class VqDoc;
class VqFolder;

// The mirrored store's event notification. Its object is a dictionary whose
// "event" is {"type": 0 set-up, 1 import, 2 export; "succeeded": YES or NO}.
inline constexpr const char* kMirroringEventChangedNotification =
    "NSPersistentCloudKitContainerEventChangedNotification";

class VQiCloudSync {
public:
    virtual ~VQiCloudSync() = default;

    virtual void backupiCloudData();
    virtual void restoreiCloudData();
    virtual void CopyiCloudToLocal();
    virtual void CopyLoaclToiCloud();
    virtual void SyncData();
    virtual void downloadFils();

    // The duplicate rules of the merge, over the mirrored store.
    void uniqueFolder();
    void uniqueSubFolder(const std::shared_ptr<VqFolder>& folder);
    void uniqueDocName();

    // Whether every save of the last CopyLoaclToiCloud succeeded and the local
    // store was emptied (tests).
    bool lastMergeClearedLocal() const { return lastMergeClearedLocal_; }

    // The iCloud switch: stores "iCloudIsOn", saves, marks
    // "iCloudStateHadChange" and moves the library: on, the local store is
    // merged into the mirrored one and the container is synchronised at once;
    // off, the mirrored store is copied back into the local one. False, with
    // nothing changed, when turning on while the container is unreachable, or
    // when turning off and the copy back fails (the switch stays on).
    static bool switchiCloud(bool on);

    // The shells' answer to the mirrored store's events: after a successful
    // import, SyncData and then downloadFils, on the main thread (at once when
    // already there, else queued on the main queue). Other events do nothing.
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

private:
    bool lastMergeClearedLocal_ = false;
};
