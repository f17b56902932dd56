#pragma once
// The exchange of the mirrored store with other devices, through the iCloud
// container folder. Every committed save of the mirrored store is written as
// one journal file, atomically, under <container>/.mirror/<device>/ (numbered
// in order), once the container may be written (ICloudContainer::writableURL):
// until then this device's journals are held in the store, in order, and
// they go out first when it may (publishHeld, the timer, the attachment, the
// next save). The other devices' journals are read whatever the write rule
// says. A timer, the launch and the return to the foreground read every
// journal of the other devices not read yet, whatever its number and
// whenever it arrives (the folder's files reach a device late and in any
// order), and apply them to the store: rows meet by a row identity the
// journals carry, and each field (attribute or to-one relationship) takes
// its latest write (by its time, then by device), so the outcome does not
// depend on the order of arrival and reading a journal twice changes
// nothing. A save sends each row it changed, whole, dated when the user
// made the change (the row's modifyDate; a write that leaves it as it was,
// just after what it overwrites); a record of some fields alone is read too,
// each at the record's date. A removed row stays removed
// against writes made before its removal; a relationship read before its
// target waits for it. A date read from another device moves this device's
// clock past it (foundation::Clock::noteSeen). What is imported is not
// written out again. After an import that changed something,
// or when asked to synchronise now, the store's event is posted on the main
// queue: "NSPersistentCloudKitContainerEventChangedNotification" with
// {"event": {"type": 1, "succeeded": YES}}.
//
// An import event is owed until whoever handles it says it is done with it
// (importHandled): the mark of each import that applied rows goes into the
// store in the same transaction as its rows, and syncNow's before it reads.
// An attachment that finds an event owed posts it again once its own reading
// is done, so work a dead process left undone after an import (fetching page
// files) is taken up at the next launch.
//
// Row identities with their fields' write times, the journals read, the
// removed rows, the waiting relationships, the clock's floor, the import
// marks and the held journals live in tables of the store file itself
// (ZMIRRORROW, ZMIRRORSEEN and ZMIRRORREAD, ZMIRRORGONE, ZMIRRORWAIT,
// ZMIRRORCLOCK, ZMIRRORIMPORT, ZMIRRORHELD), beside the entity tables. Main
// thread only, like the store.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/JournalRecords.h"

namespace coredata {
class ManagedObject;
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
    // Writes out the journals held while the container could not be written,
    // oldest first, when it may be written now; nothing otherwise.
    static void publishHeld();
    // Marks an import event owed, reads the other devices' journals now and
    // posts the event afterwards even when nothing was new (the switch-on and
    // tests); nothing when not attached.
    static void syncNow();
    // The mark of the latest import event (0 for none, or when not attached):
    // a handler takes it before it starts, and gives it back to
    // importHandled once its work is whole, so an import that came meanwhile
    // stays owed.
    static std::int64_t importMark();
    static void importHandled(std::int64_t mark);
    // Whether an import event is owed (tests).
    static bool importOwed();
    // Reads them now; the number of rows applied. A journal larger than one
    // slice goes on in later turns of the main loop; the event is posted once
    // the last journal is in, when rows were applied. Journals that cannot be
    // read (no regular file, too large, not a journal) are logged and counted
    // as read, so they are not tried again.
    static int importNow();
    // Told of each row of the store, before an import writes another
    // device's values over it (`incoming`) or removes it (no values) on the
    // main thread: what the row names before the change (files of the app,
    // say) is known only then.
    using BeforeImportedWrite = std::function<void(const std::shared_ptr<coredata::ManagedObject>& row,
                                                   const std::vector<std::pair<std::string, foundation::Value>>* incoming)>;
    static void setBeforeImportedWrite(BeforeImportedWrite observer);
};

}  // namespace cloud
