#pragma once
// Renaming a folder, for every screen that offers it: the typed name (at
// most 255 bytes) made free among the live folders of the same parent and on
// disk under its safe directory form; the directory moved to the new form,
// or made when it was missing; the row renamed and saved, and when the row
// cannot be stored the directory goes back to its old name. The iCloud Drive
// copy hears of it first, while the row still has its old name.
#include <memory>
#include <string>

class VqFolder;

class VQFolderRename {
public:
    // The name the folder now has; "" when nothing changed (a blank name, a
    // directory that could not be moved, a row that could not be stored).
    static std::string ReNameFolder(const std::shared_ptr<VqFolder>& folder, const std::string& typed);
    // Saves the renamed row of a folder whose directory moved from oldPath to
    // newPath; when the save fails (the row keeps its old name) the directory
    // moves back, so the row still finds its pages. YES when saved.
    static bool saveOrMoveBack(const std::string& oldPath, const std::string& newPath);
    // The longest name a folder takes from the keyboard.
    static constexpr size_t kNameLimit = 255;
    static std::string capName(const std::string& typed);
};
