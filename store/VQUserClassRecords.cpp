// Deleting with tombstones, the launch sweep, moves and copies on disk,
// find-or-create, lookups and sibling names.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <deque>
#include <future>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Discard.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopPoint.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/AppPaths.h"
#include "store/UnsavedWork.h"
#include "store/DataManager.h"
#include "store/DocsDeletion.h"
#include "store/GoingPages.h"
#include "store/KeyForm.h"
#include "store/PageNames.h"
#include "store/PathText.h"
#include "store/RecordsModel.h"
#include "store/LaunchSweep.h"
#include "store/VQDate.h"
#include "store/Setting.h"
#include "store/StoreCondition.h"
#include "store/TreeListing.h"
#include "store/VQUserClass.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;
using coredata::Predicate;
using foundation::Value;

namespace {

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> fetch(const char* table, const char* format = nullptr,
                                                      std::vector<Value> args = {}) {
    auto dm = DataManager::shareInstance();
    auto rows = dm->dataArrayFromTableName(table, format ? Predicate::withFormat(format, std::move(args)) : nullptr);
    if (!rows) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    for (auto& r : *rows)
        if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(t);
    return out;
}

template <class T>
std::shared_ptr<T> first(const char* table, const char* format, std::vector<Value> args) {
    auto rows = fetch<T>(table, format, std::move(args));
    return rows && !rows->empty() ? rows->front() : nullptr;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

using pathtext::directoryOf;
using pathtext::lastComponent;

// Removes a file, or a directory with its contents; never takes a file for a directory.
bool removeItem(const std::string& path, std::string* error) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        if (error) *error = "no such file";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) std::filesystem::remove_all(path, ec);
    else std::filesystem::remove(path, ec);
    if (ec && error) *error = ec.message();
    return !ec;
}

void removeQuietly(const std::string& path) {
    if (!path.empty()) removeItem(path, nullptr);
}

// A file, or a directory with what it holds, a file at a time.
bool copyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(from, ec);
    if (ec) return false;
    if (status.type() != std::filesystem::file_type::directory) {
        std::filesystem::copy(from, to, std::filesystem::copy_options::copy_symlinks, ec);
        foundation::stopPoint("copy-file-written");
        return !ec;
    }
    if (!std::filesystem::create_directory(to, ec) || ec) return false;
    for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        if (!copyTree(it->path(), to / it->path().filename())) return false;
    return !ec;
}

bool copyItem(const std::string& from, const std::string& to) {
    if (!files::exists(from) || files::exists(to)) return false;
    const bool ok = copyTree(from, to);
    if (!ok) removeQuietly(to);
    return ok;
}

foundation::Date now() { return foundation::Clock::now(); }

}  // namespace

std::string VQUserClass::getUniqueUUID() { return foundation::makeUUIDString(); }

std::string VQUserClass::deviceIdentifier() { return VQUserDefaults::GetDataforKey("MUUIDStr").asString(); }

// ---- deleting ----

// The store records that a page, document or folder goes (a tombstone, or
// the unsaved row removed) before its files are removed: a crash in between
// leaves files the next launch's sweep takes as recorded, never a live row
// without its pictures. A save that fails removes nothing.

namespace {

// Marks the page as going (a tombstone, or the unsaved row removed), unsaved
// yet; adds the files it leaves behind to `paths`.
void recordPageGoing(const std::shared_ptr<VqFile>& file, std::vector<std::string>& paths) {
    for (const auto& path : {file->fileOriginImagePath(), file->filePlaceholderImagePath(), file->fileCropImagePath(),
                             file->fileImagePath()})
        if (endsWith(path, "jpg")) paths.push_back(path);
    // The iCloud Drive copies are found through the page's document, which
    // the tombstone forgets; the page's own files are still in the library.
    VQiCloudDrive::shared().handleFileFromiCloud(file, 0, {}, nullptr);
    if (file->isSave() && !file->filePk().empty()) {
        file->setIsDelete("1");
        file->setFileFk("");
        file->setFile_doc(nullptr);
        file->setModifyDate(now());
    } else {
        DataManager::shareInstance()->deleteManageObject(file);
    }
}

// Marks the document and its pages as going, unsaved yet; adds the pages'
// files and the document's directory to `paths`.
void recordDocGoing(const std::shared_ptr<VqDoc>& doc, std::vector<std::string>& paths) {
    // A document without a key has no directory of its own: its folder's stays.
    const std::string dir = doc->docPk().empty() ? std::string() : doc->docAbsolutePath();
    VQiCloudDrive::shared().handleDocFromiCloud(doc, 0, {}, nullptr);
    if (doc->isSave() && !doc->docPk().empty()) {
        for (auto& page : doc->doc_file())
            if (page) recordPageGoing(page, paths);
        doc->setIsDelete("1");
        doc->setDocFk("");
        doc->setIsStar(false);
        doc->setDoc_folder(nullptr);
        doc->setModifyDate(now());
        doc->setUserID(VQUserClass::deviceIdentifier());
    } else {
        DataManager::shareInstance()->deleteManageObject(doc);
    }
    if (!dir.empty()) paths.push_back(dir);
}

}  // namespace

bool VQUserClass::DeleteFile(const std::shared_ptr<VqFile>& file) {
    if (!file) return true;
    std::vector<std::string> paths;
    recordPageGoing(file, paths);
    // The tombstone forgets the page's document: its files are listed by
    // path, so a crash before they are removed leaves them recorded where they are.
    goingpages::record(paths);
    if (!DataManager::shareInstance()->save()) return true;
    foundation::stopPoint("delete-page-recorded");
    for (auto& path : paths) removeQuietly(path);
    return true;
}

bool VQUserClass::DeleteDoc(const std::shared_ptr<VqDoc>& doc) {
    DeleteDocs({doc});
    return true;
}

bool VQUserClass::DeleteDocs(const std::vector<std::shared_ptr<VqDoc>>& docs) {
    DocsDeletion deletion;
    for (auto& doc : docs) deletion.add(doc);
    return deletion.finish();
}

void DocsDeletion::add(const std::shared_ptr<VqDoc>& doc) {
    if (!doc) return;
    recordDocGoing(doc, paths_);
    any_ = true;
}

bool DocsDeletion::finish() {
    if (!std::exchange(any_, false)) return true;
    auto paths = std::exchange(paths_, {});
    if (!DataManager::shareInstance()->save()) return false;
    foundation::stopPoint("delete-doc-recorded");
    // A document's directory is named by its key, never used again; the page
    // files of a document without one have names no new page takes while
    // they are there. Either way they leave their place at once.
    files::discardInBackground({paths.begin(), paths.end()});
    return true;
}

namespace {
// A deleted folder's tombstone keeps its place in the tree (its parent key
// and link), so other devices meet the deletion where the folder was, and
// holds no name: no name rule, find-or-create or directory sees it, and the
// name is free at once (folderOther1 keeps it for a folder brought back). The name goes last: the folders below it are
// deleted first, by paths made of the names above them. A folder deleted
// already stays as it was, its date too.
void deleteFolderOnce(const std::shared_ptr<VqFolder>& folder, std::unordered_set<const VqFolder*>& seen) {
    if (!folder || folder->isDelete() == "1" || !seen.insert(folder.get()).second) return;  // a cycle of parent keys ends here
    const std::string dir = folder->folderPath();
    VQiCloudDrive::shared().handleFolderFromiCloud(folder, 0, {}, nullptr);
    folder->setIsDelete("1");
    folder->setUserID(VQUserClass::deviceIdentifier());
    VQUserClass::DeleteDocs(folder->folder_doc());
    for (auto& sub : folder->sub_folder()) deleteFolderOnce(sub, seen);
    // The name it had stays in a spare field no name rule reads, for a change
    // made inside it on another device after the deletion, which brings it back.
    folder->setFolderOther1(folder->name());
    folder->setName("");
    folder->setModifyDate(now());
    if (DataManager::shareInstance()->save()) removeQuietly(dir);
}
}  // namespace

