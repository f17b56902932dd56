/*
 * Carries the files of replaced rows from the moment before a row is overwritten to their move or
 * removal. The import callback remember collects the paths the old values name, and settle, run
 * once the new rows are in, compares them with the live rows of both stores. Files then move to
 * the place a live row expects or are listed as going, and directories that folders left are
 * cleared. The iCloud copies have a list of their own on disk, which takeCopiesGoing works off
 * when the container can be reached. Between remember and settle the paths sit in two static sets
 * without a lock, hence the main thread.
 */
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
#include "store/PathList.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/VQiCloudContainerDrive.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

namespace supersededfiles {

namespace {

// Local paths waiting for settle, which takes the whole set at once and leaves it empty for the
// next import.
std::set<std::string>& remembered() {
    static std::set<std::string> paths;
    return paths;
}

// The local directories that folders left by another device's change (a
// deletion, a rename, a move) since the last settle.
std::set<std::string>& leftFolders() {
    static std::set<std::string> paths;
    return paths;
}

// Holds local paths, not iCloud ones: takeCopiesGoing works out the copy's place through
// mirrorPath only when it needs it.
const PathList& copiesGoing() {
    static const PathList list(".icloud-copies-going");
    return list;
}

// A page already deleted adds nothing. The set keeps one entry when two of the four columns name
// the same file.
void addPage(const VqFile& page, std::set<std::string>& out) {
    if (page.isDelete() == "1") return;
    for (const auto& path :
         {page.fileImagePath(), page.fileOriginImagePath(), page.filePlaceholderImagePath(), page.fileCropImagePath()})
        if (!path.empty()) out.insert(path);
}

// Only the pages' isDelete counts here; the document's own is not looked at.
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

// The files live rows of either store name, and where they name each
// document's file ("<document key>/<file name>": goingpages::inDocument).
struct LiveNames {
    std::unordered_set<std::string> named;
    // One place may have several full paths, for instance when the two stores put the same
    // document in different folders.
    std::map<std::string, std::vector<std::string>> byPlace;
};
LiveNames liveNames() {
    LiveNames live;
    for (bool mirrored : {true, false})
        for (auto& page : livePages(mirrored)) {
            std::set<std::string> paths;
            addPage(*page, paths);
            for (auto& path : paths) {
                live.named.insert(path);
                // A page file at Folders/A/doc1/p.jpg is filed under "doc1/p.jpg", so a file left
                // in Folders/B/doc1 finds it by the same key.
                live.byPlace[goingpages::inDocument(path)].push_back(path);
            }
        }
    return live;
}

// Takes from `dir` what is recorded as going and named by no live row, then
// the directories left empty, never one a live folder or document has; true
// when `dir` itself went.
bool clearGoing(const std::string& dir, const std::unordered_set<std::string>& named,
                const std::unordered_set<std::string>& livePlaces, const goingpages::Listed& listed) {
    // A directory that cannot be read counts as not empty, which also keeps every directory above
    // it.
    auto entries = files::listDirectoryEntries(dir);
    if (!entries) return false;
    bool empty = true;
    for (const auto& e : *entries) {
        const std::string path = (fs::path(dir) / e.name).string();
        if (e.isDirectory) {
            // A live place is not even entered. Other entries are still worked through after one
            // has to stay, so as much as possible goes.
            if (livePlaces.contains(path) || !clearGoing(path, named, livePlaces, listed)) empty = false;
        } else if (named.contains(path) || !listed.has(path) || !files::removeFile(path)) {
            empty = false;  // the user's, nobody's on record, or a live row's: it stays, and so does the directory
        }
    }
    return empty && files::removeFile(dir);
}

// The local directories folders left, as far as they hold nothing but what
// is going (the files that moved with a rename are at their new place by now).
void clearLeftFolders(const std::unordered_set<std::string>& named) {
    // The set is emptied first, so each directory is tried in one settle only.
    auto dirs = std::exchange(leftFolders(), {});
    if (dirs.empty()) return;
    auto dm = DataManager::shareInstance();
    std::unordered_set<std::string> livePlaces;  // a folder brought back, or one made since at that place
    auto live = coredata::Predicate::withFormat("isDelete != '1'");
    // Both the folders' and the documents' live places are needed before anything is removed; if
    // either query fails, the directories stay as they are.
    if (auto rows = dm->dataArrayFromTableName("VqFolder", live))
        for (auto& folder : coredata::objectsAs<VqFolder>(*rows)) livePlaces.insert(folder->folderPath());
    else
        return;
    if (auto rows = dm->dataArrayFromTableName("VqDoc", live))
        for (auto& doc : coredata::objectsAs<VqDoc>(*rows)) livePlaces.insert(doc->docAbsolutePath());
    else
        return;
    // Read here, after settle has listed its files, so that those just recorded count as going
    // too.
    const goingpages::Listed listed(goingpages::recorded());
    const std::string root = VQUserClass::FolderPath();
    for (const auto& dir : dirs)
        if (files::isInside(root, dir) && !livePlaces.contains(dir) && files::isDirectory(dir) &&
            !clearGoing(dir, named, livePlaces, listed))
            foundation::Log("iCloud: the directory a folder left holds files not going; it stays");
}

// Whether the incoming values change one of the attributes (none: the row goes).
bool changes(const coredata::ManagedObject& row, const std::vector<std::pair<std::string, foundation::Value>>* incoming,
             std::initializer_list<const char*> attributes) {
    // Only attributes present among the incoming values are compared, as text. An import that
    // brings just a new modifyDate gives false; one that brings name "B" for a row named "A" gives
    // true.
    if (!incoming) return true;
    for (const auto& [key, value] : *incoming)
        for (const char* a : attributes)
            if (key == a && value.asString() != row.valueForKey(a).asString()) return true;
    return false;
}

}  // namespace

void listen() {
    static bool listening = false;
    // The exchange returns the old value: false on the first call, which registers remember, and
    // true on later ones, which return here.
    if (std::exchange(listening, true)) return;
    cloud::MirroredStoreJournal::setBeforeImportedWrite(remember);
}

void remember(const std::shared_ptr<coredata::ManagedObject>& row,
              const std::vector<std::pair<std::string, foundation::Value>>* incoming) {
    std::set<std::string> paths;
    if (auto page = std::dynamic_pointer_cast<VqFile>(row)) {
        // These are the columns that make up a page's paths, with fileFk for its document and
        // isDelete. A change to anything else leaves the files where they are.
        if (changes(*page, incoming, {"name", "fileOriginImageName", "filePlaceholderName", "fileCropImageName", "fileFk", "isDelete"}))
            addPage(*page, paths);
    } else if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) {
        if (changes(*doc, incoming, {"docFk", "isDelete"})) addDoc(*doc, paths);
    } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(row)) {
        std::set<const VqFolder*> seen;
        if (changes(*folder, incoming, {"name", "folderFk", "isDelete"})) {
            addFolder(*folder, paths, seen);
            // The row still holds its old values, so this is the directory being left. It is noted
            // even when the folder has no files, which is why settle looks at both sets.
            if (auto dir = folder->folderPath(); !dir.empty() && folder->isDelete() != "1") leftFolders().insert(std::move(dir));
        }
    }
    if (paths.empty()) return;
    if (!goingpages::record({paths.begin(), paths.end()}))
        foundation::Log("iCloud: the files another device's rows replace could not be listed as going");
    // Remembered even when the listing above failed, so settle can try to list the files again.
    remembered().insert(paths.begin(), paths.end());
}

