#pragma once
// What opening each store of DataManager found in this run (until the next
// DataManager::resetSharedInstance). A store file that is no store of the
// app (empty, another program's database, a table missing, not a database at
// all) is moved aside under a new name beside it and a new store is started
// in its place; a file that cannot be opened at all (no access, read-only,
// not a file) is left as it is and the store stays unavailable.
#include <string>

struct StoreCondition {
    enum class State { NotOpened, Opened, Created, Repaired, KeptAside, Unavailable };
    State state = State::NotOpened;
    std::string keptAsideAs;  // the damaged file's new name, in Documents
    std::string error;        // why the file could not be used
    // Whether the store holds the rows of earlier runs as they were.
    bool trusted() const { return state == State::Opened; }
};

// Each store's condition, opening it first when it is not open yet; the
// active one follows "iCloudIsOn". Main thread, like the stores.
const StoreCondition& localStoreCondition();
const StoreCondition& iCloudStoreCondition();
const StoreCondition& activeStoreCondition();

// Whether a damaged store kept aside in an earlier run still lies in
// Documents: page files in the tree may be its pages, which no row of the
// store in use names.
bool hasStoreKeptAside();
