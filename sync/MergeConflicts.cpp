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

std::int64_t micros(double seconds) { return std::llround(seconds * 1e6); }
std::int64_t micros(const std::shared_ptr<coredata::ManagedObject>& row) { return micros(seconds(row)); }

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

namespace {

// The document, or one of its pages, changed on its side after the deletion
// of its twin on the other side.
bool changedAfter(const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqDoc>& deletion) {
    if (newer(doc, deletion)) return true;
    for (auto& page : doc->files())
        if (newer(page, deletion)) return true;
    return false;
}

// The latest change to the document or one of its pages.
double latestChange(const std::shared_ptr<VqDoc>& doc) {
    double latest = seconds(doc);
    for (auto& page : doc->files()) latest = std::max(latest, seconds(page));
    return latest;
}

}  // namespace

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
    std::map<std::string, Pair> byKey;
    for (auto& pair : pairs) byKey.emplace(pair.local->folderPk(), pair);
    // A folder comes back with its parent chain: alive here, deleted there.
    auto comeBack = [&](std::string key, double date) {
        for (std::set<std::string> seen; !key.empty() && seen.insert(key).second;) {
            auto at = byKey.find(key);
            if (at == byKey.end() || deleted(at->second.local->isDelete())) break;
            // A deletion there after the change stands (the after-merge rule then takes what lies in it).
            if (micros(date) <= micros(at->second.mirrored)) break;
            auto [was, isNew] = folders_.try_emplace(key, date);
            if (!isNew && was->second >= date) break;
            was->second = std::max(was->second, date);
            key = at->second.local->folderFk();
        }
    };
    // A deletion here that lost keeps the folder, and the folders it lies in there.
    auto kept = [&](std::string key) {
        for (; !key.empty() && !keptFolders_.contains(key);) {
            auto at = byKey.find(key);
            if (at == byKey.end() || !deleted(at->second.local->isDelete())) break;
            keptFolders_[key] = seconds(at->second.local);
            key = at->second.mirrored->folderFk();
        }
    };
    // Folders changed after the deletion on the other side.
    for (auto& [local, mirrored] : pairs) {
        if (!deleted(local->isDelete()) && newer(local, mirrored)) comeBack(local->folderPk(), seconds(local));
        if (deleted(local->isDelete()) && !newer(local, mirrored)) kept(local->folderPk());
    }
    // Documents changed after the deletion of their folder on the other
    // side, or that come back themselves, bring back the folders they lie in.
    auto docs = dm->localDataArrayFromTableName("VqDoc");
    std::map<std::string, std::shared_ptr<VqDoc>> localByKey;
    for (auto& doc : coredata::objectsAs<VqDoc>(docs ? *docs : coredata::ObjectList{})) localByKey[doc->docPk()] = doc;
    auto mirroredDocs = dm->iCloudDataArrayFromTableName("VqDoc");
    for (auto& there : coredata::objectsAs<VqDoc>(mirroredDocs ? *mirroredDocs : coredata::ObjectList{})) {
        auto at = localByKey.find(there->docPk());
        auto here = at == localByKey.end() ? nullptr : at->second;
        if (deleted(there->isDelete())) {
            // Alive here and changed after the deletion there.
            if (here && !deleted(here->isDelete()) && changedAfter(here, there) && !here->files().empty())
                comeBack(here->docFk(), latestChange(here));
            continue;
        }
        // Alive there in a folder deleted here, and changed after that deletion.
        auto folder = byKey.find(there->docFk());
        if (folder == byKey.end() || !deleted(folder->second.local->isDelete())) continue;
        if (here && !deleted(here->isDelete())) continue;  // not taken by the deletion
        bool later = seconds(there) > seconds(folder->second.local);
        for (auto& page : there->files()) later = later || seconds(page) > seconds(folder->second.local);
        if (later) kept(there->docFk());
    }
    // A folder kept there holds up the folders above it; one alive here
    // inside a folder that comes back holds its own changes only.
    for (auto& [local, mirrored] : pairs)
        if (deleted(local->isDelete()) && keptFolders_.contains(local->folderPk())) kept(mirrored->folderFk());
    for (auto& [local, mirrored] : pairs)
        if (auto at = folders_.find(local->folderPk()); !deleted(local->isDelete()) && at != folders_.end())
            comeBack(local->folderFk(), at->second);
}