bool VQUserClass::DeleteFolder(const std::shared_ptr<VqFolder>& folder) {
    std::unordered_set<const VqFolder*> seen;
    deleteFolderOnce(folder, seen);
    return true;
}

void VQUserClass::ClearUnSaveFile() {
    auto pages = fetch<VqFile>("VqFile", "isSave != %d", {1});
    if (!pages) return;
    const auto me = unsavedwork::thisOwner();
    for (auto& p : *pages)
        if (p && unsavedwork::isLeftover(me, *p)) DeleteFile(p);
}

// ---- the launch sweep ----

namespace {

// The rows the sweep reads, as stored, without an object for each (a
// library holds tens of thousands), with each row's links resolved to rows.
struct SweepRows {
    enum FolderColumn { FolderKey, FolderParentKey, FolderIsDelete, FolderName, FolderParent };
    enum DocColumn { DocKey, DocFolderKey, DocIsDelete, DocFolder, DocName, DocDate };
    enum PageColumn { IsDelete, IsSave, Name, Origin, Placeholder, Crop, PageDocKey, PageDoc, PageDevice, PageRun, PageDate };
    static const std::vector<std::string>& folderColumns() {
        static const std::vector<std::string> names{"folderPk", "folderFk", "isDelete", "name", "father_folder"};
        return names;
    }
    static const std::vector<std::string>& docColumns() {
        static const std::vector<std::string> names{"docPk", "docFk", "isDelete", "doc_folder", "name", "modifyDate"};
        return names;
    }
    static const std::vector<std::string>& pageColumns() {
        static const std::vector<std::string> names{"isDelete", "isSave", "name", "fileOriginImageName",
                                                    "filePlaceholderName", "fileCropImageName", "fileFk",
                                                    "file_doc", "userID", "fileOther5", "modifyDate"};
        return names;
    }
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    coredata::PropertyRows folders, docs, pages;
    // The row each link names, as the relationship would give it; `none`
    // when unset or naming no row.
    std::vector<std::size_t> folderParent, docFolder, pageDoc;
    std::vector<bool> dropped;  // pages deleted by the sweep

    bool folderLive(std::size_t i) const { return folders.text(i, FolderIsDelete) != "1"; }
    bool docLive(std::size_t i) const { return docs.text(i, DocIsDelete) != "1"; }
    bool pageLive(std::size_t i) const { return !dropped[i] && pages.text(i, IsDelete) != "1"; }
    bool pageSaved(std::size_t i) const { return pages.at(i, IsSave).asBool(); }
    // A live page of a live document: the pages whose files are kept.
    bool pageShown(std::size_t i) const { return pageLive(i) && pageDoc[i] != none && docLive(pageDoc[i]); }
};

using ReadRows = std::function<std::optional<coredata::PropertyRows>(const std::string& table,
                                                                     const std::vector<std::string>& columns)>;

std::vector<std::size_t> linkedRows(const coredata::PropertyRows& rows, std::size_t column,
                                    const coredata::PropertyRows& targets) {
    std::unordered_map<std::int64_t, std::size_t> byKey;
    byKey.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets.keys[i] > 0) byKey.emplace(targets.keys[i], i);
    std::vector<std::size_t> out(rows.size(), SweepRows::none);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto key = rows.at(i, column).asInt(); key > 0)
            if (auto it = byKey.find(key); it != byKey.end()) out[i] = it->second;
    return out;
}

// The rows; without `withPages`, the folders and documents only.
std::optional<SweepRows> readRows(const ReadRows& read, bool withPages = true) {
    auto folders = read("VqFolder", SweepRows::folderColumns());
    auto docs = read("VqDoc", SweepRows::docColumns());
    auto pages = withPages ? read("VqFile", SweepRows::pageColumns())
                           : std::optional<coredata::PropertyRows>(coredata::PropertyRows{});
    if (!folders || !docs || !pages) return std::nullopt;
    SweepRows rows{std::move(*folders), std::move(*docs), std::move(*pages), {}, {}, {}, {}};
    rows.folderParent = linkedRows(rows.folders, SweepRows::FolderParent, rows.folders);
    rows.docFolder = linkedRows(rows.docs, SweepRows::DocFolder, rows.folders);
    rows.pageDoc = linkedRows(rows.pages, SweepRows::PageDoc, rows.docs);
    rows.dropped.assign(rows.pages.size(), false);
    return rows;
}

// The first row of each key, in store order, as a fetch by key would find it.
std::unordered_map<std::string_view, std::size_t> firstByKey(const coredata::PropertyRows& rows, std::size_t column) {
    std::unordered_map<std::string_view, std::size_t> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto k = rows.text(i, column); !k.empty()) out.try_emplace(k, i);
    return out;
}

template <class T>
std::shared_ptr<T> objectOf(const coredata::PropertyRows& rows, std::size_t i) {
    return std::dynamic_pointer_cast<T>(
        DataManager::shareInstance()->objectWithKeyFromTableName(T::kEntityName, rows.keys[i]));
}

// One kind of link restored from the parent keys: each row of `rows` whose
// link (`links`) names no row while its key column names a row of `targets`
// (by their key column) is linked to that row, saving after each. With
// `apply` false nothing changes: true when some link is due.
template <class Child, class Parent>
bool repairLink(const coredata::PropertyRows& rows, std::size_t keyColumn, std::vector<std::size_t>& links,
                const coredata::PropertyRows& targets, std::size_t targetKeyColumn,
                bool (Child::*link)(const std::shared_ptr<Parent>&), bool apply) {
    std::optional<std::unordered_map<std::string_view, std::size_t>> targetsByKey;
    bool due = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto key = rows.text(i, keyColumn);
        if (key.empty() || links[i] != SweepRows::none) continue;
        if (!targetsByKey) targetsByKey = firstByKey(targets, targetKeyColumn);
        auto it = targetsByKey->find(key);
        if (it == targetsByKey->end() || (&rows == &targets && it->second == i)) continue;
        due = true;
        if (!apply) return true;
        auto child = objectOf<Child>(rows, i);
        if (child && (child.get()->*link)(objectOf<Parent>(targets, it->second))) {
            links[i] = it->second;
            DataManager::shareInstance()->save();
        }
    }
    return due;
}

// Links restored from the parent keys: folders to their parents, documents
// to their folders, pages to their documents.
bool repairLinks(SweepRows& rows, bool apply) {
    bool due = repairLink(rows.folders, SweepRows::FolderParentKey, rows.folderParent, rows.folders,
                          SweepRows::FolderKey, &VqFolder::setFather_folder, apply);
    if (due && !apply) return true;
    due = repairLink(rows.docs, SweepRows::DocFolderKey, rows.docFolder, rows.folders, SweepRows::FolderKey,
                     &VqDoc::setDoc_folder, apply) || due;
    if (due && !apply) return true;
    return repairLink(rows.pages, SweepRows::PageDocKey, rows.pageDoc, rows.docs, SweepRows::DocKey,
                      &VqFile::setFile_doc, apply) || due;
}

// A page row as one word: its key and its name (a row deleted may leave its
// key to a new one, and names repeat across documents).
std::string pageIdentity(const SweepRows& rows, std::size_t i) {
    return std::to_string(rows.pages.keys[i]) + "/" + std::string(rows.pages.text(i, SweepRows::Name));
}

// The live pages not saved that are leftovers of `me` (unsavedwork).
std::unordered_set<std::string> unsavedPages(const SweepRows& rows, const unsavedwork::Owner& me) {
    std::unordered_set<std::string> pages;
    for (std::size_t i = 0; i < rows.pages.size(); ++i)
        if (!rows.pageSaved(i) && rows.pageLive(i) &&
            unsavedwork::isLeftover(me, rows.pages.text(i, SweepRows::PageDevice), rows.pages.text(i, SweepRows::PageRun)))
            pages.emplace(pageIdentity(rows, i));
    return pages;
}

