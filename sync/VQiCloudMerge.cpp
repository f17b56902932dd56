// The row merge between the local and the mirrored store, its duplicate
// rules, the pass after an import, the page downloads and the switch.
//
// What the merge guarantees, on every device that shares the iCloud folder,
// whatever the order in which they turn on, launch and import (each rule is
// kept where it is named):
// 1. Last writer by date, per row. A row takes every field of the newer row
//    of its key (modifyDate, to the microsecond; equal dates keep the
//    mirrored row). An earlier change to another field of the same row is
//    overwritten. (mirrorRowOf; between devices that are on, the journals.)
// 2. A deletion against a change, by dates alone. A change made after a
//    deletion (to the row, or to a page of a document, or to something
//    inside a folder) brings the item back whole, with its parent chain; a
//    deletion made after every change stands and takes its pages with it.
//    Bringing a folder back brings back only what was changed after its
//    deletion. (mergeconflicts::Revival at the switch-on, where both rows are
//    at hand; mergeconflicts::liveParents after every merge.)
// 3. Live rows have live parents: never a live page under a deleted
//    document, nor a live document or folder under a deleted folder
//    (mergeconflicts::liveParents, by rule 2's dates).
// 4. Superseded files leave with the change: the local files of a row that
//    another device's newer row replaced or moved are moved to where the
//    rows now name them, or recorded as going (SupersededFiles), so the
//    launch sweep keeps "Recovered Pages" for files no row ever named.
//    The iCloud folder may hold files of rows this device has not heard of
//    yet: a deletion takes from it only the files of the pages it knows, and
//    the launch sweep only the copy of a local file it removes itself; the
//    files of a live page changed after its document's deletion stay until
//    the merge has settled the two (rule 2).
// 5. Same-named folders merge: of two live folders of one name and parent
//    the less recently modified becomes a "D_" tombstone and its children
//    move to the other (uniqueFolderNames, uniqueSubFolder).
// 6. A switch-on completes or says why: a local row merged away by rule 5
//    has reached the store (step 13); a switch that cannot complete stays as
//    it was and its screen tells the user (switchFailureAlert).
// The stored forms (rows, tombstones, "D_" keys, iCloudData.txt, page file
// names and places) are those of earlier versions, which merge with these.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <chrono>
#include <cstdio>

#include <sqlite3.h>

#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopPoint.h"
#include "platform/coreimage/PictureHeader.h"
#include "store/DataManager.h"
#include "store/NewPageFiles.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "store/VQiCloudDrive.h"
#include "sync/MergeConflicts.h"
#include "sync/SupersededFiles.h"
#include "sync/VQiCloudContainerDrive.h"
#include "sync/VQBackupText.h"
#include "sync/VQiCloudSync.h"

using coredata::ManagedObject;
using coredata::Predicate;
using foundation::Value;
namespace files = foundation::files;

