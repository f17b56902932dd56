/*
 * Clears paths by renaming them into one fresh folder under tmp/ and deleting that folder on the
 * global queue. Whatever cannot be moved, or everything when no such folder could be made, is
 * deleted before the call returns.
 */
#include "platform/foundation/Discard.h"

#include <string>
#include <unordered_set>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"

namespace foundation::files {

namespace fs = std::filesystem;

void discardInBackground(const std::vector<fs::path>& paths) {
    if (paths.empty()) return;
    fs::path trash;
    if (createDirectories(AppPaths::tmp()))
        if (auto made = createUniqueDirectory(AppPaths::tmp(), ".discarded-")) trash = *made;
    // A path inside another one listed goes with it.
    std::unordered_set<std::string> listed;
    for (auto& p : paths) listed.insert(p.lexically_normal().string());
    auto insideAnother = [&](const fs::path& p) {
        // Starts at the parent, so a path does not count as inside itself, and stops at "/" or at
        // an empty path.
        for (fs::path up = p.lexically_normal().parent_path(); up.has_relative_path(); up = up.parent_path())
            if (listed.contains(up.string())) return true;
        return false;
    };
    std::size_t moved = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (insideAnother(paths[i])) continue;
        std::error_code ec;
        // Looks at a link itself, so a dangling one is still discarded. A path listed twice is
        // gone by its second turn and is skipped here.
        if (fs::symlink_status(paths[i], ec).type() == fs::file_type::not_found) continue;
        // Numbered, so two paths of one name do not meet.
        if (!trash.empty() && renameNoReplace(paths[i], trash / std::to_string(i))) ++moved;
        else removeAll(paths[i]);
    }
    if (trash.empty()) return;
    if (moved == 0) {
        removeAll(trash);
        return;
    }
    dispatch_async(globalQueue(), [trash] { removeAll(trash); });
}

}  // namespace foundation::files
