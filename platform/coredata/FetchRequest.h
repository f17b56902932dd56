#pragma once
// What to fetch: an entity, an optional predicate and sort descriptors.
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/Predicate.h"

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

}  // namespace coredata