// Unsaved pages: pages of a capture or an import that was still open when
// the app last ended (their document was deleted as unsaved, or they were
// never saved into it). Nothing can show or save them any more: the rows go,
// and the sweep takes their files as recorded going. Their names, as found.
// Only this device's leftovers go (unsavedwork): another device's capture or
// a running copy's stays. With `leftovers`, only those pages go: a page not
// saved that came after the launch belongs to a capture or an import still open.
std::unordered_set<std::string> deleteUnsaved(SweepRows& rows, const std::unordered_set<std::string>* leftovers) {
    auto dm = DataManager::shareInstance();
    std::unordered_set<std::string> mine;
    if (!leftovers) {
        mine = unsavedPages(rows, unsavedwork::thisOwner());
        leftovers = &mine;
    }
    std::unordered_set<std::string> names;
    bool deleted = false;
    for (std::size_t i = 0; i < rows.pages.size(); ++i) {
        if (rows.pageSaved(i) || !rows.pageLive(i)) continue;
        if (!leftovers->contains(pageIdentity(rows, i))) continue;
        if (!dm->deleteManageObject(objectOf<VqFile>(rows.pages, i))) continue;
        deleted = true;
        rows.dropped[i] = true;
        for (auto c : {SweepRows::Name, SweepRows::Origin, SweepRows::Placeholder, SweepRows::Crop})
            if (!rows.pages.text(i, c).empty()) names.emplace(rows.pages.text(i, c));
    }
    if (deleted && !dm->save()) return {};  // the rows stay, so do their files
    return names;
}

// The directories the rows name, as VqFolder::folderPath and
// VqDoc::docAbsolutePath give them, under the two roots; each worked out once.
class RowPaths {
public:
    RowPaths(const SweepRows& rows, std::string folderRoot, std::string documentRoot)
        : rows_(rows), folderRoot_(std::move(folderRoot)), documentRoot_(std::move(documentRoot)),
          folders_(rows.folders.size()), docs_(rows.docs.size()) {}

    const std::string& folder(std::size_t i) {
        if (!folders_[i]) {
            // From this folder up to the top; a chain that comes back on itself has no path.
            std::vector<std::size_t> chain{i};
            std::unordered_set<std::size_t> seen{i};
            bool loops = false;
            for (auto p = rows_.folderParent[i]; p != SweepRows::none; p = rows_.folderParent[p]) {
                if (!seen.insert(p).second) {
                    loops = true;
                    break;
                }
                chain.push_back(p);
            }
            std::vector<std::string> names;
            for (auto it = chain.rbegin(); it != chain.rend() && !loops; ++it)
                names.emplace_back(rows_.folders.text(*it, SweepRows::FolderName));
            folders_[i] = loops ? std::string() : VQUserClass::folderPathOf(folderRoot_, names);
        }
        return *folders_[i];
    }
    const std::string& doc(std::size_t i) {
        if (!docs_[i]) docs_[i] = files::checkedJoinString(docParent(i), rows_.docs.text(i, SweepRows::DocKey));
        return *docs_[i];
    }

private:
    const std::string& docParent(std::size_t i) {
        auto f = rows_.docFolder[i];
        return f == SweepRows::none ? documentRoot_ : folder(f);
    }

    const SweepRows& rows_;
    std::string folderRoot_, documentRoot_;
    std::vector<std::optional<std::string>> folders_, docs_;
};

// What the store recorded as going: the names of tombstoned and unsaved
// pages, the keys of tombstoned documents and the directory names of
// tombstoned folders, and the list of going paths (page files, and the
// directories of copies not saved yet). A file goes when it or the page it
// is a sibling of is one of these, or it lies in a listed directory; names
// alone count only where the library owns the path (LibraryOwnership).
// A listed page file stays listed where its document's directory moved
// since (goingpages::inDocument).
struct GoingRecord {
    std::unordered_set<std::string> names, unsaved, docKeys, folderDirectories;
    goingpages::Listed paths;  // the list of going page files
    bool has(const std::string& path) const {
        std::string name = lastComponent(path), page(goingpages::pageNameOf(name));
        for (const auto& n : {name, page})
            if (names.contains(n) || unsaved.contains(n)) return true;
        return paths.has(path);
    }
    // The path or a directory above it is listed as going.
    bool listed(const std::string& path) const { return paths.under(path); }
};

GoingRecord goingRecord(const SweepRows& rows, const std::vector<std::string>& goingPaths) {
    GoingRecord going;
    for (std::size_t i = 0; i < rows.pages.size(); ++i) {
        if (rows.pageLive(i)) continue;
        for (auto c : {SweepRows::Name, SweepRows::Origin, SweepRows::Placeholder, SweepRows::Crop})
            if (!rows.pages.text(i, c).empty()) going.names.emplace(rows.pages.text(i, c));
    }
    // A live row under the same name wins: names are kept before going is asked.
    for (std::size_t i = 0; i < rows.docs.size(); ++i)
        if (!rows.docLive(i) && !rows.docs.text(i, SweepRows::DocKey).empty())
            going.docKeys.emplace(rows.docs.text(i, SweepRows::DocKey));
    for (std::size_t i = 0; i < rows.folders.size(); ++i)
        if (!rows.folderLive(i) && !rows.folders.text(i, SweepRows::FolderName).empty())
            going.folderDirectories.insert(
                VQUserClass::folderDirectoryName(std::string(rows.folders.text(i, SweepRows::FolderName))));
    going.paths = goingpages::Listed(goingPaths);
    return going;
}

// What of the two trees the library owns, and so what the sweep may remove
// or move aside: the folder tree whole (only the app writes there), and in
// the documents tree, which the Wi-Fi transfer page shares with the user,
// the directories of documents (isDocumentDirectoryName: in the key form, or
// named by a key a row holds) and the directories listed as going, with all
// they hold. Anything else in the documents tree (an upload of any name, a
// directory the page made) is the user's and stays.
class LibraryOwnership {
public:
    LibraryOwnership(const SweepRows& rows, const std::string& folderRoot, const std::string& documentRoot,
                     const GoingRecord& going)
        : folderRoot_(folderRoot + "/"), documentRoot_(documentRoot + "/"), going_(going) {
        keys_.reserve(rows.docs.size());
        for (std::size_t d = 0; d < rows.docs.size(); ++d)
            if (auto key = rows.docs.text(d, SweepRows::DocKey); !key.empty()) keys_.emplace(key);
    }
    bool inFolderTree(std::string_view path) const { return path.starts_with(folderRoot_); }
    // `directory`: whether the path itself is a directory (not a link to one).
    bool owns(const std::string& path, bool directory) const {
        if (inFolderTree(path)) return true;
        if (!std::string_view(path).starts_with(documentRoot_)) return false;
        std::string_view top = std::string_view(path).substr(documentRoot_.size());
        const auto slash = top.find('/');
        // A file at the top is never a document's directory, whatever its name.
        if (slash == std::string_view::npos && !directory) return false;
        top = top.substr(0, slash);
        return isDocumentDirectoryName(top, [&](std::string_view key) { return keys_.contains(std::string(key)); }) ||
               going_.listed(path);
    }
    // A directory where a document's directory lies: in a folder, or at
    // the top of the documents tree.
    bool isDocumentPlace(const std::string& dir) const {
        return inFolderTree(dir) || directoryOf(dir) + "/" == documentRoot_;
    }

private:
    std::string folderRoot_, documentRoot_;
    const GoingRecord& going_;
    std::unordered_set<std::string> keys_;
};

using Tree = TreeListing;