Choice Revival::folder(const std::shared_ptr<VqFolder>& local) const {
    if (auto at = folders_.find(local->folderPk()); at != folders_.end()) return {Take::Local, at->second};
    return keptFolders_.contains(local->folderPk()) ? Take::Mirrored : Take::ByDate;
}

Choice Revival::doc(const std::shared_ptr<VqDoc>& local, const std::shared_ptr<VqDoc>& mirrored) {
    if (!mirrored) return Take::ByDate;
    const bool here = !deleted(local->isDelete()), there = !deleted(mirrored->isDelete());
    if (here && !there) {
        // Only a change after the deletion brings it back: a folder that
        // comes back brings back what was changed, not what it held.
        if (!changedAfter(local, mirrored)) return Take::ByDate;
        // Whole with the pages this device holds, or not at all.
        if (local->files().empty()) return Take::Mirrored;
        const double at = latestChange(local);
        docs_[local->docPk()] = at;
        return {Take::Local, at};
    }
    // Deleted here, changed there afterwards (the document or one of its
    // pages): it stays, with the pages the deletion took.
    if (!here && there && changedAfter(mirrored, local)) {
        keptDocs_[local->docPk()] = seconds(local);
        return Take::Mirrored;
    }
    return Take::ByDate;
}

Choice Revival::page(const std::shared_ptr<VqFile>& local, const std::shared_ptr<VqFile>& mirrored) const {
    // A page of a document that comes back: a page changed later than its
    // row there keeps its own date; one the deletion took comes back with
    // the document, unless a change there came later still.
    if (auto doc = docs_.find(local->fileFk()); !deleted(local->isDelete()) && doc != docs_.end()) {
        if (!mirrored || newer(local, mirrored)) return {Take::Local, seconds(local)};
        if (micros(mirrored) < micros(doc->second)) return {Take::Local, doc->second};
        return Take::ByDate;
    }
    if (mirrored && deleted(local->isDelete()) && !deleted(mirrored->isDelete())) {
        auto doc = keptDocs_.find(mirrored->fileFk());
        if (doc != keptDocs_.end() && sameDeletion(local, doc->second)) return Take::Mirrored;
    }
    return Take::ByDate;
}

}  // namespace mergeconflicts

