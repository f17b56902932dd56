#pragma once
// The iCloud operations the launch, the lifecycle and the shells call:
// reloading the local store from the last dump of the mirrored store
// (restoreiCloudData), dumping the mirrored store into the local one
// (CopyiCloudToLocal), and merging an import of the mirrored store and
// fetching its page files (SyncData, downloadFils).
//
// PLACEHOLDER: the dump format and the merge come with the sync work. Until
// then CopyiCloudToLocal only marks the state key, and the others log that
// they did nothing. Tests install recorders in its place.
#include <memory>

#include "platform/foundation/NotificationCenter.h"

// The mirrored store's event notification. Its object is a dictionary whose
// "event" is {"type": 0 set-up, 1 import, 2 export; "succeeded": YES or NO}.
inline constexpr const char* kMirroringEventChangedNotification =
    "NSPersistentCloudKitContainerEventChangedNotification";

class VQiCloudSync {
public:
    virtual ~VQiCloudSync() = default;

    virtual void restoreiCloudData();
    virtual void CopyiCloudToLocal();
    virtual void SyncData();
    virtual void downloadFils();

    // The shells' answer to the mirrored store's events: after a successful
    // import, SyncData and then downloadFils, on the main thread (at once when
    // already there, else queued on the main queue). Other events do nothing.
    static void handleMirroringEvent(const foundation::Notification& note);

    static VQiCloudSync& shared();
    // nullptr: back to the placeholder.
    static void install(std::shared_ptr<VQiCloudSync> sync);
};