// Gives each live document whose directory is missing the one directory of
// the tree named by its key that no live row names. True when one moved, or
// with `apply` false, when one would.
bool returnDocumentsByKey(const SweepRows& rows, RowPaths& paths, const Tree& folderTree, const Tree& docTree,
                          bool apply) {
    // A directory the listing holds exists; anything else is asked of the disk.
    std::unordered_set<std::string_view> listed;
    for (const auto* tree : {&folderTree, &docTree})
        for (std::size_t i = 0; i < tree->paths.size(); ++i)
            if (tree->directories[i]) listed.insert(tree->paths[i]);
    std::vector<std::size_t> missing;
    for (std::size_t d = 0; d < rows.docs.size(); ++d) {
        if (!rows.docLive(d) || rows.docs.text(d, SweepRows::DocKey).empty()) continue;
        const std::string& dir = paths.doc(d);
        if (!dir.empty() && !listed.contains(dir) && !files::exists(dir)) missing.push_back(d);
    }
    if (missing.empty()) return false;
    std::unordered_map<std::string, std::vector<std::string>> byName;
    for (const auto* tree : {&folderTree, &docTree})
        for (auto& c : tree->paths)
            if (files::isDirectory(c)) byName[lastComponent(c)].push_back(c);
    std::unordered_set<std::string> named;
    for (std::size_t d = 0; d < rows.docs.size(); ++d)
        if (rows.docLive(d)) named.insert(paths.doc(d));
    bool moved = false;
    for (auto d : missing) {
        const std::string& dir = paths.doc(d);
        if (files::exists(dir)) continue;
        auto it = byName.find(std::string(rows.docs.text(d, SweepRows::DocKey)));
        if (it == byName.end()) continue;
        std::vector<std::string> candidates;
        for (auto& c : it->second)
            if (!named.contains(c)) candidates.push_back(c);
        if (candidates.size() != 1) continue;
        if (!apply) return true;
        if (files::createDirectories(directoryOf(dir)) && files::renameNoReplace(candidates.front(), dir)) {
            foundation::Log("ClearUnSaveDoc: a document's pages returned from " + candidates.front());
            moved = true;
        }
    }
    return moved;
}

// Whether a path is as the sweep saw it before `before` (a time of the
// file clock): it exists and nothing has changed it since. Without `before`
// only that it exists.
bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool unchangedSince(const std::string& path, const std::optional<timespec>& before) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return !before || earlier(st.st_ctim, *before);
}

// Moves files nobody named into a new folder of recovered pages in
// Documents, under their paths relative to Documents. How many moved, and
// the folder.
std::pair<std::size_t, std::string> recoverFiles(const std::vector<std::string>& paths,
                                                 const std::optional<timespec>& before) {
    const std::string root = foundation::AppPaths::documents().string();
    const std::string base = root + "/" + kRecoveredPagesFolder;
    std::string folder = VQUserClass::ReturnNewPath(base + "/" + VQDate::format(now(), "yyyy-MM-dd HH.mm.ss"));
    std::size_t moved = 0;
    for (auto& path : paths) {
        if (path.compare(0, root.size() + 1, root + "/") != 0 || !unchangedSince(path, before)) continue;
        std::string target = folder + "/" + path.substr(root.size() + 1);
        if (!files::createDirectories(directoryOf(target))) continue;
        if (files::renameNoReplace(path, target)) ++moved;
        else foundation::Log("ClearUnSaveDoc: " + path + " could not be moved aside; it stays");
    }
    if (moved) foundation::Log("ClearUnSaveDoc: " + std::to_string(moved) + " files nobody named moved to " + folder);
    return {moved, folder};
}

