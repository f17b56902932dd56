#pragma once
// A look at a store file before it is opened, changing nothing: opening a
// store creates what is missing, so a file that is no store of the model
// must be recognised first (and can then be kept aside as it is).
#include <filesystem>
#include <string>

#include "platform/coredata/Model.h"

namespace coredata {

enum class StoreFileState {
    Missing,     // nothing at the path: opening makes a new store
    Store,       // a store of the model
    OlderStore,  // a store of an older model that lacks tables it never had: opening adds them
    Damaged,     // not a store of the model: empty, another database, a table gone, not a database
    Unreadable,  // cannot be looked at (no access, not a file, locked): left to the open to fail
};

struct StoreFileInspection {
    StoreFileState state = StoreFileState::Missing;
    std::string reason;  // for Damaged and Unreadable
};

StoreFileInspection inspectStoreFile(const std::filesystem::path& path, const ManagedObjectModel& model);

}  // namespace coredata
