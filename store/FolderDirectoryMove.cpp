// Folders whose directory name changed with the naming rule
// (FolderDirectoryNames.cpp): their documents' directories move from where
// earlier versions put them to where the rows now look, at launch.
#include <unordered_map>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"

namespace files = foundation::files;

namespace {

enum FolderColumn { Name, Parent };
enum DocColumn { Key, Folder };

// A folder's directory by one naming rule, from the top folder down; "" when
// its chain of parents comes back on itself or names no path.
std::string pathOf(const coredata::PropertyRows& folders, const std::unordered_map<std::int64_t, std::size_t>& byKey,
                   std::size_t row, std::string (*directoryName)(const std::string&)) {
    std::vector<std::string> names;
    for (std::size_t at = row, steps = 0;; ++steps) {
        if (steps > folders.size()) return {};
        names.emplace_back(folders.text(at, Name));
        auto parent = byKey.find(folders.at(at, Parent).asInt());
        if (parent == byKey.end()) break;
        at = parent->second;
    }
    std::string path = VQUserClass::FolderPath();
    for (auto it = names.rbegin(); it != names.rend() && !path.empty(); ++it) {
        if (it != names.rbegin()) path = files::checkedJoinString(path, "sub_Folder");
        path = files::checkedJoinString(path, directoryName(*it));
    }
    return path;
}

}  // namespace

void VQUserClass::moveLegacyFolderDirectories() {
    auto dm = DataManager::shareInstance();
    auto folders = dm->propertiesFromTableName("VqFolder", {"name", "father_folder"});
    if (!folders) return;
    // The usual case: every name keeps its directory, and one pass over the names says so.
    bool any = false;
    for (std::size_t i = 0; i < folders->size() && !any; ++i) {
        const std::string name(folders->text(i, Name));
        any = folderDirectoryName(name) != legacyFolderDirectoryName(name);
    }
    if (!any) return;
    std::unordered_map<std::int64_t, std::size_t> byKey;
    for (std::size_t i = 0; i < folders->size(); ++i)
        if (folders->keys[i] > 0) byKey.emplace(folders->keys[i], i);
    std::unordered_map<std::size_t, std::pair<std::string, std::string>> moved;  // folder row -> (new, old)
    auto paths = [&](std::size_t row) -> const std::pair<std::string, std::string>& {
        auto it = moved.find(row);
        if (it == moved.end())
            it = moved.emplace(row, std::pair{pathOf(*folders, byKey, row, &folderDirectoryName),
                                              pathOf(*folders, byKey, row, &legacyFolderDirectoryName)}).first;
        return it->second;
    };
    // Deleted documents move too: their files then go as the store recorded.
    auto docs = dm->propertiesFromTableName("VqDoc", {"docPk", "doc_folder"});
    if (!docs) return;
    for (std::size_t d = 0; d < docs->size(); ++d) {
        auto folder = byKey.find(docs->at(d, Folder).asInt());
        if (folder == byKey.end()) continue;
        const auto& [now, before] = paths(folder->second);
        if (now == before || now.empty() || before.empty()) continue;
        const std::string key(docs->text(d, Key));
        const auto to = files::checkedJoinString(now, key), from = files::checkedJoinString(before, key);
        // Never onto a directory that is there already.
        if (to.empty() || from.empty() || files::exists(to) || !files::isDirectory(from)) continue;
        if (files::createDirectories(now) && files::renameNoReplace(from, to))
            foundation::Log("a document's pages moved to its folder's directory: " + to);
    }
    // A folder with no documents keeps a directory where it is now looked for.
    for (std::size_t i = 0; i < folders->size(); ++i) {
        const auto& [now, before] = paths(i);
        if (now != before && !now.empty() && !before.empty() && files::isDirectory(before)) files::createDirectories(now);
    }
}