// What live rows name, as the sweep asks about it: whole paths (document
// and folder directories), and for each document directory the names of the
// files its pages name. A path is kept when it is one of the whole paths, or
// its last component is a name kept in the directory before it, so a library
// of tens of thousands of pages needs no string per page file.
class KeptPaths {
public:
    void reserve(std::size_t directories) {
        whole_.reserve(directories);
        names_.reserve(directories);
    }
    void addPath(std::string path) {
        if (!path.empty()) whole_.insert(std::move(path));
    }
    // Names as VqFile::pagePathIn joins them: one safe component, else nothing.
    void addName(std::string_view directory, std::string_view name) {
        if (directory.empty() || !files::isSafeComponent(name)) return;
        askedFound_ = false;
        if (directory.back() == '/') directory.remove_suffix(1);  // "/" becomes "", the parent of "/name"
        // A document's pages come one after another: its names are found once for all of them.
        if (!lastNames_ || lastDirectory_ != directory) {
            auto it = names_.find(directory);
            if (it == names_.end()) it = names_.emplace(std::string(directory), std::vector<std::string_view>{}).first;
            lastDirectory_ = it->first;
            lastNames_ = &it->second;
        }
        auto& names = *lastNames_;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    // A name kept in the directory of the document of this key, wherever it lies.
    void addInDocument(std::string_view docKey, std::string_view name) {
        if (docKey.empty() || !files::isSafeComponent(name)) return;
        inDocuments_.insert(std::string(docKey) + "/" + std::string(name));
    }
    // A sibling (".original_", ".placeholder_", ".crop_") of a kept name is kept too.
    bool contains(std::string_view path) const {
        // Most entries are page files: their directory's names answer before
        // the whole path is hashed.
        auto slash = path.rfind('/');
        if (slash == std::string_view::npos) return whole_.contains(path);
        // A listing gives a directory's entries one after another: its names are found once for all of them.
        std::string_view directory = path.substr(0, slash);
        if (!askedFound_ || askedDirectory_ != directory) {
            askedDirectory_ = directory;
            auto it = names_.find(directory);
            askedNames_ = it == names_.end() ? nullptr : &it->second;
            askedFound_ = true;
        }
        std::string_view name = path.substr(slash + 1), page = goingpages::pageNameOf(name);
        if (askedNames_)
            for (std::string_view n : *askedNames_)
                if (n == name || n == page) return true;
        if (!inDocuments_.empty()) {
            const std::string inDocument = std::string(lastComponent(directory)) + "/";
            if (inDocuments_.contains(inDocument + std::string(name)) || inDocuments_.contains(inDocument + std::string(page)))
                return true;
        }
        return whole_.contains(path);
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> whole_;
    std::unordered_set<std::string> inDocuments_;  // "<document key>/<name>"
    // The names point into the rows the sweep read, which outlive this set.
    std::unordered_map<std::string, std::vector<std::string_view>, Hash, std::equal_to<>> names_;
    std::string_view lastDirectory_;  // the key of *lastNames_ (map nodes do not move)
    std::vector<std::string_view>* lastNames_ = nullptr;
    // The directory `contains` last asked about (a copy: the paths asked about
    // need not outlive the call) and its names.
    mutable std::string askedDirectory_;
    mutable const std::vector<std::string_view>* askedNames_ = nullptr;
    mutable bool askedFound_ = false;
};

// Adds what the local store's live rows name (read while iCloud is on).
bool keepLocalStoreRows(KeptPaths& keep, std::deque<std::string>& names) {
    auto dm = DataManager::shareInstance();
    auto docs = dm->localDataArrayFromTableName("VqDoc"), pages = dm->localDataArrayFromTableName("VqFile");
    auto folders = dm->localDataArrayFromTableName("VqFolder");
    if (!docs || !pages || !folders) return false;
    for (auto& row : *folders)
        if (auto f = std::dynamic_pointer_cast<VqFolder>(row); f && f->isDelete() != "1") keep.addPath(f->folderPath());
    for (auto& row : *docs)
        if (auto d = std::dynamic_pointer_cast<VqDoc>(row); d && d->isDelete() != "1") keep.addPath(d->docAbsolutePath());
    for (auto& row : *pages) {
        auto p = std::dynamic_pointer_cast<VqFile>(row);
        auto doc = p ? p->file_doc() : nullptr;
        if (!p || p->isDelete() == "1" || !doc || doc->isDelete() == "1") continue;
        const std::string& dir = names.emplace_back(doc->docAbsolutePath());
        for (auto n : {p->name(), p->fileOriginImageName(), p->filePlaceholderName()})
            if (!n.empty()) keep.addName(dir, names.emplace_back(std::move(n)));
    }
    return true;
}

using Listed = std::optional<Tree>;

// Everything under the two trees, listed on a new thread; here when no
// thread can be started.
std::future<std::pair<Listed, Listed>> listTrees(const std::string& folders, const std::string& documents) {
    auto list = [folders, documents] {
        return std::pair<Listed, Listed>{listTree(folders), listTree(documents)};
    };
    try {
        return std::async(std::launch::async, list);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, list);
    }
}

// What live rows name: each document's directory and its pages' file
// names, and the folder directories. The live pages that name a crop copy,
// with the copy's path.
std::vector<std::pair<std::size_t, std::string>> keepNamed(const SweepRows& rows, RowPaths& paths, KeptPaths& keep) {
    keep.reserve(rows.docs.size() + rows.folders.size());
    std::vector<std::pair<std::size_t, std::string>> cropped;
    for (std::size_t i = 0; i < rows.pages.size(); ++i) {
        // A page without a document has no paths; a tombstoned document's pages go with it.
        if (!rows.pageShown(i)) {
            // A live page changed after its document's deletion: rows just
            // imported, whose merge has not yet decided whether the document
            // comes back (for that change) or the page goes with it. Its
            // files stay until then, wherever its document's directory lies.
            if (rows.pageLive(i) && rows.pageDoc[i] != SweepRows::none &&
                std::llround(rows.pages.at(i, SweepRows::PageDate).asDouble() * 1e6) >
                    std::llround(rows.docs.at(rows.pageDoc[i], SweepRows::DocDate).asDouble() * 1e6))
                for (auto c : {SweepRows::Name, SweepRows::Origin, SweepRows::Placeholder})
                    keep.addInDocument(rows.docs.text(rows.pageDoc[i], SweepRows::DocKey), rows.pages.text(i, c));
            continue;
        }
        const std::string& dir = paths.doc(rows.pageDoc[i]);
        if (dir.empty()) continue;
        const std::string_view origin = rows.pages.text(i, SweepRows::Origin);
        const std::string_view placeholder = rows.pages.text(i, SweepRows::Placeholder);
        keep.addName(dir, rows.pages.text(i, SweepRows::Name));
        keep.addName(dir, origin);
        // The thumbnail's file name: its own, else the original's (VqFile::placeholderNameOf).
        keep.addName(dir, placeholder.empty() ? origin : placeholder);
        if (auto cropName = rows.pages.text(i, SweepRows::Crop); !cropName.empty())
            if (auto crop = VqFile::pagePathIn(dir, std::string(cropName)); !crop.empty())
                cropped.emplace_back(i, std::move(crop));
    }
    for (std::size_t d = 0; d < rows.docs.size(); ++d)
        if (rows.docLive(d)) keep.addPath(paths.doc(d));
    for (std::size_t f = 0; f < rows.folders.size(); ++f)
        if (rows.folderLive(f)) keep.addPath(paths.folder(f));
    return cropped;
}

// What the sweep is to do, worked out from the rows and the two trees
// without changing anything.
struct SweepPlan {
    bool damaged = false;  // the store has lost rows: nothing is to change
    std::vector<std::string> remove, recover, unnamedDirectories;
    std::vector<std::pair<std::int64_t, std::string>> crops;  // a page's key, its crop copy
};

// With `before`, a file changed since then is neither planned for nor taken
// as a sign of lost rows: it belongs to work begun since the sweep started.
SweepPlan planSweep(const SweepRows& rows, RowPaths& paths, const Tree& folderTree, const Tree& docTree,
                    const KeptPaths& keep, const GoingRecord& going, const LibraryOwnership& owner,
                    const std::vector<std::pair<std::size_t, std::string>>& cropped,
                    const std::optional<timespec>& before) {
    SweepPlan plan;
    std::unordered_set<std::string> cropFiles;
    for (auto& [i, crop] : cropped) {
        cropFiles.insert(crop);
        plan.crops.emplace_back(rows.pages.keys[i], crop);
    }
    std::unordered_set<std::string> goingDirectories;
    // Whether an entry is a directory itself (not a link to one), as the listing read it.
    for (const auto* tree : {&folderTree, &docTree})
        for (std::size_t i = 0; i < tree->paths.size(); ++i)
            if (auto& c = tree->paths[i]; tree->directories[i] && !keep.contains(c) && owner.owns(c, true)) {
                plan.unnamedDirectories.push_back(c);
                const std::string name = lastComponent(c);
                if ((going.docKeys.contains(name) && owner.isDocumentPlace(c)) ||
                    (going.folderDirectories.contains(name) && owner.inFolderTree(c)))
                    goingDirectories.insert(c);
            }
    auto underGoingDirectory = [&](const std::string& path) {
        for (auto dir = directoryOf(path); !dir.empty(); dir = directoryOf(dir))
            if (goingDirectories.contains(dir)) return true;
        return false;
    };
    for (const auto* tree : {&folderTree, &docTree})
        for (std::size_t i = 0; i < tree->paths.size(); ++i) {
            const std::string& c = tree->paths[i];
            const bool directory = tree->directories[i];
            // Crop working copies do not outlive a launch: the name on the
            // page records the copy as going.
            if (!directory && !cropFiles.empty() && cropFiles.contains(c)) plan.remove.push_back(c);
            else if (directory || keep.contains(c)) continue;
            else if (!owner.owns(c, false)) continue;  // the user's: never moved or removed
            else if (!unchangedSince(c, before)) continue;
            else if (going.has(c) || underGoingDirectory(c)) plan.remove.push_back(c);
            else plan.recover.push_back(c);
        }

    // A live document without one live page while its directory holds a
    // file nobody recorded as going: the store has lost rows, and nothing it
    // says about the tree can be trusted.
    std::vector<bool> withPages(rows.docs.size(), false);
    for (std::size_t i = 0; i < rows.pages.size(); ++i)
        if (rows.pageLive(i) && rows.pageDoc[i] != SweepRows::none) withPages[rows.pageDoc[i]] = true;
    for (std::size_t d = 0; d < rows.docs.size(); ++d) {
        if (!rows.docLive(d) || withPages[d]) continue;
        const std::string& dir = paths.doc(d);
        if (dir.empty()) continue;
        auto held = VQUserClass::returnContentArrayWithPath(dir);
        if (held && std::any_of(held->begin(), held->end(),
                                [&](const std::string& p) {
                                    return !files::isDirectory(p) && !going.has(p) && unchangedSince(p, before);
                                })) {
            foundation::Log("ClearUnSaveDoc: a document has lost its page rows; nothing is removed");
            plan.damaged = true;
            return plan;
        }
    }
    // A store without one live document beside a tree that holds files has
    // lost its rows rather than its user his documents.
    bool liveDocument = false;
    for (std::size_t d = 0; d < rows.docs.size() && !liveDocument; ++d) liveDocument = rows.docLive(d);
    if (!liveDocument && !plan.recover.empty()) {
        foundation::Log("ClearUnSaveDoc: no live document while the tree holds files; nothing is removed");
        plan.damaged = true;
    }
    return plan;
}

// Carries the plan out (main thread). With `before`, a file or directory
// changed since then is left as it is: the plan did not see it so.
SweepReport carryOut(const SweepPlan& plan, const std::optional<timespec>& before) {
    SweepReport report;
    if (plan.damaged) {
        report.outcome = SweepReport::Outcome::Damaged;
        return report;
    }
    for (auto& path : plan.remove) {
        std::string error;
        if (unchangedSince(path, before) && !removeItem(path, &error))
            foundation::Log("deletefilePath " + path + " " + error);
    }
    if (!plan.recover.empty()) std::tie(report.recovered, report.recoveredFolder) = recoverFiles(plan.recover, before);
    // Directories nobody names that hold nothing any more.
    auto directories = plan.unnamedDirectories;
    std::sort(directories.begin(), directories.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (auto& dir : directories)
        if (files::isDirectory(dir) && unchangedSince(dir, before) &&
            files::listDirectory(dir).value_or(std::vector<std::string>{"?"}).empty())
            files::removeFile(dir);

    // Crop working copies do not outlive a launch: a page that still names
    // one whose file is gone forgets the name, so no row names a missing file.
    bool forgotten = false;
    for (auto& [key, crop] : plan.crops)
        if (!files::exists(crop))
            if (auto page = std::dynamic_pointer_cast<VqFile>(
                    DataManager::shareInstance()->objectWithKeyFromTableName("VqFile", key));
                page && !page->fileCropImageName().empty() && crop.ends_with("/" + page->fileCropImageName())) {
                page->setFileCropImageName("");
                forgotten = true;
            }
    if (forgotten) DataManager::shareInstance()->save();
    report.outcome = SweepReport::Outcome::Swept;
    return report;
}

// Only a store that holds the rows of earlier launches as they were, and
// all of the app's changes, can say which files nobody names.
bool storeTrustedForSweep() {
    if (!activeStoreCondition().trusted()) {
        foundation::Log("ClearUnSaveDoc: the store was not opened as it was (new, repaired, kept aside or "
                        "unavailable); nothing is removed");
        return false;
    }
    if (hasStoreKeptAside()) {
        foundation::Log("ClearUnSaveDoc: a damaged store kept aside may name files of the tree; nothing is removed");
        return false;
    }
    // A save that failed earlier left changes the store does not hold: the
    // rows read from it may not name every file the app still uses.
    if (DataManager::shareInstance()->hasUnsavedChanges()) {
        foundation::Log("ClearUnSaveDoc: the store holds changes it could not save; nothing is removed");
        return false;
    }
    return true;
}

// The iCloud Drive mirror: a copy goes only with the local file it copies,
// removed by this sweep as going (and with it the directories it leaves
// empty). Anything else there stays for the devices that share it: a copy
// whose local file went earlier may be another device's since (a restore,
// a change that brought the page back), which this device has not heard of.
void sweepMirror(const KeptPaths& keep, const GoingRecord& going, const LibraryOwnership& owner,
                 const std::unordered_set<std::string>& removedHere, const std::string& localFolders,
                 const std::string& localDocs) {
    auto& drive = VQiCloudDrive::shared();
    auto mirrorFolders = drive.GetiCloudFolder(), mirrorDocs = drive.GetiCloudDocument();
    if (!mirrorFolders || !mirrorDocs) return;
    auto mf = VQUserClass::returnContentArrayWithPath(*mirrorFolders),
         md = VQUserClass::returnContentArrayWithPath(*mirrorDocs);
    if (!mf || !md) return;
    for (const auto* tree : {&*mf, &*md})
        for (auto& item : *tree) {
            std::string local = item;
            if (auto at = local.find(*mirrorFolders); at != std::string::npos)
                local.replace(at, mirrorFolders->size(), localFolders);
            else if (auto at2 = local.find(*mirrorDocs); at2 != std::string::npos)
                local.replace(at2, mirrorDocs->size(), localDocs);
            if (keep.contains(local) || files::isDirectory(item)) continue;
            if (removedHere.contains(local) && !files::exists(local) && owner.owns(local, false) && going.has(local)) {
                removeQuietly(item);
                VQiCloudDrive::removeEmptyDirectoriesAbove(item);
            }
        }
}

}  // namespace

namespace {

// What a sweep that runs after the launch keeps to: what was there when the
// launch started it. Files changed since, paths listed as going since and
// pages not saved that came since (a capture or an import still open) are
// left alone.
struct SweepBounds {
    timespec before{};
    std::vector<std::string> goingPaths;  // the going list as the launch read it
    std::uintmax_t goingLength = 0;
    std::unordered_set<std::string> leftovers;  // the pages not saved at the launch (pageIdentity)
};

// The whole sweep on the main thread: at the launch itself without bounds.
SweepReport sweepWhole(const SweepBounds* bounds) {
    SweepReport report;
    auto dm = DataManager::shareInstance();
    if (!storeTrustedForSweep()) return report;
    // The two trees are listed on a thread of their own while the rows are
    // read and repaired here: nothing before the removal below changes a file.
    VQUserClass::TreeRootsScope roots;
    const std::string localFolders = VQUserClass::FolderPath(), localDocs = VQUserClass::DocumentPath();
    auto trees = listTrees(localFolders, localDocs);
    std::uintmax_t goingLength = 0;
    const auto goingPaths = bounds ? bounds->goingPaths : goingpages::recorded(&goingLength);
    if (bounds) goingLength = bounds->goingLength;

    auto rows = readRows([&](const std::string& table, const std::vector<std::string>& columns) {
        return dm->propertiesFromTableName(table, columns);
    });
    if (!rows) {
        foundation::Log("ClearUnSaveDoc: the store cannot be read; nothing is removed");
        return report;
    }
    // 1. Links restored from the parent keys.
    repairLinks(*rows, true);
    auto unsaved = deleteUnsaved(*rows, bounds ? &bounds->leftovers : nullptr);

    // 2.-3. What live rows name.
    double start = foundation::Clock::monotonic();
    RowPaths paths(*rows, localFolders, localDocs);
    KeptPaths keep;
    auto cropped = keepNamed(*rows, paths, keep);
    // With iCloud on, the local store's live rows name files of the same
    // trees until a switch-over has copied them all: a switch-over cut short
    // loses none of them.
    std::deque<std::string> localNames;  // KeptPaths holds views of these
    if (dm->iCloudIsOn() && !keepLocalStoreRows(keep, localNames)) {
        foundation::Log("ClearUnSaveDoc: the local store cannot be read; nothing is removed");
        return report;
    }

    // 4. Everything under the two trees.
    auto [folderTree, docTree] = trees.get();
    if (!folderTree || !docTree) {
        foundation::Log("ClearUnSaveDoc: the document tree cannot be listed; nothing is removed");
        return report;
    }
    // Documents whose files lie under their key somewhere else (a folder
    // renamed or a document moved on disk whose row was not saved) get their
    // directory back where the row looks for it.
    if (returnDocumentsByKey(*rows, paths, *folderTree, *docTree, true)) {
        auto again = listTrees(localFolders, localDocs).get();
        if (!again.first || !again.second) return report;
        folderTree = std::move(again.first);
        docTree = std::move(again.second);
    }

    // 5. What the store recorded as going, and what nobody named.
    GoingRecord going = goingRecord(*rows, goingPaths);
    going.unsaved = std::move(unsaved);
    const auto before = bounds ? std::optional(bounds->before) : std::nullopt;
    LibraryOwnership owner(*rows, localFolders, localDocs, going);
    const auto plan = planSweep(*rows, paths, *folderTree, *docTree, keep, going, owner, cropped, before);
    report = carryOut(plan, before);
    if (report.outcome != SweepReport::Outcome::Swept) return report;
    // 6.
    if (VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1")
        sweepMirror(keep, going, owner, {plan.remove.begin(), plan.remove.end()}, localFolders, localDocs);
    goingpages::forget(goingLength);

    // 7.
    char buf[64];
    std::snprintf(buf, sizeof buf, "linkTime %f", foundation::Clock::monotonic() - start);
    foundation::Log(buf);
    return report;
}

}  // namespace

void VQUserClass::ClearUnSaveDoc() { launchSweep(); }

SweepReport launchSweep() { return sweepWhole(nullptr); }

namespace {

constexpr int kSweepAttempts = 3;

// The time as files of the home are stamped now: anything made or changed
// from now on has a change time of at least this. Files are stamped by the
// coarse clock, and a filesystem that keeps whole seconds stamps the second.
timespec fileClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const std::string probe = (foundation::AppPaths::tmp() / ".file-clock").string();
    struct stat st;
    if (files::atomicWrite(probe, std::string_view()) && ::lstat(probe.c_str(), &st) == 0 && earlier(st.st_ctim, now))
        now = st.st_ctim;
    files::removeFile(probe);
    return now;
}

using SweepDone = std::function<void(const SweepReport&)>;

// What the launch settles before any row is read: the trees, the bounds a
// sweep after the launch keeps to, and the library all this belongs to.
struct SweepStart {
    std::filesystem::path storePath;
    std::string localFolders, localDocs;
    SweepBounds bounds;
    bool leftoversKnown = false;  // the launch's rows were read: bounds.leftovers holds their pages not saved
    std::weak_ptr<DataManager> manager;
    std::weak_ptr<coredata::PersistentStore> store;
    unsavedwork::Owner owner;  // whose leftovers the sweep clears

