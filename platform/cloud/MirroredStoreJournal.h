#pragma once
// The exchange of the mirrored store with other devices, through the iCloud
// container folder. Every committed save of the mirrored store is written as
// one journal file, atomically, under <container>/.mirror/<device>/ (numbered
// in order). A timer, the launch and the return to the foreground read the
// journals of the other devices that are new since the last reading and
// apply them to the store: rows meet by a row identity the journals carry,
// the later write of a row wins (by its time, then by device), and what is
// imported is not written out again. After an import that changed something,
// or when asked to synchronise now, the store's event is posted on the main
// queue: "NSPersistentCloudKitContainerEventChangedNotification" with
// {"event": {"type": 1, "succeeded": YES}}.
//
// Row identities, journal positions and write times live in tables of the
// store file itself (ZMIRRORROW, ZMIRRORSEEN), beside the entity tables.
// Main thread only, like the store.
#include <memory>
#include <string>

#include "platform/cloud/JournalRecords.h"

namespace coredata {
class ManagedObjectContext;
}

namespace cloud {

inline constexpr const char* kMirroredStoreEventNotification = "NSPersistentCloudKitContainerEventChangedNotification";

class MirroredStoreJournal {
public:
    // Starts the exchange for the context of the mirrored store: rows never
    // written out yet are written now, the other devices' journals are read,
    // and the timer starts. Replaces an earlier attachment. Rows read from
    // journals must give safe path components in pathAttributes, among the
    // other checks of readJournalRecords; a refused row is logged and left out.
    static void attach(const std::shared_ptr<coredata::ManagedObjectContext>& context, const std::string& device,
                       PathAttributes pathAttributes, double interval = 5.0);
    static void detach();
    static bool attached();
    // Reads the other devices' journals now and posts the import event
    // afterwards even when nothing was new (the switch-on and tests).
    static void syncNow();
    // Reads them now; the number of rows applied. A journal larger than one
    // slice goes on in later turns of the main loop; the event is posted once
    // the last journal is in, when rows were applied. Journals that cannot be
    // read (no regular file, too large, not a journal) are logged and counted
    // as read, so they are not tried again.
    static int importNow();
};

}  // namespace cloud