// Unlike remember, this writes nothing to the going list; the paths are only held for settle to
// judge.
void rememberLocalPages() {
    for (auto& page : livePages(false)) addPage(*page, remembered());
}

size_t settle() {
    auto candidates = std::exchange(remembered(), {});
    if (candidates.empty() && leftFolders().empty()) return 0;
    const auto live = liveNames();
    const std::string docs = VQUserClass::DocumentPath(), folders = VQUserClass::FolderPath();
    std::vector<std::string> going, copies;
    size_t settled = 0;
    for (const auto& path : candidates) {
        // Also covers an import that changed a row but left this file named by it, or by a row in
        // the other store.
        if (live.named.contains(path)) continue;
        if (!files::isInside(docs, path) && !files::isInside(folders, path)) continue;
        copies.push_back(path);  // its iCloud copy, wherever the local file is
        // Without a local file there is nothing to move or count, but its iCloud copy has been
        // listed above all the same.
        if (!files::isRegularFile(path)) continue;
        bool moved = false;
        // Say a folder was renamed from A to B: the old path Folders/A/doc1/p.jpg and the live
        // Folders/B/doc1/p.jpg share the key "doc1/p.jpg". If nothing is at the live path yet, the
        // file is moved there. If the new file has already arrived, the old one falls through to
        // the going list.
        if (auto place = live.byPlace.find(goingpages::inDocument(path)); place != live.byPlace.end())
            for (const auto& to : place->second) {
                if (files::exists(to) || (!files::isInside(docs, to) && !files::isInside(folders, to))) continue;
                // renameNoReplace keeps a file that appears at the target after the check above
                // from being overwritten.
                moved = files::createDirectories(fs::path(to).parent_path()) && files::renameNoReplace(path, to);
                if (moved) break;
            }
        if (!moved) going.push_back(path);
        ++settled;
    }
    if (!going.empty() && !goingpages::record(going))
        foundation::Log("iCloud: the files another device's rows replaced could not be listed as going");
    recordCopiesGoing(copies);
    // Must come after the moves and the listing: a directory can only empty once its files have
    // moved away or are on the going list.
    clearLeftFolders(live.named);
    return settled;
}

