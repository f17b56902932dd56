#include "sync/SupersededFiles.h"

#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "store/DataManager.h"
#include "store/GoingPages.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

namespace supersededfiles {

namespace {

std::set<std::string>& remembered() {
    static std::set<std::string> paths;
    return paths;
}

void addPage(const VqFile& page, std::set<std::string>& out) {
    if (page.isDelete() == "1") return;
    for (const auto& path :
         {page.fileImagePath(), page.fileOriginImagePath(), page.filePlaceholderImagePath(), page.fileCropImagePath()})
        if (!path.empty()) out.insert(path);
}

void addDoc(const VqDoc& doc, std::set<std::string>& out) {
    for (auto& page : doc.files()) addPage(*page, out);
}

void addFolder(const VqFolder& folder, std::set<std::string>& out, std::set<const VqFolder*>& seen) {
    if (!seen.insert(&folder).second) return;  // a cycle of parent keys ends here
    for (auto& doc : folder.folder_doc()) addDoc(*doc, out);
    for (auto& sub : folder.sub_folder()) addFolder(*sub, out, seen);
}

std::vector<std::shared_ptr<VqFile>> livePages(bool mirrored) {
    auto dm = DataManager::shareInstance();
    auto where = coredata::Predicate::withFormat("isDelete != '1'");
    auto rows = mirrored ? dm->iCloudDataArrayFromTableName("VqFile", where) : dm->localDataArrayFromTableName("VqFile", where);
    return rows ? coredata::objectsAs<VqFile>(*rows) : std::vector<std::shared_ptr<VqFile>>{};
}

// Whether the incoming values change one of the attributes (none: the row goes).
bool changes(const coredata::ManagedObject& row, const std::vector<std::pair<std::string, foundation::Value>>* incoming,
             std::initializer_list<const char*> attributes) {
    if (!incoming) return true;
    for (const auto& [key, value] : *incoming)
        for (const char* a : attributes)
            if (key == a && value.asString() != row.valueForKey(a).asString()) return true;
    return false;
}

}  // namespace

void listen() {
    static bool listening = false;
    if (std::exchange(listening, true)) return;
    cloud::MirroredStoreJournal::setBeforeImportedWrite(remember);
}

void remember(const std::shared_ptr<coredata::ManagedObject>& row,
              const std::vector<std::pair<std::string, foundation::Value>>* incoming) {
    std::set<std::string> paths;
    if (auto page = std::dynamic_pointer_cast<VqFile>(row)) {
        if (changes(*page, incoming, {"name", "fileOriginImageName", "filePlaceholderName", "fileCropImageName", "fileFk", "isDelete"}))
            addPage(*page, paths);
    } else if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) {
        if (changes(*doc, incoming, {"docFk", "isDelete"})) addDoc(*doc, paths);
    } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(row)) {
        std::set<const VqFolder*> seen;
        if (changes(*folder, incoming, {"name", "folderFk", "isDelete"})) addFolder(*folder, paths, seen);
    }
    if (paths.empty()) return;
    if (!goingpages::record({paths.begin(), paths.end()}))
        foundation::Log("iCloud: the files another device's rows replace could not be listed as going");
    remembered().insert(paths.begin(), paths.end());
}

void rememberLocalPages() {
    for (auto& page : livePages(false)) addPage(*page, remembered());
}

size_t settle() {
    auto candidates = std::exchange(remembered(), {});
    if (candidates.empty()) return 0;
    std::unordered_set<std::string> named;
    std::map<std::string, std::vector<std::string>> byPlace;  // where live rows name each document's file now
    for (bool mirrored : {true, false})
        for (auto& page : livePages(mirrored)) {
            std::set<std::string> paths;
            addPage(*page, paths);
            for (auto& path : paths) {
                named.insert(path);
                byPlace[goingpages::inDocument(path)].push_back(path);
            }
        }
    const std::string docs = VQUserClass::DocumentPath(), folders = VQUserClass::FolderPath();
    std::vector<std::string> going;
    size_t settled = 0;
    for (const auto& path : candidates) {
        if (named.contains(path) || !files::isRegularFile(path)) continue;
        if (!files::isInside(docs, path) && !files::isInside(folders, path)) continue;
        bool moved = false;
        for (const auto& to : byPlace[goingpages::inDocument(path)]) {
            if (files::exists(to) || (!files::isInside(docs, to) && !files::isInside(folders, to))) continue;
            moved = files::createDirectories(fs::path(to).parent_path()) && files::renameNoReplace(path, to);
            if (moved) break;
        }
        if (!moved) going.push_back(path);
        ++settled;
    }
    if (!going.empty() && !goingpages::record(going))
        foundation::Log("iCloud: the files another device's rows replaced could not be listed as going");
    return settled;
}

}  // namespace supersededfiles