namespace {

constexpr const char* kStarredKey = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";

const std::vector<std::string> kFolderAttributes = {"createDate", "folderFk", "folderPk", "isSave", "modifyDate",
                                                    "name", "folderOther1", "folderOther2", "folderOther3",
                                                    "folderOther4", "folderOther5", "isDelete", "userID"};
const std::vector<std::string> kDocAttributes = {"createDate", "docFk", "docPk", "isSave", "isStar", "modifyDate",
                                                 "name", "docOther1", "docOther2", "docOther3", "docOther4",
                                                 "docOther5", "isDelete", "userID"};
const std::vector<std::string> kFileAttributes = {
    "createDate", "fileFk", "fileOrder", "fileOriginImageName", "filePk", "filePlaceholderName", "fileSize",
    "isCover", "isSave", "modifyDate", "name", "fileType", "fileOther1", "fileOther2", "fileOther3",
    "fileOther4", "fileOther5", "fileCropImageName", "isDelete", "userID"};

bool iCloudOn() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

std::shared_ptr<VQiCloudContainerDrive> containerDrive() {
    // The installed drive when it is the container one, else a private one.
    static auto fallback = std::make_shared<VQiCloudContainerDrive>();
    auto* installed = dynamic_cast<VQiCloudContainerDrive*>(&VQiCloudDrive::shared());
    if (installed) return std::shared_ptr<VQiCloudContainerDrive>(std::shared_ptr<void>(), installed);
    return fallback;
}

foundation::Date epoch() { return foundation::Date::fromSeconds(0); }

std::shared_ptr<const Predicate> where(const std::string& format, std::vector<Value> args = {}) {
    return Predicate::withFormat(format, std::move(args));
}

template <class T>
std::vector<std::shared_ptr<T>> as(const std::optional<coredata::ObjectList>& rows) {
    return rows ? coredata::objectsAs<T>(*rows) : std::vector<std::shared_ptr<T>>{};
}

void copyAttributes(const std::shared_ptr<ManagedObject>& from, const std::shared_ptr<ManagedObject>& to,
                    const std::vector<std::string>& keys) {
    for (const auto& k : keys) to->setValue(from->valueForKey(k), k);
}

// Saves of one merge: every one must succeed before the local store may be emptied.
struct Saves {
    bool allOk = true;
    bool mirror() {  // the mirrored store's own save
        bool ok = DataManager::shareInstance()->iCloudSave();
        foundation::stopPoint("icloud-merge-saved");
        allOk = allOk && ok;
        return ok;
    }
    bool generic() {  // the generic save (stamps "iCloudLastTime" while iCloud is on)
        auto dm = DataManager::shareInstance();
        bool ok = iCloudOn() ? dm->save() : dm->iCloudSave();
        allOk = allOk && ok;
        return ok;
    }
};

template <class T>
std::shared_ptr<T> mirroredRow(const std::shared_ptr<DataManager>& dm, const char* table, const char* keyName,
                               const std::string& key) {
    return std::dynamic_pointer_cast<T>(dm->iCloudObjectFromTableName(table, where(std::string(keyName) + " = %@", {key})));
}

// The mirrored row of a local one (`cloud`, found by its key): made when
// missing and given the local values when new or older than the local row,
// or as `choice` says where a conflict decides; a row that comes back from
// a deletion is dated as the change that brought it back. Nothing when it
// cannot be made (the merge's saves are then marked as failed).
template <class T>
std::shared_ptr<T> mirrorRowOf(const std::shared_ptr<DataManager>& dm, const std::shared_ptr<T>& local,
                               std::shared_ptr<T> cloud, const char* table, const std::vector<std::string>& attributes,
                               Saves& saves, mergeconflicts::Choice choice = {}) {
    using mergeconflicts::Take;
    const Take take = choice.take;
    if (!cloud) {
        cloud = std::dynamic_pointer_cast<T>(dm->insertiCloudObjectByTableName(table));
        if (!cloud) {
            saves.allOk = false;
            return nullptr;
        }
        copyAttributes(local, cloud, attributes);
    } else if (take == Take::Local) {
        copyAttributes(local, cloud, attributes);
        cloud->setModifyDate(foundation::Date::fromSeconds(choice.backAt));
    } else if (take == Take::ByDate && mergeconflicts::newer(local, cloud)) {
        copyAttributes(local, cloud, attributes);
    }
    return cloud;
}

Saves* currentSaves = nullptr;  // the merge in progress, for the duplicate rules

bool saveMirror() { return currentSaves ? currentSaves->mirror() : DataManager::shareInstance()->iCloudSave(); }
bool saveGeneric() {
    if (currentSaves) return currentSaves->generic();
    auto dm = DataManager::shareInstance();
    return iCloudOn() ? dm->save() : dm->iCloudSave();
}

void changeNotice() { VQiCloudSync::postChangeNotice(); }

void reparentChildren(const std::shared_ptr<VqFolder>& from, const std::shared_ptr<VqFolder>& to) {
    for (auto& sub : from->sub_folder()) {
        if (sub == to) continue;
        sub->setFolderFk(to->folderPk());
        sub->setFather_folder(to);
    }
    for (auto& doc : from->folder_doc()) {
        doc->setDocFk(to->folderPk());
        doc->setDoc_folder(to);
    }
}

void tombstoneByMerge(const std::shared_ptr<VqFolder>& folder) {
    folder->setIsDelete("1");
    folder->setModifyDate(epoch());
    folder->setFolderOther2("1");
}

// The document parent rule; true when it changed the document. An empty
// key is the top level: a document moved out of its folder leaves it, the
// relation follows the key.
// A key the name rules merged into another folder this merge names that
// folder (`mergedAway`: old key to the survivor's).
bool repairDocParent(const std::shared_ptr<VqDoc>& doc, const std::map<std::string, std::string>& mergedAway) {
    auto folder = doc->doc_folder();
    if (doc->docFk().empty()) {
        if (!folder) return false;
        doc->setDoc_folder(nullptr);
        return true;
    }
    if (folder && folder->folderPk() == doc->docFk()) return false;
    const std::string was = doc->docFk();
    for (size_t hops = 0; hops < mergedAway.size(); ++hops) {
        auto at = mergedAway.find(doc->docFk());
        if (at == mergedAway.end()) break;
        doc->setDocFk(at->second);
    }
    if (doc->docFk() != was && folder && folder->folderPk() == doc->docFk()) return true;
    auto live = std::dynamic_pointer_cast<VqFolder>(DataManager::shareInstance()->iCloudObjectFromTableName(
        "VqFolder", where("folderPk = %@ && isDelete !='1'", {doc->docFk()})));
    if (live) {
        doc->setDoc_folder(live);
        return true;
    }
    // A folder a user deleted: the document stays in it, and the parent rule
    // decides by their dates which of the two goes (mergeconflicts::liveParents).
    auto deletedFolder = std::dynamic_pointer_cast<VqFolder>(DataManager::shareInstance()->iCloudObjectFromTableName(
        "VqFolder", where("folderPk = %@ && isDelete = '1' && folderOther2 != '1'", {doc->docFk()})));
    if (deletedFolder) {
        if (folder == deletedFolder) return false;
        doc->setDoc_folder(deletedFolder);
        return true;
    }
    std::string key = folder ? folder->folderPk() : std::string();
    if (key == doc->docFk()) return false;
    doc->setDocFk(key);
    return true;
}

}  // namespace

// ---- the duplicate rules ----

void VQiCloudSync::uniqueFolder() {
    uniqueFolderKeys();
    uniqueFolderNames();
    uniqueFolderTree();
    changeNotice();
}

namespace {
const coredata::SortDescriptor kNewest{"modifyDate", false};

std::vector<std::shared_ptr<VqFolder>> topLevelFolders() {
    return as<VqFolder>(DataManager::shareInstance()->iCloudDataArrayFromTableName(
        "VqFolder", where("folderFk ='' && isDelete !='1' && folderPk != %@", {kStarredKey}), {kNewest}));
}
}  // namespace