namespace mergeconflicts {

namespace {

using coredata::Predicate;

template <class T>
std::vector<std::shared_ptr<T>> mirrored(const char* table) {
    auto rows = DataManager::shareInstance()->iCloudDataArrayFromTableName(table);
    return rows ? coredata::objectsAs<T>(*rows) : std::vector<std::shared_ptr<T>>{};
}

// The rows of one table by key: the live one when there is one, else the
// latest tombstone.
template <class T>
std::map<std::string, std::shared_ptr<T>> byKey(const std::vector<std::shared_ptr<T>>& rows, const char* key) {
    std::map<std::string, std::shared_ptr<T>> out;
    for (auto& row : rows) {
        auto k = row->valueForKey(key).asString();
        if (k.empty()) continue;
        auto [at, isNew] = out.try_emplace(k, row);
        if (isNew) continue;
        const bool liveNow = !deleted(at->second->isDelete()), live = !deleted(row->isDelete());
        if ((live && !liveNow) || (live == liveNow && newer(row, at->second))) at->second = row;
    }
    return out;
}

void setDate(const std::shared_ptr<coredata::ManagedObject>& row, double seconds) {
    row->setValue(foundation::Value(foundation::Date::fromSeconds(seconds)), "modifyDate");
}

}  // namespace

bool liveParents(const std::function<bool()>& save) {
    bool changed = false;
    for (bool more = true; more;) {
        more = false;
        auto folders = mirrored<VqFolder>("VqFolder");
        auto docs = mirrored<VqDoc>("VqDoc");
        auto pages = mirrored<VqFile>("VqFile");
        auto folderOf = byKey(folders, "folderPk");
        auto docOf = byKey(docs, "docPk");
        // The latest change at or below each live row, bottom up.
        std::map<std::string, double> docLatest, folderLatest;
        for (auto& doc : docs)
            if (!deleted(doc->isDelete())) docLatest[doc->docPk()] = std::max(docLatest[doc->docPk()], seconds(doc));
        for (auto& page : pages)
            if (!deleted(page->isDelete()) && docLatest.contains(page->fileFk()))
                docLatest[page->fileFk()] = std::max(docLatest[page->fileFk()], seconds(page));
        for (auto& folder : folders)
            if (!deleted(folder->isDelete()))
                folderLatest[folder->folderPk()] = std::max(folderLatest[folder->folderPk()], seconds(folder));
        auto raise = [&](std::string key, double date) {  // up the chain of live folders
            for (std::set<std::string> seen; !key.empty() && seen.insert(key).second;) {
                auto at = folderLatest.find(key);
                if (at == folderLatest.end()) return;
                at->second = std::max(at->second, date);
                key = folderOf[key] ? folderOf[key]->folderFk() : std::string();
            }
        };
        for (auto& doc : docs)
            if (!deleted(doc->isDelete())) raise(doc->docFk(), docLatest[doc->docPk()]);
        for (auto& folder : folders)
            if (!deleted(folder->isDelete())) raise(folder->folderFk(), folderLatest[folder->folderPk()]);

        // A live child of a deleted parent: which of the two is later.
        auto settle = [&](const std::shared_ptr<coredata::ManagedObject>& child, double latest,
                          const std::shared_ptr<coredata::ManagedObject>& parent, bool parentMayReturn,
                          const std::function<void()>& takeChild) {
            if (!parent || !deleted(parent->valueForKey("isDelete").asString())) return;
            if (parentMayReturn && latest > seconds(parent)) {
                parent->setValue(foundation::Value("0"), "isDelete");
                setDate(parent, latest);
                // A folder's tombstone holds no name; the one it had comes back.
                if (auto folder = std::dynamic_pointer_cast<VqFolder>(parent); folder && folder->name().empty()) {
                    folder->setName(folder->folderOther1());
                    folder->setFolderOther1("");
                }
            } else {
                takeChild();
                setDate(child, seconds(parent));
            }
            save();
            more = changed = true;
        };
        for (auto& folder : folders) {
            if (deleted(folder->isDelete()) || folder->folderFk().empty()) continue;
            auto parent = folderOf[folder->folderFk()];
            settle(folder, folderLatest[folder->folderPk()], parent, parent && parent->folderOther2() != "1",
                   [&] { folder->setIsDelete("1"); });
        }
        for (auto& doc : docs) {
            if (deleted(doc->isDelete()) || doc->docFk().empty()) continue;
            auto parent = folderOf[doc->docFk()];
            settle(doc, docLatest[doc->docPk()], parent, parent && parent->folderOther2() != "1", [&] {
                doc->setIsDelete("1");
                doc->setDocFk("");
                doc->setIsStar(false);
                doc->setDoc_folder(nullptr);
            });
        }
        for (auto& page : pages) {
            if (deleted(page->isDelete()) || page->fileFk().empty()) continue;
            settle(page, seconds(page), docOf[page->fileFk()], true, [&] {
                page->setIsDelete("1");
                page->setFileFk("");
                page->setFile_doc(nullptr);
            });
        }
    }
    return changed;
}

}  // namespace mergeconflicts
