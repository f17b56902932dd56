// The row merge between the local and the mirrored store, its duplicate
// rules, the pass after an import, the page downloads and the switch.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "store/VQiCloudDrive.h"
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

double dateOf(const std::shared_ptr<ManagedObject>& row) { return row->valueForKey("modifyDate").asDouble(); }

void copyAttributes(const std::shared_ptr<ManagedObject>& from, const std::shared_ptr<ManagedObject>& to,
                    const std::vector<std::string>& keys) {
    for (const auto& k : keys) to->setValue(from->valueForKey(k), k);
}

// Saves of one merge: every one must succeed before the local store may be emptied.
struct Saves {
    bool allOk = true;
    bool mirror() {  // the mirrored store's own save
        bool ok = DataManager::shareInstance()->iCloudSave();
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

// The document parent rule; true when it changed the document.
bool repairDocParent(const std::shared_ptr<VqDoc>& doc) {
    auto folder = doc->doc_folder();
    if (!doc->docFk().empty() && folder && folder->folderPk() == doc->docFk()) return false;
    auto live = doc->docFk().empty() ? nullptr
                                     : std::dynamic_pointer_cast<VqFolder>(DataManager::shareInstance()->iCloudObjectFromTableName(
                                           "VqFolder", where("folderPk = %@ && isDelete !='1'", {doc->docFk()})));
    if (live) {
        doc->setDoc_folder(live);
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
    auto dm = DataManager::shareInstance();
    const coredata::SortDescriptor newest{"modifyDate", false};
    // 1. The same key more than once.
    // Grouped by key from one fetch (newest first, as each group is).
    std::map<std::string, std::vector<std::shared_ptr<VqFolder>>> byKey;
    for (auto& folder : as<VqFolder>(dm->iCloudDataArrayFromTableName("VqFolder", where("folderPk != %@", {kStarredKey}), {newest})))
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
    // 2. Live top-level folders of the same name.
    auto topLevel = [&] {
        return as<VqFolder>(dm->iCloudDataArrayFromTableName(
            "VqFolder", where("folderFk ='' && isDelete !='1' && folderPk != %@", {kStarredKey}), {newest}));
    };
    // Grouped by name from one fetch (newest first, as each group is): a
    // fetch for each folder would read every top-level folder again.
    std::map<std::string, std::vector<std::shared_ptr<VqFolder>>> topLevelByName;
    for (auto& folder : topLevel()) topLevelByName[folder->name()].push_back(folder);
    for (auto& [name, same] : topLevelByName) {
        if (same.size() < 2) continue;
        auto survivor = same.front();
        for (size_t i = 1; i < same.size(); ++i) {
            if (same[i]->folderPk() == survivor->folderPk()) continue;
            reparentChildren(same[i], survivor);
            same[i]->setFolderPk("D_" + survivor->folderPk());
            tombstoneByMerge(same[i]);
            saveMirror();
        }
    }
    // 3. Same names further down.
    for (auto& folder : topLevel()) uniqueSubFolder(folder);
    changeNotice();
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
    // free in the folder, so no new group forms on the way.
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<VqDoc>>> byFolderAndName;
    for (auto& doc : as<VqDoc>(dm->iCloudDataArrayFromTableName("VqDoc", nullptr, {{"docFk", true}, {"createDate", true}})))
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

void VQiCloudSync::CopyLoaclToiCloud() {
    lastMergeClearedLocal_ = false;
    auto drive = containerDrive();
    if (!drive->GetiCloudFileByName("")) {
        foundation::Log("CopyLoaclToiCloud: the iCloud container cannot be reached; nothing was merged");
        return;
    }
    auto dm = DataManager::shareInstance();
    Saves saves;
    currentSaves = &saves;
    struct Reset {
        ~Reset() { currentSaves = nullptr; }
    } reset;

    auto newerLocal = [](const std::shared_ptr<ManagedObject>& local, const std::shared_ptr<ManagedObject>& cloud) {
        return dateOf(cloud) < dateOf(local);
    };
    std::set<std::string> localFolderKeys, localDocKeys, localFileKeys;
    bool localFetchesOk = true;

    // 1. Folders, top level first.
    auto localFolders = dm->localDataArrayFromTableName("VqFolder", nullptr, {{"folderFk", true}, {"createDate", true}});
    localFetchesOk = localFetchesOk && localFolders.has_value();
    for (auto& local : as<VqFolder>(localFolders)) {
        auto key = local->folderPk();
        localFolderKeys.insert(key);
        auto cloud = std::dynamic_pointer_cast<VqFolder>(dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {key})));
        if (!cloud) {
            cloud = std::dynamic_pointer_cast<VqFolder>(dm->insertiCloudObjectByTableName("VqFolder"));
            if (!cloud) {
                saves.allOk = false;
                continue;
            }
            copyAttributes(local, cloud, kFolderAttributes);
        } else if (newerLocal(local, cloud)) {
            copyAttributes(local, cloud, kFolderAttributes);
        }
        if (cloud->valueForKey("folderFk").isNil()) cloud->setFolderFk("");
        if (!cloud->folderFk().empty())
            cloud->setFather_folder(std::dynamic_pointer_cast<VqFolder>(
                dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {cloud->folderFk()}))));
        saves.mirror();
    }
    // 2.
    uniqueFolder();
    // 3. Parent links of live folders.
    for (auto& folder : as<VqFolder>(dm->iCloudDataArrayFromTableName(
             "VqFolder", where("folderPk != %@ && folderFk != '' && isDelete != '1'", {kStarredKey})))) {
        auto father = folder->father_folder();
        if (father && father->folderPk() == folder->folderFk()) continue;
        auto live = std::dynamic_pointer_cast<VqFolder>(dm->iCloudObjectFromTableName(
            "VqFolder", where("folderPk = %@ && isDelete !='1'", {folder->folderFk()})));
        if (!live || live == folder) continue;
        folder->setFather_folder(live);
        folder->setFolderFk(live->folderPk());
        saves.mirror();
    }
    // 4. and 5. Documents.
    auto localDocs = dm->localDataArrayFromTableName("VqDoc");
    localFetchesOk = localFetchesOk && localDocs.has_value();
    for (auto& local : as<VqDoc>(localDocs)) {
        if (auto dir = drive->docDirectory(local); dir && !files::isDirectory(*dir)) drive->addDocToiCloud(local, nullptr);
    }
    for (auto& local : as<VqDoc>(localDocs)) {
        auto key = local->docPk();
        localDocKeys.insert(key);
        auto cloud = std::dynamic_pointer_cast<VqDoc>(dm->iCloudObjectFromTableName("VqDoc", where("docPk = %@", {key})));
        if (!cloud) {
            cloud = std::dynamic_pointer_cast<VqDoc>(dm->insertiCloudObjectByTableName("VqDoc"));
            if (!cloud) {
                saves.allOk = false;
                continue;
            }
            copyAttributes(local, cloud, kDocAttributes);
        } else if (newerLocal(local, cloud)) {
            copyAttributes(local, cloud, kDocAttributes);
        }
        repairDocParent(cloud);
        saves.mirror();
        drive->addDocToiCloud(local, nullptr);
    }
    // 6.
    uniqueDocName();
    for (auto& doc : as<VqDoc>(dm->iCloudDataArrayFromTableName("VqDoc", where("isDelete != '1'"))))
        if (repairDocParent(doc)) saves.mirror();
    // 7. Pages.
    auto localFiles = dm->localDataArrayFromTableName("VqFile");
    localFetchesOk = localFetchesOk && localFiles.has_value();
    for (auto& local : as<VqFile>(localFiles)) {
        auto key = local->filePk();
        localFileKeys.insert(key);
        auto cloud = std::dynamic_pointer_cast<VqFile>(dm->iCloudObjectFromTableName("VqFile", where("filePk = %@", {key})));
        if (!cloud) {
            cloud = std::dynamic_pointer_cast<VqFile>(dm->insertiCloudObjectByTableName("VqFile"));
            if (!cloud) {
                saves.allOk = false;
                continue;
            }
            copyAttributes(local, cloud, kFileAttributes);
        } else if (newerLocal(local, cloud)) {
            copyAttributes(local, cloud, kFileAttributes);
        }
        if (!cloud->fileFk().empty() && cloud->isDelete() != "1")
            cloud->setFile_doc(std::dynamic_pointer_cast<VqDoc>(dm->iCloudObjectFromTableName(
                "VqDoc", where("docPk = %@ && isDelete != '1'", {cloud->fileFk()}))));
        saves.mirror();
    }
    // 8. This device's settings row overwrites the mirrored one.
    auto cloudSetting = dm->iCloudObjectFromTableName("Setting");
    if (!cloudSetting) cloudSetting = dm->insertiCloudObjectByTableName("Setting");
    auto localSetting = dm->localObjectFromTableName("Setting", where("userID = %@", {VQUserClass::deviceIdentifier()}));
    if (cloudSetting && localSetting) {
        for (const auto& attribute : localSetting->entity().attributes())
            cloudSetting->setValue(localSetting->valueForKey(attribute.name), attribute.name);
    }
    saves.mirror();
    // 9. Page links, then the uploads iCloud Drive lacks.
    for (auto& page : as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("isDelete!='1'")))) {
        if (page->fileFk().empty() || page->file_doc()) continue;
        page->setFile_doc(std::dynamic_pointer_cast<VqDoc>(
            dm->iCloudObjectFromTableName("VqDoc", where("docPk = %@", {page->fileFk()}))));
        saves.mirror();
    }
    // Each document's directories once, and the files looked at on the global queue.
    drive->uploadPageFiles(drive->pageFilePairs(as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("isDelete!='1'")))));
    // 10. Rows of the same key: the newest stays. Rows without a key are no
    // duplicates of each other: the pages of a capture in progress get their
    // keys only when the capture hands them to the document.
    for (const char* table : {"VqFile", "VqDoc"}) {
        auto rows = dm->iCloudDataArrayFromTableName(table);
        if (!rows) continue;
        for (auto& [key, group] : VQUserClass::dicWithArray(*rows, std::string(table) == "VqFile" ? "filePk" : "docPk")) {
            if (key.empty()) continue;
            for (size_t i = 1; i < group.size(); ++i) {
                dm->iCloudDeleteManageObject(group[i]);
                saves.mirror();
            }
        }
    }
    // 11. Children of a deleted folder row move to the live row of its key.
    if (auto rows = dm->iCloudDataArrayFromTableName("VqFolder")) {
        for (auto& [key, group] : VQUserClass::dicWithArray(*rows, "folderPk")) {
            for (auto& row : group) {
                auto folder = std::dynamic_pointer_cast<VqFolder>(row);
                if (!folder || folder->isDelete() != "1") continue;
                if (folder->sub_folder().empty() && folder->folder_doc().empty()) continue;
                auto live = std::dynamic_pointer_cast<VqFolder>(
                    dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@ && isDelete != '1'", {key})));
                if (!live) continue;
                reparentChildren(folder, live);
                saves.mirror();
            }
            saves.mirror();
        }
    }
    // 12.
    changeNotice();
    // 13. The local store is emptied only when everything it holds is safely
    // in the mirrored store.
    auto pages = dm->iCloudDataArrayFromTableName("VqFile");
    if (!pages || pages->empty()) return;
    if (!saves.allOk || !localFetchesOk) {
        foundation::Log("CopyLoaclToiCloud: a save failed; the local store keeps its rows");
        return;
    }
    auto present = [&](const char* table, const char* key, const std::set<std::string>& keys) {
        for (const auto& k : keys)
            if (!dm->iCloudObjectFromTableName(table, where(std::string(key) + " = %@", {k}))) return false;
        return true;
    };
    // A folder merged away by name lives on under its "D_" key.
    bool foldersPresent = true;
    for (const auto& k : localFolderKeys) {
        if (dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {k}))) continue;
        if (dm->iCloudObjectFromTableName("VqFolder", where("folderPk = %@", {"D_" + k}))) continue;
        foldersPresent = false;
    }
    if (!foldersPresent || !present("VqDoc", "docPk", localDocKeys) || !present("VqFile", "filePk", localFileKeys)) {
        foundation::Log("CopyLoaclToiCloud: some local rows are missing from the iCloud store; the local store keeps its rows");
        return;
    }
    for (const char* table : {"VqFolder", "VqDoc", "VqFile", "Setting"}) dm->localClearWholeTableByName(table);
    lastMergeClearedLocal_ = true;
}