void VQiCloudSync::uniqueFolderKeys() {
    auto dm = DataManager::shareInstance();
    // 1. The same key more than once.
    // Grouped by key from one fetch (newest first, as each group is).
    std::map<std::string, std::vector<std::shared_ptr<VqFolder>>> byKey;
    for (auto& folder : as<VqFolder>(dm->iCloudDataArrayFromTableName("VqFolder", where("folderPk != %@", {kStarredKey}), {kNewest})))
        byKey[folder->folderPk()].push_back(folder);
    for (auto& [key, rows] : byKey) {
        if (rows.size() < 2) continue;
        bool userDeletion = std::any_of(rows.begin(), rows.end(), [](const auto& r) {
            return r->isDelete() == "1" && r->folderOther2() != "1";
        });
        auto survivor = rows.front();
        for (size_t i = userDeletion ? 0 : 1; i < rows.size(); ++i) {
            tombstoneByMerge(rows[i]);
            if (rows[i] != survivor) reparentChildren(rows[i], survivor);
            saveGeneric();
        }
    }
}

void VQiCloudSync::uniqueFolderNames() {
    // 2. Live top-level folders of the same name.
    // Grouped by name from one fetch (newest first, as each group is): a
    // fetch for each folder would read every top-level folder again.
    std::map<std::string, std::vector<std::shared_ptr<VqFolder>>> topLevelByName;
    for (auto& folder : topLevelFolders()) topLevelByName[folder->name()].push_back(folder);
    for (auto& [name, same] : topLevelByName) {
        if (same.size() < 2) continue;
        auto survivor = same.front();
        for (size_t i = 1; i < same.size(); ++i) {
            if (same[i]->folderPk() == survivor->folderPk()) continue;
            reparentChildren(same[i], survivor);
            mergedAway_[same[i]->folderPk()] = survivor->folderPk();
            same[i]->setFolderPk("D_" + survivor->folderPk());
            tombstoneByMerge(same[i]);
            saveMirror();
        }
    }
}

void VQiCloudSync::uniqueFolderTree() {
    // 3. Same names further down: only folders with subfolders have any
    // (one query says which, rather than a fetch for every folder).
    auto ctx = DataManager::shareInstance()->context();
    auto parents = ctx ? ctx->referencedKeys("VqFolder", "father_folder") : std::nullopt;
    for (auto& folder : topLevelFolders())
        if (!parents || parents->contains(folder->primaryKey())) uniqueSubFolder(folder);
}

void VQiCloudSync::uniqueSubFolder(const std::shared_ptr<VqFolder>& folder) {
    if (!folder) return;
    auto dm = DataManager::shareInstance();
    // The rows under each parent key, grouped by name from one fetch (newest
    // first): a fetch for each subfolder would read all its siblings again.
    using Group = std::vector<std::shared_ptr<VqFolder>>;
    std::map<std::string, std::map<std::string, Group>> byKey;
    std::set<std::pair<std::string, std::string>> done;
    auto siblings = [&](const std::string& key, const std::string& name) {
        auto [at, isNew] = byKey.try_emplace(key);
        if (isNew)
            for (auto& r : as<VqFolder>(dm->iCloudDataArrayFromTableName("VqFolder", where("folderFk = %@", {key}),
                                                                         {{"modifyDate", false}})))
                at->second[r->name()].push_back(r);
        Group same;
        for (auto& r : at->second[name])
            if (r->folderFk() == key) same.push_back(r);  // not merged away meanwhile
        return same;
    };
    for (auto& sub : folder->sub_folder()) {
        if (sub->folderPk().rfind("D_", 0) == 0 && sub->isDelete() == "1") continue;  // merged away meanwhile
        if (!done.insert({sub->folderFk(), sub->name()}).second) continue;  // its group is merged already
        auto same = siblings(sub->folderFk(), sub->name());
        if (same.size() < 2) continue;
        // A tombstone never survives while a live row of the name exists:
        // the documents moved into it would vanish.
        auto survivor = same.front();
        for (auto& r : same)
            if (r->isDelete() != "1") {
                survivor = r;
                break;
            }
        for (auto& r : same) {
            if (r == survivor || r->folderPk() == survivor->folderPk()) continue;
            reparentChildren(r, survivor);
            mergedAway_[r->folderPk()] = survivor->folderPk();
            r->setFolderPk("D_" + survivor->folderPk());
            r->setIsDelete("1");
            r->setFolderFk("");
            r->setFather_folder(nullptr);
            r->setModifyDate(epoch());
            saveMirror();
        }
    }
    for (auto& sub : folder->sub_folder()) uniqueSubFolder(sub);
}

