#include "sync/MergeConflicts.h"

#include <cmath>
#include <cstdint>

#include "platform/coredata/Predicate.h"
#include "store/DataManager.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace mergeconflicts {

namespace {

double seconds(const std::shared_ptr<coredata::ManagedObject>& row) { return row->valueForKey("modifyDate").asDouble(); }

std::int64_t micros(const std::shared_ptr<coredata::ManagedObject>& row) { return std::llround(seconds(row) * 1e6); }

bool deleted(const std::string& isDelete) { return isDelete == "1"; }

// A deletion takes a folder's documents, or a document's pages, in the same
// save just before the folder or document itself: a tombstone no more than
// this much older than its parent's was made by the parent's deletion.
constexpr double kSameDeletion = 1.0;

bool sameDeletion(const std::shared_ptr<coredata::ManagedObject>& child, double parentDate) {
    return seconds(child) >= parentDate - kSameDeletion;
}

}  // namespace

bool newer(const std::shared_ptr<coredata::ManagedObject>& a, const std::shared_ptr<coredata::ManagedObject>& b) {
    return micros(a) > micros(b);
}

void Revival::findFolders() {
    auto dm = DataManager::shareInstance();
    auto locals = dm->localDataArrayFromTableName("VqFolder");
    if (!locals) return;
    struct Pair {
        std::shared_ptr<VqFolder> local, mirrored;
    };
    std::vector<Pair> pairs;  // alive on one side only
    for (auto& row : coredata::objectsAs<VqFolder>(*locals)) {
        auto mirrored = std::dynamic_pointer_cast<VqFolder>(dm->iCloudObjectFromTableName(
            "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {row->folderPk()})));
        if (mirrored && deleted(row->isDelete()) != deleted(mirrored->isDelete())) pairs.push_back({row, mirrored});
    }
    // A document that comes back brings back the folders it lies in.
    std::map<std::string, Pair> byKey;
    for (auto& pair : pairs) byKey.emplace(pair.local->folderPk(), pair);
    auto docs = dm->localDataArrayFromTableName("VqDoc");
    auto gone = dm->iCloudDataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("isDelete = '1'"));
    std::map<std::string, std::shared_ptr<VqDoc>> goneByKey;
    for (auto& row : coredata::objectsAs<VqDoc>(gone ? *gone : coredata::ObjectList{})) goneByKey[row->docPk()] = row;
    for (auto& doc : coredata::objectsAs<VqDoc>(docs ? *docs : coredata::ObjectList{})) {
        auto there = goneByKey.find(doc->docPk());
        if (deleted(doc->isDelete()) || there == goneByKey.end() || !changedHere(doc, there->second)) continue;
        if (doc->files().empty()) continue;
        for (auto key = doc->docFk(); !key.empty() && !folders_.contains(key);) {
            auto at = byKey.find(key);
            if (at == byKey.end() || deleted(at->second.local->isDelete())) break;
            folders_.insert(key);
            key = at->second.local->folderFk();
        }
    }
    // To any depth: a folder inside one that comes back comes back; one
    // deleted here with a folder whose deletion lost stays.
    for (bool more = true; more;) {
        more = false;
        for (auto& [local, mirrored] : pairs) {
            const auto& key = local->folderPk();
            if (folders_.contains(key) || keptFolders_.contains(key)) continue;
            if (!deleted(local->isDelete())) {
                if (!newer(local, mirrored) && !folders_.contains(local->folderFk())) continue;
                folders_.insert(key);
            } else {
                auto parent = keptFolders_.find(mirrored->folderFk());
                bool lost = !newer(local, mirrored) || (parent != keptFolders_.end() && sameDeletion(local, parent->second));
                if (!lost) continue;
                keptFolders_[key] = seconds(local);
            }
            more = true;
        }
    }
}

bool Revival::changedHere(const std::shared_ptr<VqDoc>& local, const std::shared_ptr<VqDoc>& mirrored) {
    if (newer(local, mirrored)) return true;
    for (auto& page : local->files())
        if (newer(page, mirrored)) return true;
    return false;
}

Take Revival::folder(const std::shared_ptr<VqFolder>& local) const {
    if (folders_.contains(local->folderPk())) return Take::Local;
    return keptFolders_.contains(local->folderPk()) ? Take::Mirrored : Take::ByDate;
}

Take Revival::doc(const std::shared_ptr<VqDoc>& local, const std::shared_ptr<VqDoc>& mirrored) {
    if (!mirrored) return Take::ByDate;
    const bool here = !deleted(local->isDelete()), there = !deleted(mirrored->isDelete());
    if (here && !there) {
        auto pages = local->files();
        if (!changedHere(local, mirrored) && !folders_.contains(local->docFk())) return Take::ByDate;
        // Whole with the pages this device holds, or not at all.
        if (pages.empty()) return Take::Mirrored;
        docs_.insert(local->docPk());
        return Take::Local;
    }
    if (!here && there && !newer(local, mirrored)) {
        keptDocs_[local->docPk()] = seconds(local);
        return Take::ByDate;
    }
    // Deleted here with its folder, whose deletion lost to a later change there.
    if (!here && there) {
        auto folder = keptFolders_.find(mirrored->docFk());
        if (folder != keptFolders_.end() && sameDeletion(local, folder->second)) {
            keptDocs_[local->docPk()] = seconds(local);
            return Take::Mirrored;
        }
    }
    return Take::ByDate;
}

Take Revival::page(const std::shared_ptr<VqFile>& local, const std::shared_ptr<VqFile>& mirrored) const {
    if (!deleted(local->isDelete()) && docs_.contains(local->fileFk())) return Take::Local;
    if (mirrored && deleted(local->isDelete()) && !deleted(mirrored->isDelete())) {
        auto doc = keptDocs_.find(mirrored->fileFk());
        if (doc != keptDocs_.end() && sameDeletion(local, doc->second)) return Take::Mirrored;
    }
    return Take::ByDate;
}

}  // namespace mergeconflicts
