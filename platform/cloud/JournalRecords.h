#pragma once
// The reader of one journal file of the mirrored store's exchange: its bytes
// come from other devices, so everything is checked before any row reaches
// the store. A journal is a JSON object {"device", "seq", "records": [...]};
// each record is
//   {"op": "put" | "del", "entity": NAME, "rid": TEXT, "stamp": NUMBER,
//    "device": TEXT, "values": {ATTRIBUTE: VALUE}, "relations": {NAME: RID | null}}
// with dates as {"$date": seconds since 1970}.
//
// A journal that is no JSON object, nests too deeply or has no record list
// is refused whole. A record of the wrong shape (not an object, an unknown
// entity, a rid that is no text, a value of the wrong type, a key or file
// name that is not a safe path component) is refused alone; the others are
// accepted. Nothing here throws.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/coredata/Model.h"
#include "platform/foundation/Value.h"

namespace cloud {

// Journals larger than this are not read.
inline constexpr std::size_t kMaxJournalBytes = 32u << 20;
// Objects and arrays nested deeper than this refuse the whole journal (a
// journal needs five levels).
inline constexpr int kMaxJournalDepth = 16;

struct JournalRow {
    bool remove = false;  // "del": the row goes
    std::string entity;
    std::string rid;
    double stamp = 0;
    std::string device;
    // Attributes of the entity with values of their type (unknown names are dropped).
    std::vector<std::pair<std::string, foundation::Value>> values;
    // To-one relationships of the entity: the target's rid, or nothing for none.
    std::vector<std::pair<std::string, std::optional<std::string>>> relations;
};

struct JournalReading {
    // Set when the journal as a whole cannot be used; rows is then empty.
    std::optional<std::string> refusal;
    std::vector<JournalRow> rows;
    // One line for each record left out: its position and why.
    std::vector<std::string> refused;
};

// Per entity, the attributes whose text names a file or directory.
using PathAttributes = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

JournalReading readJournalRecords(std::string_view bytes, const coredata::ManagedObjectModel& model,
                                  const PathAttributes& pathAttributes);

}  // namespace cloud