void VQiCloudSync::uniqueDocName() {
    auto dm = DataManager::shareInstance();
    // 1. Pages without a key but with a document.
    for (auto& page : as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("fileFk = ''")))) {
        if (!page->file_doc()) continue;
        page->setFile_doc(nullptr);
        saveGeneric();
    }
    // 2. Every page's relation follows its key; tombstones let go.
    for (auto& page : as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile"))) {
        auto doc = page->file_doc();
        if (!doc || doc->docPk() != page->fileFk()) {
            auto target = page->fileFk().empty()
                              ? nullptr
                              : std::dynamic_pointer_cast<VqDoc>(
                                    dm->iCloudObjectFromTableName("VqDoc", where("docPk = %@", {page->fileFk()})));
            if (target != doc) {
                page->setFile_doc(target);
                saveGeneric();
            }
        }
        if (page->isDelete() == "1" && (!page->fileFk().empty() || page->file_doc())) {
            page->setFileFk("");
            page->setFile_doc(nullptr);
            saveGeneric();
        }
    }
    // 3. Deleted documents leave their folder.
    for (auto& doc : as<VqDoc>(dm->iCloudDataArrayFromTableName("VqDoc", where("docFk != '' && isDelete = '1'")))) {
        if (!doc->doc_folder()) continue;
        doc->setDoc_folder(nullptr);
        saveGeneric();
    }
    // 4. The oldest document of a name in a folder keeps it; the others are numbered.
    // Documents of one folder and name, oldest first; the numbered names are
    // free in the folder, so no new group forms on the way. Equal creation
    // dates (a copy keeps its source's) go by key: the same on every device.
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<VqDoc>>> byFolderAndName;
    // A deleted document holds no name: it shows nowhere.
    for (auto& doc : as<VqDoc>(dm->iCloudDataArrayFromTableName(
             "VqDoc", where("isDelete != '1'"), {{"docFk", true}, {"createDate", true}, {"docPk", true}})))
        byFolderAndName[{doc->docFk(), doc->name()}].push_back(doc);
    for (auto& [key, docs] : byFolderAndName) {
        const auto keeper = docs.front()->docPk();
        for (size_t i = 1; i < docs.size(); ++i) {
            if (docs[i]->docPk() == keeper) continue;  // rows of one key: the newest stays (the merge's step 10)
            docs[i]->setName(VQUserClass::iCloudreturnNameWithFk(docs[i]->docFk(), docs[i]->name()));
            saveMirror();
        }
    }
}

// ---- the merge ----

// One merge pass: its steps and what they hand on to each other. A step
// returns false while it has more to do (a long list worked through a piece
// at a time); run in turns, each call is one turn of the main loop.
struct VQiCloudSync::MergeRun {
    std::shared_ptr<VQiCloudContainerDrive> drive;
    Saves saves;
    std::set<std::string> localFolderKeys, localDocKeys, localFileKeys;
    mergeconflicts::Revival revival;  // deletions met by changes
    bool localFetchesOk = true;
    std::vector<std::shared_ptr<VqFile>> uploads;  // pages whose files the mirror may lack
    size_t uploaded = 0;
    std::shared_ptr<CopyTally> tally;  // of the pass this merge is part of
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
};

namespace {
// Pages (or folders) looked at in one turn of a step that goes through a long list.
constexpr size_t kItemsPerTurn = 2000;

// The piece of a long list that one turn works through, from `from` on.
template <class T>
std::vector<T> pieceFrom(const std::vector<T>& list, size_t from) {
    const size_t end = std::min(list.size(), from + kItemsPerTurn);
    return {list.begin() + std::ptrdiff_t(std::min(from, end)), list.begin() + std::ptrdiff_t(end)};
}

// Keys held by more than one row of the table in the mirrored store (a
// rare case: the rows of those keys are fetched, not the whole table). The
// empty key counts as a key.
std::vector<std::string> keysOfDuplicates(const std::string& table, const std::string& key) {
    std::vector<std::string> keys;
    auto store = DataManager::shareInstance()->privatePersistentStore();
    const auto column = coredata::PersistentStore::quoted(key);
    auto* st = store ? store->statement("SELECT IFNULL(" + column + ", '') AS k FROM " +
                                            coredata::PersistentStore::quoted(table) + " GROUP BY k HAVING COUNT(*) > 1",
                                        nullptr)
                     : nullptr;
    if (!st) return keys;
    while (sqlite3_step(st) == SQLITE_ROW)
        if (const auto* text = sqlite3_column_text(st, 0)) keys.emplace_back(reinterpret_cast<const char*>(text));
    sqlite3_reset(st);
    return keys;
}
// The rows of each key held more than once, newest first, as
// VQUserClass::dicWithArray groups them.
std::map<std::string, std::vector<std::shared_ptr<ManagedObject>>> rowsOfDuplicateKeys(const std::string& table,
                                                                                      const std::string& key) {
    auto dm = DataManager::shareInstance();
    // Changes not saved yet are not in the store's count: then every row is looked at.
    if (auto ctx = dm->context(); ctx && ctx->hasChanges()) {
        auto rows = dm->iCloudDataArrayFromTableName(table);
        return rows ? VQUserClass::dicWithArray(*rows, key) : decltype(VQUserClass::dicWithArray({}, key)){};
    }
    std::map<std::string, std::vector<std::shared_ptr<ManagedObject>>> groups;
    for (const auto& k : keysOfDuplicates(table, key))
        if (auto rows = dm->iCloudDataArrayFromTableName(table, where(key + " = %@", {k})))
            for (auto& [same, group] : VQUserClass::dicWithArray(*rows, key)) groups[same] = std::move(group);
    return groups;
}
}  // namespace

