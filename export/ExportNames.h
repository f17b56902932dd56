#pragma once
// File names of exported files. A document, folder or page name shown to the
// user may hold any text; on disk and in zip entries it becomes one safe path
// component, and a name already taken gets a number before its extension.
#include <string>

namespace exportfiles {

// The name as one path component: the parts between separators ("/", "\")
// are joined with "_", "." and ".." parts are dropped, control characters
// become "_", leading dots go (no hidden files), long names are cut at a
// character boundary, and an empty result is "_". "../../evil" -> "evil".
std::string safeFileName(const std::string& name);

// dir/name when nothing is there, else dir/"base(n).ext" with the smallest
// free n from 1 ("Invoice_20240501(1).pdf"). "" when the join is unsafe.
std::string uniqueFilePath(const std::string& dir, const std::string& name);
// The same for a directory: "name(n)", no extension is split off.
std::string uniqueDirectoryPath(const std::string& dir, const std::string& name);

}  // namespace exportfiles