// ---- the pass after an import ----

void VQiCloudSync::SyncData() {
    if (!iCloudOn()) return;
    if (!containerDrive()->GetiCloudFileByName("")) {
        foundation::Log("SyncData: the iCloud container cannot be reached");
        return;
    }
    foundation::Log("SyncData: merging the iCloud store");
    if (!VQUserDefaults::HasDataforkey("iCloudLastTime"))
        VQUserDefaults::SaveData(Value(foundation::Clock::now()), "iCloudLastTime");
    auto dm = DataManager::shareInstance();
    VQiCloudContainerDrive::CreateLocalFolders(
        as<VqFolder>(dm->dataArrayFromTableName("VqFolder", where("folderFk == %@ && folderPk != %@", {"", kStarredKey}))));
    CopyLoaclToiCloud();
    auto starred = as<VqFolder>(dm->dataArrayFromTableName("VqFolder", where("folderPk == %@", {kStarredKey})));
    for (size_t i = 1; i < starred.size(); ++i) {
        for (auto& sub : starred[i]->sub_folder()) sub->setFather_folder(nullptr);
        for (auto& doc : starred[i]->folder_doc()) doc->setDoc_folder(nullptr);
        dm->deleteManageObject(starred[i]);
        dm->save();
    }
    changeNotice();
}