void VQiCloudSync::runStep(MergeRun& run, size_t step) {
    currentSaves = &run.saves;
    struct Reset {
        ~Reset() { currentSaves = nullptr; }
    } reset;
    auto t0 = std::chrono::steady_clock::now();
    if (run.steps[step]()) ++run.next;
    if (getenv("TRACE_TURNS")) {
        char line[64];
        std::snprintf(line, sizeof line, "  step %zu %.0f ms", step,
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        foundation::Log(line);
    }
}

std::shared_ptr<VQiCloudSync::MergeRun> VQiCloudSync::mergeRun() {
    auto run = std::make_shared<MergeRun>();
    run->drive = containerDrive();
    run->tally = pass_;
    auto dm = DataManager::shareInstance();
    MergeRun& r = *run;
    auto& steps = r.steps;
    // 1. Folders, top level first.
    steps.push_back([&r, dm] {
        auto localFolders = dm->localDataArrayFromTableName("VqFolder", nullptr, {{"folderFk", true}, {"createDate", true}});
        r.localFetchesOk = r.localFetchesOk && localFolders.has_value();
        r.revival.findFolders();
        for (auto& local : as<VqFolder>(localFolders)) {
            auto key = local->folderPk();
            r.localFolderKeys.insert(key);
            auto cloud = mirrorRowOf(dm, local, mirroredRow<VqFolder>(dm, "VqFolder", "folderPk", key), "VqFolder",
                                     kFolderAttributes, r.saves, r.revival.folder(local));
            if (!cloud) continue;
            if (cloud->valueForKey("folderFk").isNil()) cloud->setFolderFk("");
            if (!cloud->folderFk().empty())
                cloud->setFather_folder(std::dynamic_pointer_cast<VqFolder>(
                    dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {cloud->folderFk()}))));
            r.saves.mirror();
        }
        return true;
    });
    // 2. (uniqueFolder, a part per turn)
    steps.push_back([this] {
        uniqueFolderKeys();
        return true;
    });
    steps.push_back([this] {
        uniqueFolderNames();
        return true;
    });
    steps.push_back([this] {
        uniqueFolderTree();
        changeNotice();
        return true;
    });
    // 3. Parent links of live folders.
    steps.push_back([&r, dm] {
        for (auto& folder : as<VqFolder>(dm->iCloudDataArrayFromTableName(
                 "VqFolder", where("folderPk != %@ && folderFk != '' && isDelete != '1'", {kStarredKey})))) {
            auto father = folder->father_folder();
            if (father && father->folderPk() == folder->folderFk()) continue;
            auto live = std::dynamic_pointer_cast<VqFolder>(dm->iCloudObjectFromTableName(
                "VqFolder", where("folderPk = %@ && isDelete !='1'", {folder->folderFk()})));
            if (!live || live == folder) continue;
            folder->setFather_folder(live);
            folder->setFolderFk(live->folderPk());
            r.saves.mirror();
        }
        return true;
    });
    // 4. and 5. Documents.
    steps.push_back([this, &r, dm] {
        auto localDocs = dm->localDataArrayFromTableName("VqDoc");
        r.localFetchesOk = r.localFetchesOk && localDocs.has_value();
        for (auto& local : as<VqDoc>(localDocs)) {
            if (auto dir = r.drive->docDirectory(local); dir && !files::isDirectory(*dir)) r.drive->addDocToiCloud(local, nullptr);
        }
        for (auto& local : as<VqDoc>(localDocs)) {
            auto key = local->docPk();
            r.localDocKeys.insert(key);
            auto cloud = mirroredRow<VqDoc>(dm, "VqDoc", "docPk", key);
            cloud = mirrorRowOf(dm, local, cloud, "VqDoc", kDocAttributes, r.saves, r.revival.doc(local, cloud));
            if (!cloud) continue;
            repairDocParent(cloud, mergedAway_);
            r.saves.mirror();
            r.drive->addDocToiCloud(local, nullptr);
        }
        return true;
    });
    // 6.
    steps.push_back([this] {
        uniqueDocName();
        return true;
    });
    steps.push_back([this, &r, dm] {
        for (auto& doc : as<VqDoc>(dm->iCloudDataArrayFromTableName("VqDoc", where("isDelete != '1'"))))
            if (repairDocParent(doc, mergedAway_)) r.saves.mirror();
        return true;
    });
    // 7. Pages.
    steps.push_back([&r, dm] {
        auto localFiles = dm->localDataArrayFromTableName("VqFile");
        r.localFetchesOk = r.localFetchesOk && localFiles.has_value();
        for (auto& local : as<VqFile>(localFiles)) {
            auto key = local->filePk();
            r.localFileKeys.insert(key);
            auto cloud = mirroredRow<VqFile>(dm, "VqFile", "filePk", key);
            cloud = mirrorRowOf(dm, local, cloud, "VqFile", kFileAttributes, r.saves, r.revival.page(local, cloud));
            if (!cloud) continue;
            if (!cloud->fileFk().empty() && cloud->isDelete() != "1")
                cloud->setFile_doc(std::dynamic_pointer_cast<VqDoc>(dm->iCloudObjectFromTableName(
                    "VqDoc", where("docPk = %@ && isDelete != '1'", {cloud->fileFk()}))));
            r.saves.mirror();
        }
        return true;
    });
    // Live rows have live parents (the parent rule by dates).
    steps.push_back([&r] {
        mergeconflicts::liveParents([&r] { return r.saves.mirror(); });
        return true;
    });
    // 8. This device's settings row overwrites the mirrored one.
    steps.push_back([&r, dm] {
        auto cloudSetting = dm->iCloudObjectFromTableName("Setting");
        if (!cloudSetting) cloudSetting = dm->insertiCloudObjectByTableName("Setting");
        auto localSetting = dm->localObjectFromTableName("Setting", where("userID = %@", {VQUserClass::deviceIdentifier()}));
        if (cloudSetting && localSetting) {
            for (const auto& attribute : localSetting->entity().attributes())
                cloudSetting->setValue(localSetting->valueForKey(attribute.name), attribute.name);
        }
        r.saves.mirror();
        return true;
    });
    // 9. Page links, then the uploads iCloud Drive lacks.
    steps.push_back([&r, dm] {
        for (auto& page : as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("isDelete!='1'")))) {
            if (page->fileFk().empty() || page->file_doc()) continue;
            page->setFile_doc(std::dynamic_pointer_cast<VqDoc>(
                dm->iCloudObjectFromTableName("VqDoc", where("docPk = %@", {page->fileFk()}))));
            r.saves.mirror();
        }
        r.uploads = as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("isDelete!='1'")));
        r.uploaded = 0;
        return true;
    });
    // Each document's directories once for each piece of the list, and the
    // files looked at on the global queue.
    steps.push_back([&r] {
        const auto piece = pieceFrom(r.uploads, r.uploaded);
        r.drive->uploadPageFiles(r.drive->pageFilePairs(piece), r.tally);
        r.uploaded += piece.size();
        if (r.uploaded < r.uploads.size()) return false;
        r.uploads.clear();
        return true;
    });
    // 10. Rows of the same key: the newest stays. Rows without a key are no
    // duplicates of each other: the pages of a capture in progress get their
    // keys only when the capture hands them to the document.
    steps.push_back([&r, dm] {
        for (const char* table : {"VqFile", "VqDoc"}) {
            const std::string key = std::string(table) == "VqFile" ? "filePk" : "docPk";
            for (auto& [k, group] : rowsOfDuplicateKeys(table, key)) {
                if (k.empty()) continue;
                for (size_t i = 1; i < group.size(); ++i) {
                    dm->iCloudDeleteManageObject(group[i]);
                    r.saves.mirror();
                }
            }
        }
        return true;
    });
    // 11. Children of a deleted folder row move to the live row of its key.
    steps.push_back([&r, dm] {
        for (auto& [key, group] : rowsOfDuplicateKeys("VqFolder", "folderPk")) {
            for (auto& row : group) {
                auto folder = std::dynamic_pointer_cast<VqFolder>(row);
                if (!folder || folder->isDelete() != "1") continue;
                if (folder->sub_folder().empty() && folder->folder_doc().empty()) continue;
                auto live = std::dynamic_pointer_cast<VqFolder>(
                    dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@ && isDelete != '1'", {key})));
                if (!live) continue;
                reparentChildren(folder, live);
                r.saves.mirror();
            }
            r.saves.mirror();
        }
        return true;
    });
    // 12.
    steps.push_back([] {
        changeNotice();
        return true;
    });
    // 13. The local store is emptied only when everything it holds is safely
    // in the mirrored store (by the switch-over only once the switch is saved).
    steps.push_back([this, &r, dm] {
        if (!r.saves.allOk || !r.localFetchesOk) {
            foundation::Log("CopyLoaclToiCloud: a save failed; the local store keeps its rows");
            return true;
        }
        auto present = [&](const char* table, const char* key, const std::set<std::string>& keys) {
            for (const auto& k : keys)
                if (!dm->iCloudObjectFromTableName(table, where(std::string(key) + " = %@", {k}))) return false;
            return true;
        };
        // A folder merged away by name has reached the store: its children
        // lie in the folder of its name, and its row lives on under a "D_" key.
        bool foldersPresent = true;
        for (const auto& k : r.localFolderKeys) {
            if (dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {k}))) continue;
            if (dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {"D_" + k}))) continue;
            if (mergedAway_.contains(k)) continue;
            auto local = dm->localObjectFromTableName("VqFolder", where("folderPk = %@", {k}));
            auto folder = std::dynamic_pointer_cast<VqFolder>(local);
            if (folder && dm->iCloudObjectFromTableName("VqFolder", where("folderFk = %@ && name = %@ && isDelete != '1'",
                                                                          {folder->folderFk(), folder->name()})))
                continue;
            foundation::Log("CopyLoaclToiCloud: the folder " + k + " is missing from the iCloud store");
            foldersPresent = false;
        }
        if (!foldersPresent || !present("VqDoc", "docPk", r.localDocKeys) || !present("VqFile", "filePk", r.localFileKeys)) {
            foundation::Log("CopyLoaclToiCloud: some local rows are missing from the iCloud store; the local store keeps its rows");
            return true;
        }
        lastMergeWhole_ = true;
        auto pages = dm->iCloudDataArrayFromTableName("VqFile");
        if (!pages || pages->empty()) return true;
        // The local rows' files that the mirrored rows replaced or moved
        // follow those rows once the local store is emptied.
        supersededfiles::rememberLocalPages();
        if (keepLocal_) return true;
        for (const char* table : {"VqFolder", "VqDoc", "VqFile", "Setting"}) dm->localClearWholeTableByName(table);
        lastMergeClearedLocal_ = true;
        supersededfiles::settle();
        return true;
    });
    return run;
}

