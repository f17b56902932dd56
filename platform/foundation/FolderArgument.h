#pragma once
// A folder named on a program's command line (a home, an output folder, an
// iCloud container, a photo library, a server's root), made ready once every
// other input is checked and before the program writes anything else: every
// program that takes one goes through here.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

enum class FolderUse {
    Write,  // the program writes in it: a folder that is there must be writable
    Read,   // the program reads it: a folder that is there may be read-only
};

// Nothing when `path` names a folder (a writable one, for Write), or when
// nothing stands at its name and the folder could be made there (it is,
// with the folders above it: the program's first write). Otherwise the
// problem, as one line that begins with `what` (the option, such as
// "--home"). An empty path names no folder. A folder that cannot be made
// leaves nothing: the folders above it made on the way are removed again.
// `made`, when given, gets the folders made, outermost first, for a
// program that fails later to take them back (removeMadeFolders).
std::optional<std::string> prepareFolder(const std::string& what, const std::filesystem::path& path, FolderUse use,
                                         std::vector<std::filesystem::path>* made = nullptr);

// Removes the folders prepareFolder made (of one call or several, in the
// order made), innermost first; one that holds anything by now stays, and so
// do the folders above it.
void removeMadeFolders(const std::vector<std::filesystem::path>& made);

}  // namespace foundation
