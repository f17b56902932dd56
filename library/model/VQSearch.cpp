/*
 * Builds one result list by appending the rows of separate fetches to a vector that the helpers
 * share by reference. With a folder given, search walks the tree below it depth first and then
 * adds the folder's own matches; with none, plain fetches cover the library. The scope decides
 * which tables are read at a step, and a set of folder keys kept for the whole walk stops it from
 * going round.
 */
#include "library/model/VQSearch.h"

#include <unordered_set>

#include "platform/coredata/Predicate.h"
#include "store/DataManager.h"
#include "store/VqFolder.h"

namespace {

using Scope = VQSearch::Scope;

void fetchInto(VQListItems& out, const char* table, const char* format, std::vector<foundation::Value> args) {
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        table, coredata::Predicate::withFormat(format, std::move(args)), {{"modifyDate", false}});
    for (auto& r : rows.value_or(DataManager::ObjectList{})) out.push_back(r);
}

void foldersIn(VQListItems& out, const std::string& text, const std::string& key) {
    fetchInto(out, "VqFolder", "name Contains[c] %@ && folderPk != %@ && folderFk = %@ && isDelete != '1'",
              {text, VQPublicLists::kStarredFolderKey, key});
}

void docsIn(VQListItems& out, const std::string& text, const std::shared_ptr<VqFolder>& folder) {
    // Starred documents keep the docFk of the folder they are filed in, so here the isStar flag
    // takes the place of the folder key.
    if (VQPublicLists::isStarred(folder))
        fetchInto(out, "VqDoc", "name Contains[c] %@ && isStar = %@ && isDelete != '1'", {text, true});
    else
        fetchInto(out, "VqDoc", "name Contains[c] %@ && docFk = %@ && isDelete != '1'", {text, folder->folderPk()});
}

// One folder and everything below it; a folder met twice (a loop of parent
// links left by a restore) is searched once.
void returnFolders(VQListItems& out, const std::shared_ptr<VqFolder>& folder, const std::string& text, Scope scope,
                   std::unordered_set<std::string>& seen) {
    // The null test comes first because the key is read from the folder; insert then tests and
    // marks the key in one step.
    if (!folder || !seen.insert(folder->folderPk()).second) return;
    if (scope != Scope::Docs) foldersIn(out, text, folder->folderPk());
    if (scope != Scope::Folders) docsIn(out, text, folder);
    for (auto& sub : folder->sub_folder()) returnFolders(out, sub, text, scope, seen);
}

}  // namespace

bool VQSearch::showsScopes(const std::shared_ptr<VqFolder>& folder) {
    if (!folder) return true;
    return !VQPublicLists::isStarred(folder) && VQPublicLists::CanCreateFolder(folder);
}

VQListItems VQSearch::search(const std::shared_ptr<VqFolder>& folder, const std::string& text, Scope scope) {
    VQListItems out;
    if (!folder) {
        if (scope != Scope::Folders)
            fetchInto(out, "VqDoc", "name Contains[c] %@ && isDelete != '1'", {text});
        if (scope != Scope::Docs)
            fetchInto(out, "VqFolder", "name Contains[c] %@ && folderPk != %@ && isDelete != '1'",
                      {text, VQPublicLists::kStarredFolderKey});
        return out;
    }
    // Holds the start folder's key from the outset: if A holds B and B leads back to A, a search
    // of A visits B, refuses A there, and adds A's own rows once below.
    std::unordered_set<std::string> seen{folder->folderPk()};
    for (auto& sub : folder->sub_folder()) returnFolders(out, sub, text, scope, seen);
    if (scope != Scope::Folders) docsIn(out, text, folder);
    if (scope != Scope::Docs) foldersIn(out, text, folder->folderPk());
    return out;
}
