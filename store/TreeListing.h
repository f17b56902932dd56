#pragma once
// The whole tree below a path as VQUserClass::returnContentArrayWithPath
// lists it, with each entry's kind as the listing read it, so a walk over a
// large library asks the disk nothing more about its entries.
#include <optional>
#include <string>
#include <vector>

struct TreeListing {
    std::vector<std::string> paths;
    std::vector<bool> directories;  // paths[i] is a directory itself, not a link to one
};

// Nothing when the path cannot be listed; a ".jpg" path gives nothing listed.
std::optional<TreeListing> listTree(const std::string& path);