void VQiCloudSync::downloadFils() {
    if (!iCloudOn()) return;
    auto drive = containerDrive();
    if (!drive->GetiCloudFileByName("")) return;
    auto dm = DataManager::shareInstance();
    // Pairs of (local file, mirror file), worked out here on the main thread
    // (each document's directories once); the files are looked at on the global queue.
    auto pages = as<VqFile>(dm->iCloudDataArrayFromTableName("VqFile", where("isSave == %d", {1})));
    std::erase_if(pages, [](const auto& page) { return !page->file_doc() || page->file_doc()->name().empty(); });
    auto pairs = drive->pageFilePairs(pages);
    if (!VQUserDefaults::HasDataforkey("iCloudLastTime")) return;
    foundation::dispatch_async(foundation::globalQueue(), [pairs = std::move(pairs)] {
        std::vector<std::pair<std::string, std::string>> wanted;  // (mirror file, local file)
        for (const auto& [local, mirror] : pairs)
            if (!files::exists(local)) wanted.emplace_back(mirror, local);
        // Each target must still lie in the local tree: the rows came from other devices.
        std::string docs = VQUserClass::DocumentPath(), folders = VQUserClass::FolderPath();
        size_t done = 0;
        for (const auto& [url, local] : wanted) {
            bool inside = files::isInside(docs, local) || files::isInside(folders, local);
            bool ok = inside && (files::exists(local) || VQiCloudContainerDrive::copyFileNoReplace(url, local));
            foundation::Log("iCloud下载" + std::string(ok ? "成功 " : "失败 ") + url);
            ++done;
        }
        if (wanted.empty() || done != wanted.size()) return;
        foundation::dispatch_async(foundation::mainQueue(), [] {
            VQUserDefaults::SaveData(Value(foundation::Clock::now()), "iCloudLastTime");
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
            VQiCloudSync::postChangeNotice();
        });
    });
}

