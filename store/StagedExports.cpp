/*
 * Lists export files through record before they are written, and later deletes what that one
 * shared list names.
 */
#include "store/StagedExports.h"

#include "platform/foundation/Files.h"
#include "store/PathList.h"

namespace files = foundation::files;

namespace stagedexports {
namespace {
const PathList& list() {
    static const PathList l(".staged-exports");
    return l;
}
}  // namespace

bool record(const std::string& path) { return list().record({path}); }

void removeStaged() {
    std::uintmax_t length = 0;
    for (const auto& path : list().recorded(&length))
        if (files::isRegularFile(path)) files::removeFile(path);
    // Drops only the part read above, so a path recorded during the loop stays listed for the next
    // call.
    list().forget(length);
}

}  // namespace stagedexports
