#pragma once
// Files and trees that are to go, taken out of the caller's way at once and
// deleted later: each is renamed into a new folder under tmp/ and that
// folder is deleted on the global queue (what a crash leaves there goes when
// the app next empties tmp/, on going to the background). Freeing
// thousands of files can take tens of milliseconds of disk waits; a rename
// takes one, and frees the path for new files at once. A path that cannot
// be renamed there (another file system) is deleted in place.
#include <filesystem>
#include <vector>

namespace foundation::files {

void discardInBackground(const std::vector<std::filesystem::path>& paths);

}  // namespace foundation::files