bool VQiCloudSync::containerReachable() { return containerDrive()->GetiCloudFileByName("").has_value(); }

void VQiCloudSync::CopyLoaclToiCloud() {
    lastMergeClearedLocal_ = lastMergeWhole_ = false;
    mergedAway_.clear();
    if (!containerReachable()) {
        foundation::Log("CopyLoaclToiCloud: the iCloud container cannot be reached; nothing was merged");
        return;
    }
    auto run = mergeRun();
    while (run->next < run->steps.size()) runStep(*run, run->next);
}

// ---- the pass after an import ----

// The steps of SyncData around the merge's own.
bool VQiCloudSync::startSync() {
    pass_.reset();
    if (!iCloudOn()) return false;
    if (!containerDrive()->GetiCloudFileByName("")) {
        foundation::Log("SyncData: the iCloud container cannot be reached");
        return false;
    }
    foundation::Log("SyncData: merging the iCloud store");
    // Imports from here on are the next pass's.
    pass_ = std::make_shared<CopyTally>();
    pass_->mark = cloud::MirroredStoreJournal::importMark();
    foundation::stopPoint("icloud-sync-started");
    if (!VQUserDefaults::HasDataforkey("iCloudLastTime"))
        VQUserDefaults::SaveData(Value(foundation::Clock::now()), "iCloudLastTime");
    lastMergeClearedLocal_ = lastMergeWhole_ = false;
    return true;
}