    // Another library since (a relaunch, a restore, iCloud turned on):
    // what was read or planned says nothing of this one.
    bool stillInUse() const {
        auto dm = manager.lock();
        auto inUse = store.lock();
        return dm && dm == DataManager::shareInstance() && inUse && inUse == dm->localcontext()->store() &&
               !dm->iCloudIsOn();
    }
};

// The rows as they are at the moment it is taken, to be read later on
// another thread: a connection of its own in a read transaction begun then,
// and the store's version before it: a commit since then shows as another
// version.
struct Snapshot {
    std::shared_ptr<coredata::PersistentStore> reader;
    std::optional<std::int64_t> dataVersion;
};

std::shared_ptr<Snapshot> takeSnapshot(const std::filesystem::path& storePath) {
    coredata::Error error;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->reader = coredata::PersistentStore::openReadOnly(storePath, LumadocModel(), &error);
    if (snapshot->reader) snapshot->dataVersion = snapshot->reader->dataVersion();
    if (!snapshot->reader || !snapshot->dataVersion || !snapshot->reader->beginRead(&error)) {
        foundation::Log("ClearUnSaveDoc: the store cannot be read: " + error.description());
        return nullptr;
    }
    return snapshot;
}

// What the sweep's reading thread found.
struct SweepFinding {
    enum class Kind {
        Unreadable,  // the store or the trees could not be read: nothing is to change
        OnMain,      // rows to repair or directories to return: the whole sweep runs on the main thread
        Planned,
    };
    Kind kind = Kind::Unreadable;
    SweepPlan plan;
    std::unordered_set<std::string> unsaved;  // the pages not saved, as read
};

// Reads the snapshot's rows and the two trees, and plans the sweep (any
// thread).
SweepFinding findSweep(Snapshot& snapshot, const SweepStart& start) {
    SweepFinding found;
    auto trees = listTrees(start.localFolders, start.localDocs);
    coredata::Error error;
    auto context = coredata::ManagedObjectContext::make(LumadocModel(), snapshot.reader);
    auto rows = readRows([&](const std::string& table, const std::vector<std::string>& columns) {
        return context->fetchProperties({table, nullptr, {}}, columns, &error);
    });
    snapshot.reader->endRead();
    if (!rows) {
        foundation::Log("ClearUnSaveDoc: the store cannot be read: " + error.description());
        return found;
    }
    // Pages not saved at the launch were left by the last run and go; any
    // other belongs to a capture or an import open since.
    found.unsaved = unsavedPages(*rows, start.owner);
    const auto& leftovers = start.leftoversKnown ? start.bounds.leftovers : found.unsaved;
    const bool leftoverPages = std::ranges::any_of(found.unsaved, [&](auto& n) { return leftovers.contains(n); });
    if (repairLinks(*rows, false) || leftoverPages) {
        found.kind = SweepFinding::Kind::OnMain;
        return found;
    }
    RowPaths paths(*rows, start.localFolders, start.localDocs);
    KeptPaths keep;
    auto cropped = keepNamed(*rows, paths, keep);
    auto [folderTree, docTree] = trees.get();
    if (!folderTree || !docTree) {
        foundation::Log("ClearUnSaveDoc: the document tree cannot be listed; nothing is removed");
        return found;
    }
    if (returnDocumentsByKey(*rows, paths, *folderTree, *docTree, false)) {
        found.kind = SweepFinding::Kind::OnMain;
        return found;
    }
    const auto going = goingRecord(*rows, start.bounds.goingPaths);
    LibraryOwnership owner(*rows, start.localFolders, start.localDocs, going);
    found.plan = planSweep(*rows, paths, *folderTree, *docTree, keep, going, owner, cropped, start.bounds.before);
    found.kind = SweepFinding::Kind::Planned;
    return found;
}

// Takes the rows as they are now; reads and plans them on another thread
// `readAfter` seconds from now, and carries the plan out on the main loop
// unless the library changed meanwhile.
// Whether the store's folder lies on a disk mounted read-only: the library
// then opens as it is and nothing in it can change.
bool onReadOnlyDisk(const std::filesystem::path& storePath) {
    struct statvfs disk{};
    return ::statvfs(storePath.parent_path().c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0;
}

void sweepAttempt(std::shared_ptr<SweepStart> start, SweepDone done, int attempt, double readAfter) {
    if (onReadOnlyDisk(start->storePath)) {
        // Nothing could be removed, and a second connection cannot read a
        // store whose shared-memory file cannot be made there.
        static bool told = false;
        if (!std::exchange(told, true))
            foundation::Tell("the library is on a read-only disk: it is shown as it is, and nothing in it can change");
        foundation::Log("ClearUnSaveDoc: the store's disk is read-only (" + start->storePath.parent_path().string() +
                        "); nothing is removed");
        return done(SweepReport{});
    }
    auto snapshot = takeSnapshot(start->storePath);
    if (!snapshot) return done(SweepReport{});
    auto read = [=] {
        foundation::dispatch_async(foundation::globalQueue(), [=] {
            auto found = std::make_shared<SweepFinding>(findSweep(*snapshot, *start));
            foundation::dispatch_async(foundation::mainQueue(), [=] {
                if (!start->stillInUse()) return;
                if (!start->leftoversKnown) {
                    start->bounds.leftovers = found->unsaved;
                    start->leftoversKnown = true;
                }
                if (found->kind == SweepFinding::Kind::OnMain) {
                    // Rows repaired or a directory returned under lists
                    // already built from them: they are built again.
                    auto report = sweepWhole(&start->bounds);
                    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
                    return done(report);
                }
                if (found->kind == SweepFinding::Kind::Unreadable) return done(SweepReport{});
                // A commit since the rows were read (a capture, an import, a
                // deletion) may name or tombstone files the plan did not know
                // of: the rows are read again.
                if (!storeTrustedForSweep()) return done(SweepReport{});
                if (snapshot->reader->dataVersion() != snapshot->dataVersion) {
                    if (attempt < kSweepAttempts) return sweepAttempt(start, done, attempt + 1, 0);
                    foundation::Log("ClearUnSaveDoc: the library kept changing; the sweep waits for the next launch");
                    return done(SweepReport{});
                }
                auto report = carryOut(found->plan, start->bounds.before);
                if (report.outcome == SweepReport::Outcome::Swept) goingpages::forget(start->bounds.goingLength);
                done(report);
            });
        });
    };
    if (readAfter <= 0) return read();
    foundation::dispatch_after(readAfter, foundation::mainQueue(), [=] {
        if (start->stillInUse()) read();
    });
}

}  // namespace

void startLaunchSweep(std::function<void(const SweepReport&)> done, double readAfter) {
    if (!done) done = [](const SweepReport&) {};
    auto dm = DataManager::shareInstance();
    if (!storeTrustedForSweep()) return done(SweepReport{});
    // With iCloud on, the sweep reads the local store and the Drive mirror
    // too: it runs here whole.
    auto store = dm->localcontext()->store();
    if (dm->iCloudIsOn() || !store) return done(launchSweep());

    auto start = std::make_shared<SweepStart>();
    {
        VQUserClass::TreeRootsScope roots;
        start->localFolders = VQUserClass::FolderPath();
        start->localDocs = VQUserClass::DocumentPath();
    }
    start->storePath = store->path();
    start->bounds.goingPaths = goingpages::recorded(&start->bounds.goingLength);
    start->bounds.before = fileClockNow();
    start->manager = dm;
    start->store = store;
    start->owner = unsavedwork::thisOwner();
    sweepAttempt(start, std::move(done), 1, readAfter);
}


// ---- moving and copying on disk ----

bool VQUserClass::ReNameWithPath(const std::string& path, const std::string& newName) {
    if (lastComponent(path) == newName) return true;
    auto target = files::checkedJoin(directoryOf(path), newName);
    if (!target) return false;
    return MoveItemAtPath(path, target->string());
}

bool VQUserClass::MoveItemAtPath(const std::string& from, const std::string& to) {
    return files::renameNoReplace(from, to);
}

bool VQUserClass::CopyItemAtPath(const std::string& from, const std::string& to) {
    return copyItem(from, ReturnNewPath(to));
}

void VQUserClass::CopyItemAtPathWithDestinationByName(const std::string& from, const std::string& to,
                                                      const NameBlock& block) {
    std::string path = ReturnNewPath(to);
    bool ok = copyItem(from, path);
    if (block) block(ok, ok ? lastComponent(path) : std::string(), path);
}

void VQUserClass::MoveItemAtPathWithDestinationByName(const std::string& from, const std::string& to,
                                                      const NameBlock& block) {
    std::string path = ReturnNewPath(to);
    bool ok = MoveItemAtPath(from, path);
    if (block) block(ok, ok ? lastComponent(path) : std::string(), path);
}

void VQUserClass::MoveFile(const std::shared_ptr<VqFile>& file, const std::shared_ptr<VqDoc>& doc,
                           const MoveFileBlock& block) {
    auto fail = [&] {
        if (block) block(false, "", doc);
    };
    if (!file || !doc) return fail();
    std::string dir = doc->docAbsolutePath();
    std::string source = file->fileImagePath();
    if (dir.empty() || source.empty() || !NewDocsByPath(dir)) return fail();

    // A name whose page and siblings are all free in the target (two moves in one second differ).
    const std::string name = pagenames::freePageName(dir, static_cast<std::int64_t>(doc->files().size()) + 1);

    std::vector<std::pair<std::string, std::string>> done;  // moves to undo on failure
    auto rollback = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) files::renameNoReplace(it->second, it->first);
    };
    if (!files::renameNoReplace(source, dir + "/" + name)) return fail();
    done.emplace_back(source, dir + "/" + name);

