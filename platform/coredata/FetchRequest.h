#pragma once
// What to fetch: an entity, an optional predicate and sort descriptors; and
// rows of property values, for a fetch that makes no objects.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/Value.h"

namespace coredata {

struct SortDescriptor {
    std::string key;  // an attribute of the fetched entity
    bool ascending = true;
};

struct FetchRequest {
    std::string entityName;
    std::shared_ptr<const Predicate> predicate;  // null: every row
    std::vector<SortDescriptor> sortDescriptors;  // empty: row order, then unsaved inserts
};

// One row per object, its property values in the order they were asked for.
struct PropertyRows {
    std::size_t width = 0;                  // properties per row
    std::vector<std::int64_t> keys;         // each row's key; 0 for an object not yet saved
    std::vector<foundation::Value> values;  // row after row

    std::size_t size() const { return keys.size(); }
    const foundation::Value& at(std::size_t row, std::size_t column) const { return values[row * width + column]; }
};

}  // namespace coredata