// The local directories of the folders, top-level folders a piece at a time.
std::vector<std::function<bool()>> VQiCloudSync::localFolderSteps() {
    struct Folders {
        std::vector<std::shared_ptr<VqFolder>> topLevel;
        size_t next = 0;
    };
    auto folders = std::make_shared<Folders>();
    return {[folders] {
                folders->topLevel = as<VqFolder>(DataManager::shareInstance()->dataArrayFromTableName(
                    "VqFolder", where("folderFk == %@ && folderPk != %@", {"", kStarredKey})));
                return true;
            },
            [folders, tally = pass_] {
                const auto piece = pieceFrom(folders->topLevel, folders->next);
                VQiCloudContainerDrive::CreateLocalFolders(piece, tally);
                folders->next += piece.size();
                return folders->next >= folders->topLevel.size();
            }};
}

void VQiCloudSync::finishSync() {
    auto dm = DataManager::shareInstance();
    auto starred = as<VqFolder>(dm->dataArrayFromTableName("VqFolder", where("folderPk == %@", {kStarredKey})));
    for (size_t i = 1; i < starred.size(); ++i) {
        for (auto& sub : starred[i]->sub_folder()) sub->setFather_folder(nullptr);
        for (auto& doc : starred[i]->folder_doc()) doc->setDoc_folder(nullptr);
        dm->deleteManageObject(starred[i]);
        dm->save();
    }
    changeNotice();
}

void VQiCloudSync::SyncData() {
    if (auto then = std::exchange(afterSync_, nullptr)) return syncInTurns(std::move(then));
    if (!startSync()) return;
    for (auto& step : localFolderSteps())
        while (!step()) {
        }
    CopyLoaclToiCloud();
    finishSync();
}

void VQiCloudSync::syncInTurns(std::function<void()> then) {
    if (inTurns_) {
        // A pass is under way: one more follows it, for what came in meanwhile.
        again_ = true;
        return;
    }
    auto self = weak_from_this();
    if (self.expired()) {  // not an installed one: at once
        SyncData();
        return then();
    }
    inTurns_ = true;
    foundation::RunLoop::main().postNextTurn([self = std::move(self), then = std::move(then)]() mutable {
        auto sync = self.lock();
        if (!sync) return;
        if (&shared() != sync.get() || !sync->startSync()) {
            sync->inTurns_ = sync->again_ = false;
            return then();
        }
        auto run = sync->mergeRun();
        auto folders = sync->localFolderSteps();
        run->steps.insert(run->steps.begin(), folders.begin(), folders.end());
        nextTurn(std::move(self), std::move(run), std::move(then));
    });
}

void VQiCloudSync::nextTurn(std::weak_ptr<VQiCloudSync> self, std::shared_ptr<MergeRun> run,
                            std::function<void()> then) {
    foundation::RunLoop::main().postNextTurn([self = std::move(self), run = std::move(run), then = std::move(then)]() mutable {
        auto sync = self.lock();
        if (!sync) return;
        // iCloud switched off, or another sync installed, meanwhile: the pass stops.
        if (&shared() != sync.get() || !iCloudOn()) {
            sync->inTurns_ = sync->again_ = false;
            return;
        }
        if (run->next < run->steps.size()) {
            sync->runStep(*run, run->next);
            nextTurn(std::move(self), std::move(run), std::move(then));
            return;
        }
        sync->finishSync();
        sync->inTurns_ = false;
        then();
        if (std::exchange(sync->again_, false)) {
            sync->afterSync_ = [] { shared().downloadFils(); };
            sync->SyncData();
        }
    });
}