    std::string from = directoryOf(source);
    const std::pair<std::string, const char*> siblings[] = {{file->filePlaceholderName(), ".placeholder_"},
                                                             {file->fileOriginImageName(), ".original_"},
                                                             {file->fileCropImageName(), ".crop_"}};
    for (const auto& [recorded, prefix] : siblings) {
        if (recorded.empty() || !files::isSafeComponent(recorded)) continue;
        std::string src = from + "/" + recorded;
        if (!files::exists(src)) continue;  // a lost sibling is rebuilt later, it does not stop the move
        std::string dst = dir + "/" + prefix + name;
        if (!files::renameNoReplace(src, dst)) {
            rollback();
            return fail();
        }
        done.emplace_back(src, dst);
    }
    if (block) block(true, name, doc);
}

// ---- find-or-create and lookups ----

namespace {
// The first row of the parent and name: a tombstone comes back to life under
// a new key, a keyless row gets one, a live row stays; none: a new row with a key.
template <class T>
std::shared_ptr<T> findOrCreate(const char* table, const char* format, const std::string& parentKey,
                                const std::string& name, std::string (T::*key)() const,
                                void (T::*setKey)(std::string)) {
    auto rows = fetch<T>(table, format, {parentKey, name});
    if (rows && !rows->empty()) {
        auto row = rows->front();
        if (row->isDelete() == "1") {
            (row.get()->*setKey)(VQUserClass::getUniqueUUID());
            row->setIsDelete("0");
        } else if ((row.get()->*key)().empty()) {
            (row.get()->*setKey)(VQUserClass::getUniqueUUID());
        }
        return row;
    }
    auto row = std::dynamic_pointer_cast<T>(DataManager::shareInstance()->insertObjectByTableName(table));
    if (row) (row.get()->*setKey)(VQUserClass::getUniqueUUID());
    return row;
}
}  // namespace