namespace {
// Whether the last copy to the local store wrote the dump and read all of it
// (a refused dump leaves the local store as it was).
bool gLastCopyToLocalOk = true;
}  // namespace

void VQiCloudSync::CopyiCloudToLocal() {
    VQUserDefaults::SaveData(Value("0"), "iCloudStateHadChange");
    gLastCopyToLocalOk = VQBackupText::backupiCloudData();
    if (!gLastCopyToLocalOk) {
        foundation::Log("the iCloud store could not be written to iCloudData.txt");
        return;
    }
    gLastCopyToLocalOk = VQBackupText::restoreiCloudData();
    if (!gLastCopyToLocalOk) foundation::Log("iCloudData.txt could not be read into the local store");
}

bool VQiCloudSync::switchiCloud(bool on) {
    if (on && !containerDrive()->GetiCloudFileByName("")) return false;
    VQUserDefaults::SaveData(Value(on ? "1" : "0"), "iCloudIsOn");
    DataManager::shareInstance()->save();
    VQUserDefaults::SaveData(Value("1"), "iCloudStateHadChange");
    if (on) {
        shared().CopyLoaclToiCloud();
        // What other devices put into the container comes in at once.
        cloud::MirroredStoreJournal::syncNow();
    } else {
        gLastCopyToLocalOk = true;
        shared().CopyiCloudToLocal();
        if (!gLastCopyToLocalOk) {
            // Not every row reached the local store: the library stays where it is.
            foundation::Log("switchiCloud: the iCloud store could not be copied to the local store; iCloud stays on");
            VQUserDefaults::SaveData(Value("1"), "iCloudIsOn");
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
            return false;
        }
    }
    // The switches and the last-sync line show the new state.
    VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
    return true;
}