namespace {
using PathPairs = VQiCloudContainerDrive::PathPairs;

// The (local file, mirror file) pairs of the pages and their (local image,
// local thumbnail) pairs, a piece of the list per turn of the main loop, then
// `done` with them all.
void pairInTurns(std::shared_ptr<VQiCloudContainerDrive> drive, std::vector<std::shared_ptr<VqFile>> pages,
                 std::function<void(PathPairs, PathPairs)> done) {
    struct Pairing {
        std::shared_ptr<VQiCloudContainerDrive> drive;
        std::vector<std::shared_ptr<VqFile>> pages;
        size_t next = 0;
        PathPairs pairs, thumbnails;
        std::function<void(PathPairs, PathPairs)> done;
        void piece(const std::shared_ptr<Pairing>& self) {
            const auto some = pieceFrom(pages, next);
            for (auto& pair : drive->pageFilePairs(some, &thumbnails)) pairs.push_back(std::move(pair));
            next += some.size();
            if (next < pages.size()) foundation::RunLoop::main().postNextTurn([self] { self->piece(self); });
            else done(std::move(pairs), std::move(thumbnails));
        }
    };
    auto pairing = std::make_shared<Pairing>(Pairing{std::move(drive), std::move(pages), 0, {}, {}, std::move(done)});
    pairing->piece(pairing);
}

// The thumbnails of the page images just fetched (the mirror holds none):
// made from the fetched image, as a saved page's are, where the row names
// one and none is there (any thread).
void makeThumbnails(const PathPairs& thumbnails, const std::set<std::string>& fetched) {
    for (const auto& [image, thumbnail] : thumbnails) {
        if (!fetched.contains(image) || files::exists(thumbnail)) continue;
        auto bytes = files::readBytes(image, coreimage::kMaxPictureFileBytes);
        auto data = bytes ? newpage::placeholderData(*bytes) : std::vector<std::uint8_t>{};
        if (data.empty() || !files::atomicCreate(thumbnail, data))
            foundation::Log("iCloud下载: no thumbnail for " + image);
    }
}
}  // namespace

void VQiCloudSync::downloadFils() {
    using cloud::MirroredStoreJournal;
    auto pass = std::exchange(pass_, nullptr);
    // While iCloud is off nothing is fetched; turning it on owes a pass of its own.
    if (!iCloudOn()) return MirroredStoreJournal::importHandled(MirroredStoreJournal::importMark());
    // Files the imported rows replaced or moved follow them, before the
    // downloads look for what is missing.
    supersededfiles::settle();
    auto drive = containerDrive();
    if (!drive->GetiCloudFileByName("")) return;  // owed until the container is back
    // The copies that changes made or heard of here left behind, now that the rows are merged.
    supersededfiles::takeCopiesGoing();
    if (!pass) pass = std::make_shared<CopyTally>();  // no pass before: it covers no import
    // The imports the pass covered are handled once its directories, uploads
    // and these downloads are all made; a file not in the container yet keeps
    // them owed, and the next launch tries again.
    pass->done = [mark = pass->mark](bool whole) {
        if (whole) MirroredStoreJournal::importHandled(mark);
    };
    auto dm = DataManager::shareInstance();
    // Pairs of (local file, mirror file), worked out here on the main thread
    // (each document's directories once), a piece per turn; the files are
    // looked at on the global queue.
    auto pages = as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("isSave == %d", {1})));
    std::erase_if(pages, [](const auto& page) { return !page->file_doc() || page->file_doc()->name().empty(); });
    pairInTurns(drive, std::move(pages), [pass](PathPairs pairs, PathPairs thumbnails) {
        if (!iCloudOn() || !VQUserDefaults::HasDataforkey("iCloudLastTime")) {
            pass->whole = false;
            return;
        }
        foundation::dispatch_async(foundation::globalQueue(), [pairs = std::move(pairs), thumbnails = std::move(thumbnails), pass] {
            std::vector<std::pair<std::string, std::string>> wanted;  // (mirror file, local file)
            for (const auto& [local, mirror] : pairs)
                if (!files::exists(local)) wanted.emplace_back(mirror, local);
            // Each target must still lie in the local tree: the rows came from other devices.
            std::string docs = VQUserClass::DocumentPath(), folders = VQUserClass::FolderPath();
            std::set<std::string> fetched;
            for (const auto& [url, local] : wanted) {
                bool inside = files::isInside(docs, local) || files::isInside(folders, local);
                bool copied = inside && !files::exists(local) && VQiCloudContainerDrive::copyFileNoReplace(url, local);
                if (copied) fetched.insert(local);
                bool ok = inside && (copied || files::exists(local));
                foundation::Log("iCloud下载" + std::string(ok ? "成功 " : "失败 ") + url);
                if (inside && !ok) pass->whole = false;
                foundation::stopPoint("icloud-page-downloaded");
            }
            if (wanted.empty()) return;
            makeThumbnails(thumbnails, fetched);
            foundation::dispatch_async(foundation::mainQueue(), [] {
                VQUserDefaults::SaveData(Value(foundation::Clock::now()), "iCloudLastTime");
                VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
                VQiCloudSync::postChangeNotice();
            });
        });
    });
}

void VQiCloudSync::CopyiCloudToLocal() {
    VQUserDefaults::SaveData(Value("0"), "iCloudStateHadChange");
    lastCopyToLocalOk_ = VQBackupText::backupiCloudData();
    if (!lastCopyToLocalOk_) {
        foundation::Log("the iCloud store could not be written to iCloudData.txt");
        return;
    }
    foundation::stopPoint("icloud-dump-written");
    lastCopyToLocalOk_ = VQBackupText::restoreiCloudData();
    if (!lastCopyToLocalOk_) foundation::Log("iCloudData.txt could not be read into the local store");
}