std::shared_ptr<VqFolder> VQUserClass::searchFolder(const std::string& folderFk, const std::string& name) {
    // A deleted folder holds no name (those of earlier versions kept theirs):
    // it is never found by one, so its row keeps the deletion for other devices.
    return findOrCreate<VqFolder>("VqFolder", "folderFk = %@ && name = %@ && isDelete != '1'", folderFk, name,
                                  &VqFolder::folderPk, &VqFolder::setFolderPk);
}

std::shared_ptr<VqDoc> VQUserClass::searchDoc(const std::string& docFk, const std::string& name) {
    return findOrCreate<VqDoc>("VqDoc", "docFk = %@ && name = %@", docFk, name, &VqDoc::docPk, &VqDoc::setDocPk);
}

void VQUserClass::GetDocBydocPk(const std::string& docPk, const std::function<void(std::shared_ptr<VqDoc>)>& block) {
    if (!block) return;
    if (docPk.empty()) return block(nullptr);
    block(first<VqDoc>("VqDoc", "docPk = %@", {docPk}));
}

std::shared_ptr<VqFile> VQUserClass::GetFileByFilePk(const std::string& filePk) {
    return first<VqFile>("VqFile", "filePk = %@", {filePk});
}

std::map<std::string, std::vector<std::shared_ptr<coredata::ManagedObject>>> VQUserClass::dicWithArray(
    const std::vector<std::shared_ptr<coredata::ManagedObject>>& records, const std::string& keyPath) {
    std::map<std::string, std::vector<std::shared_ptr<coredata::ManagedObject>>> groups;
    for (auto& r : records)
        if (r) groups[r->valueForKey(keyPath).asString()].push_back(r);
    for (auto it = groups.begin(); it != groups.end();) {
        if (it->second.size() < 2) {
            it = groups.erase(it);
            continue;
        }
        std::stable_sort(it->second.begin(), it->second.end(), [](const auto& a, const auto& b) {
            return a->valueForKey("modifyDate").asDouble() > b->valueForKey("modifyDate").asDouble();
        });
        ++it;
    }
    return groups;
}

// ---- sibling names ----

namespace {
std::vector<std::string> namesOf(const std::optional<coredata::ObjectList>& rows) {
    std::vector<std::string> out;
    if (rows)
        for (auto& r : *rows) out.push_back(r->valueForKey("name").asString());
    return out;
}
}  // namespace

std::vector<std::string> VQUserClass::docNamesWithFk(const std::string& docFk) {
    return namesOf(DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", Predicate::withFormat("docFk = %@ && isDelete != '1'", {docFk})));
}

std::string VQUserClass::returnNameWithFk(const std::string& docFk, const std::string& name) {
    return uniqueSiblingName(docNamesWithFk(docFk), name);
}

std::string VQUserClass::iCloudreturnNameWithFk(const std::string& docFk, const std::string& name) {
    auto rows = DataManager::shareInstance()->iCloudDataArrayFromTableName(
        "VqDoc", Predicate::withFormat("docFk = %@ && isDelete != '1'", {docFk}));
    return uniqueSiblingName(namesOf(rows), name);
}

std::string VQUserClass::returnFolderNameWithFk(const std::string& folderFk, const std::string& name) {
    auto dm = DataManager::shareInstance();
    auto rows = dm->dataArrayFromTableName("VqFolder",
                                           Predicate::withFormat("folderFk = %@ && isDelete != '1'", {folderFk}));
    // Folder directories are named by the folder's name: the name must be free on disk too.
    std::string directory = FolderPath();
    if (!folderFk.empty()) {
        auto parent = first<VqFolder>("VqFolder", "folderPk = %@", {folderFk});
        directory = parent && !parent->folderPath().empty() ? parent->folderPath() + "/sub_Folder" : "";
    }
    return uniqueSiblingName(namesOf(rows), name, directory);
}