// Takes the row as it stands, with no incoming values to compare. The result is sorted and free of
// duplicates, and empty for a row of another kind.
std::vector<std::string> filesOf(const std::shared_ptr<coredata::ManagedObject>& row) {
    std::set<std::string> paths;
    if (auto page = std::dynamic_pointer_cast<VqFile>(row)) addPage(*page, paths);
    else if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) addDoc(*doc, paths);
    else if (auto folder = std::dynamic_pointer_cast<VqFolder>(row)) {
        std::set<const VqFolder*> seen;
        addFolder(*folder, paths, seen);
    }
    return {paths.begin(), paths.end()};
}

void recordCopiesGoing(const std::vector<std::string>& localPaths) {
    if (!localPaths.empty() && !copiesGoing().record(localPaths))
        foundation::Log("iCloud: the iCloud copies of files that went could not be listed as going");
}

size_t takeCopiesGoing() {
    if (VQUserDefaults::GetDataforKey("iCloudIsOn").asString() != "1") return 0;
    auto* drive = dynamic_cast<VQiCloudContainerDrive*>(&VQiCloudDrive::shared());
    // Only the container drive can map a local path to its copy. With any other drive the list
    // stays untouched for a later call.
    if (!drive) return 0;
    std::uintmax_t length = 0;
    const auto listed = copiesGoing().recorded(&length);
    if (listed.empty()) return 0;
    const auto live = liveNames();
    const std::string docs = VQUserClass::DocumentPath(), folders = VQUserClass::FolderPath();
    std::vector<std::string> later;  // out of reach now
    size_t removed = 0;
    for (const auto& path : listed) {
        if (live.named.contains(path)) continue;  // a live row names it again: its copy is the row's
        const bool inFolders = files::isInside(folders, path);
        if (!inFolders && !files::isInside(docs, path)) continue;
        // No value means the place cannot be worked out now, so the path is put off rather than
        // dropped.
        auto copy = drive->mirrorPath(path, inFolders);
        if (!copy) {
            later.push_back(path);
            continue;
        }
        // A copy that is already gone, or a directory at that place, needs no second try, so the
        // path leaves the list.
        if (!files::exists(*copy) || files::isDirectory(*copy)) continue;
        if (!files::removeFile(*copy)) {
            later.push_back(path);
            continue;
        }
        ++removed;
        VQiCloudDrive::removeEmptyDirectoriesAbove(*copy);
    }
    // The paths put off are listed again only after the entries read above are forgotten, so that
    // they outlast this pass.
    copiesGoing().forget(length);
    if (!later.empty()) recordCopiesGoing(later);
    if (removed) foundation::Log("iCloud: " + std::to_string(removed) + " copies no row names left the iCloud folder");
    return removed;
}

}  // namespace supersededfiles
