/*
 * Moves, copies and creates documents, pages and folders while keeping the store's rows and the
 * directories on disk in step. A move changes the disk first and the rows second, and a failed
 * save puts the files back. A document copy lists its new directory as going until its rows are
 * saved. For moves and document copies iCloud Drive is told after the save has succeeded. DocsMove
 * does the moving of whole documents, in batches that share one save; a null folder stands for the
 * top level throughout.
 */
#include "library/model/VQMoveCopy.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "library/model/VQFolderRename.h"
#include "library/model/VQPublicLists.h"
#include "platform/coredata/Predicate.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopPoint.h"
#include "store/DataManager.h"
#include "store/GoingPages.h"
#include "store/Localization.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;
using foundation::Value;

namespace {

foundation::Date now() { return foundation::Clock::now(); }
std::shared_ptr<DataManager> dm() { return DataManager::shareInstance(); }
// A null folder gives an empty key, which the name lookups below take as the top level.
std::string levelKey(const std::shared_ptr<VqFolder>& folder) { return folder ? folder->folderPk() : std::string(); }

// Puts the document at the level (records only). A move is a change of the
// document: its date is stamped, which is what carries it through the iCloud merge.
void refile(const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqFolder>& folder) {
    doc->setModifyDate(now());
    if (folder) {
        // The key and the relationship both name the level, so they change together: anyDocIn
        // compares through doc_folder, while the name lookups work by key.
        doc->setDocFk(folder->folderPk());
        doc->setDoc_folder(folder);
        folder->setModifyDate(now());
    } else {
        doc->setDocFk("");
        doc->setDoc_folder(nullptr);
    }
}

// Nulls go first because the comparison dereferences its arguments. The stable sort keeps pages of
// equal order as they came: orders 3, 1, 1 become 1, 1, 3 with the two ones unswapped.
void sortByOrder(std::vector<std::shared_ptr<VqFile>>& pages) {
    pages.erase(std::remove(pages.begin(), pages.end(), nullptr), pages.end());
    std::stable_sort(pages.begin(), pages.end(), [](auto& a, auto& b) { return a->fileOrder() < b->fileOrder(); });
}

// The files the pages' rows name (each page's image, original, thumbnail and
// crop), copied from one document directory into a new one under the same
// names. Whatever else the directory holds is no page's: an older file of a
// rewrite waiting for the launch clean-up, or something nobody recorded;
// none of it is copied. A named file that is missing is skipped, as the
// source shows it; a file that cannot be copied fails the whole copy.
bool copyPageFiles(const std::vector<std::shared_ptr<VqFile>>& pages, const std::string& from, const std::string& to) {
    // A new directory: nothing of another copy is ever mixed in.
    if (files::exists(to) || !files::createDirectories(to)) return false;
    // Names already handled. Two pages, or two fields of one page, may name the same file, which
    // is then copied once.
    std::set<std::string> done;
    for (const auto& page : pages)
        for (const auto& name : {page->name(), page->fileOriginImageName(), page->filePlaceholderName(),
                                 page->fileCropImageName()}) {
            const std::string source = VqFile::pagePathIn(from, name), copy = VqFile::pagePathIn(to, name);
            if (source.empty() || copy.empty() || !done.insert(name).second || !files::exists(source)) continue;
            const bool ok = files::copyRegular(source, copy, coreimage::kMaxPictureFileBytes);
            foundation::stopPoint("copy-file-written");
            if (!ok) {
                // The whole directory can go because this call created it, so nothing else is
                // lost.
                files::removeAll(to);
                return false;
            }
        }
    return true;
}

}  // namespace

// Compares by key, so two objects for the same folder count as equal. Null equals null alone.
bool VQMoveCopy::ChargeFolder(const std::shared_ptr<VqFolder>& a, const std::shared_ptr<VqFolder>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    return a->folderPk() == b->folderPk();
}

bool VQMoveCopy::anyDocIn(const std::vector<std::shared_ptr<VqDoc>>& docs, const std::shared_ptr<VqFolder>& folder) {
    return std::any_of(docs.begin(), docs.end(),
                       [&](auto& d) { return d && ChargeFolder(d->doc_folder(), folder); });
}

std::string VQMoveCopy::basePath(const std::shared_ptr<VqFolder>& folder) {
    return folder ? folder->folderPath() : VQUserClass::DocumentPath();
}

// A batch of one. With infinite time the name fetch cannot use up the step, so a single call
// settles the document.
bool VQMoveCopy::MoveDoc(const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqFolder>& folder) {
    if (!doc) return false;
    DocsMove move({doc}, folder);
    move.step(std::numeric_limits<double>::infinity(), 1);
    return move.report().ok();
}

VQMoveCopy::DocsMove::DocsMove(std::vector<std::shared_ptr<VqDoc>> docs, std::shared_ptr<VqFolder> folder)
    : docs_(std::move(docs)), folder_(std::move(folder)) {}

// Works in three phases: directories are moved and rows changed in memory, then one save covers
// the batch, then iCloud Drive hears of each document. A false result means documents are left and
// the caller must call again.
bool VQMoveCopy::DocsMove::step(double seconds, std::size_t most) {
    if (finished()) return true;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    const std::string base = basePath(folder_);
    // The level's names once per batch (again after a failed save put names back).
    // A large level's fetch may take a turn of its own.
    if (!names_) {
        names_.emplace(VQUserClass::docNamesWithFk(levelKey(folder_)));
        // With a slice of 0.012 seconds, a fetch that takes 0.006 or more ends this call before
        // anything moves. The names stay in names_, so the next call goes straight to the
        // documents.
        if (elapsed() >= seconds / 2) return finished();
    }

    // What the steps after the loop need for each document: both paths, and whether there is a
    // directory to put back if the save fails.
    struct Moved {
        std::shared_ptr<VqDoc> doc;
        std::string oldPath, newPath;
        bool directoryMoved;
    };
    std::vector<Moved> moved;
    bool baseReady = false;
    // The first document is taken even when time is up, so each pass through the loop makes
    // progress. Documents that fail or are already in place count towards the limit too.
    for (std::size_t taken = 0; next_ < docs_.size() && taken < most && (taken == 0 || elapsed() < seconds); ++taken) {
        const auto& doc = docs_[next_++];
        if (!doc) {
            report_.failed++;
            continue;
        }
        // Read before refile, since the row names the new level afterwards and the old path is
        // still needed for undoing the move.
        std::string oldPath = doc->docAbsolutePath();
        std::string newPath = files::checkedJoinString(base, doc->docPk());
        if (base.empty() || oldPath.empty() || newPath.empty()) {
            foundation::Log("MoveDoc: no directory for " + doc->docPk());
            report_.failed++;
            continue;
        }
        // Counts as done with no new name, no date stamp and no save. Without this test the
        // document's own name would clash with itself and be changed.
        if (oldPath == newPath) {  // already at that level
            report_.done++;
            continue;
        }
        bool directoryMoved = false;
        // A document without a directory still changes level; directoryMoved stays false, so a
        // failed save leaves the disk alone for it.
        if (files::exists(oldPath)) {
            // The destination level first; the directory must land exactly on
            // <base>/<docPk>, the only place its row can name, and never
            // replaces what stands there.
            if (!baseReady && !files::isDirectory(base) && !files::createDirectories(base)) {
                foundation::Log("MoveDoc: cannot create " + base);
                report_.failed++;
                continue;
            }
            // From here on the destination is not looked up again in this batch.
            baseReady = true;
            if (!files::renameNoReplace(oldPath, newPath)) {
                foundation::Log("MoveDoc: cannot move " + oldPath + " to " + newPath);
                report_.failed++;
                continue;
            }
            directoryMoved = true;
        }
        std::string name = names_->freeName(doc->name());
        // Added at once because the rows are not saved yet. When two documents called "Scan"
        // arrive together, the second meets the first one's name here and gets another.
        names_->add(name);
        doc->setName(std::move(name));
        refile(doc, folder_);
        moved.push_back({doc, std::move(oldPath), std::move(newPath), directoryMoved});
    }
    // No row changed, so there is nothing to save; failures and documents already in place are in
    // the report by now.
    if (moved.empty()) return finished();

    foundation::stopPoint("move-docs-directories-moved");
    if (!dm()->save()) {
        // The rows stay where they were (the failed save undid them): so do the directories.
        for (auto& m : moved)
            if (m.directoryMoved) files::renameNoReplace(m.newPath, m.oldPath);
        // next_ is not turned back, so the documents of a failed batch are counted as failed and
        // not tried again.
        report_.failed += moved.size();
        names_.reset();
        return finished();
    }
    // Waits for the save, so that the iCloud copy does not follow a move that was undone. Both
    // paths are passed because the row no longer gives the old one.
    for (auto& m : moved)
        VQiCloudDrive::shared().handleDocFromiCloud(
            m.doc, 3, foundation::Dictionary{{"original", m.oldPath}, {"modified", m.newPath}}, nullptr);
    report_.done += moved.size();
    return finished();
}

// Returns the saved copy, or null when there is none. The order matters: the destination is
// recorded as going, the files are copied, the rows are made and saved, and the record is struck
// off last.
std::shared_ptr<VqDoc> VQMoveCopy::CopyDoc(const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqFolder>& folder) {
    if (!doc) return nullptr;
    std::string base = basePath(folder);
    std::string source = doc->docAbsolutePath();
    auto pages = doc->files();  // only what the document shows: saved, live pages
    bool hasDirectory = !source.empty() && files::isDirectory(source);
    // Pages without a directory are refused, because the new rows would name files that do not
    // exist. A document with neither pages nor a directory can still be copied and gets an empty
    // directory.
    if (base.empty() || (!hasDirectory && !pages.empty())) {
        foundation::Log("CopyDoc: nothing to copy the pages of " + doc->docPk() + " from");
        return nullptr;
    }
    if (!files::isDirectory(base) && !files::createDirectories(base)) {
        foundation::Log("CopyDoc: cannot create " + base);
        return nullptr;
    }
    auto copy = std::dynamic_pointer_cast<VqDoc>(dm()->insertObjectByTableName("VqDoc"));
    if (!copy) return nullptr;
    // The key comes first because it names the copy's directory. Being new, it also meets the
    // demand of copyPageFiles that the destination must not exist yet.
    copy->setDocPk(VQUserClass::getUniqueUUID());
    std::string destination = files::checkedJoinString(base, copy->docPk());
    // The copy's directory is listed as going until its rows are saved, as a
    // capture's new files are: a copy cut short goes at the next launch.
    if (destination.empty() || !goingpages::record({destination})) {
        foundation::Log("CopyDoc: cannot record the copy of " + doc->docPk());
        // The row is already in the store's context, so it is taken out here; otherwise a later
        // save of something else would store it.
        dm()->deleteManageObject(copy);
        return nullptr;
    }

    const bool copied = hasDirectory ? copyPageFiles(pages, source, destination) : files::createDirectories(destination);
    if (!copied) {
        foundation::Log("CopyDoc: cannot copy " + source + " to " + destination);
        dm()->deleteManageObject(copy);
        dm()->save();
        return nullptr;
    }

    auto stamp = now();
    copy->setCreateDate(stamp);
    copy->setModifyDate(stamp);
    // "Scan" becomes "Scan", a space and the localised word for a copy, and that name is then made
    // free at the destination level.
    copy->setName(VQUserClass::returnNameWithFk(levelKey(folder), doc->name() + " " + localizedText("title_Copy")));
    copy->setIsSave(true);
    copy->setIsDelete("0");
    copy->setIsStar(doc->isStar());
    if (folder) refile(copy, folder);
    for (auto& page : pages) {
        auto row = std::dynamic_pointer_cast<VqFile>(dm()->insertObjectByTableName("VqFile"));
        if (!row) continue;
        // File names carry over unchanged because copyPageFiles kept them. The page's own key and
        // its document key are new, so the two sets of rows stay apart.
        row->setName(page->name());
        row->setFileOriginImageName(page->fileOriginImageName());
        row->setFilePlaceholderName(page->filePlaceholderName());
        row->setFileCropImageName(page->fileCropImageName());
        row->setFileOrder(page->fileOrder());
        row->setFileSize(page->fileSize());
        row->setIsCover(page->isCover());
        row->setFileType(page->fileType());
        row->setFileOther1(page->fileOther1());
        row->setCreateDate(stamp);
        row->setModifyDate(stamp);
        row->setIsSave(true);
        row->setFilePk(VQUserClass::getUniqueUUID());
        row->setFileFk(copy->docPk());
        row->setFile_doc(copy);
    }
    foundation::stopPoint("copy-doc-rows-made");
    if (!dm()->save()) {
        // No row names the copied directory.
        files::removeAll(destination);
        return nullptr;
    }
    // Struck off after the save and not before: a stop in between would leave a directory that no
    // row names and no clean-up knows of.
    goingpages::strikeOff({destination});
    VQiCloudDrive::shared().handleDocFromiCloud(
        copy, 2, foundation::Dictionary{{"original", source}, {"modified", destination}, {"origincalDoc", Value(doc)}},
        nullptr);
    return copy;
}

// Neither limit cuts a step short, so the list goes through as one batch with one save, and a
// failed save puts back the documents of the whole batch.
VQMoveCopy::Report VQMoveCopy::MoveDocs(const std::vector<std::shared_ptr<VqDoc>>& docs,
                                        const std::shared_ptr<VqFolder>& folder) {
    DocsMove move(docs, folder);
    while (!move.step(std::numeric_limits<double>::infinity(), docs.size())) {
    }
    return move.report();
}

// Each document is copied and saved by itself, so one failure does not stop the rest. A null entry
// counts as failed.
VQMoveCopy::Report VQMoveCopy::CopyDocs(const std::vector<std::shared_ptr<VqDoc>>& docs,
                                        const std::shared_ptr<VqFolder>& folder) {
    Report r;
    for (auto& d : docs) (CopyDoc(d, folder) ? r.done : r.failed)++;
    return r;
}

// Moves pages one at a time with a save for each, so pages moved before a failure stay moved.
VQMoveCopy::Report VQMoveCopy::MovePages(std::vector<std::shared_ptr<VqFile>> pages,
                                         const std::shared_ptr<VqDoc>& target, bool targetIsNew) {
    Report r;
    sortByOrder(pages);
    if (pages.empty()) return r;
    // The first page's document stands for all of them: it alone is stamped here and renumbered at
    // the end, so the pages should come from one document.
    auto source = pages.front()->file_doc();
    // A move within the same document is refused, and all its pages count as failed.
    if (!target || (source && source->docPk() == target->docPk())) {
        r.failed = pages.size();
        return r;
    }
    if (source) source->setModifyDate(now());
    if (!targetIsNew) target->setModifyDate(now());
    dm()->save();

    for (auto& page : pages) {
        std::string oldPath = page->fileImagePath(), oldName = page->name();
        // Where each of its files lies now, to put them back when the row cannot follow.
        const std::string oldDir = page->file_doc() ? page->file_doc()->docAbsolutePath() : "";
        // In the same order as the prefixes used to put files back: image, placeholder, original,
        // crop. The two lists are matched by index, so they must change together.
        const std::vector<std::string> oldNames{page->name(), page->filePlaceholderName(), page->fileOriginImageName(),
                                                page->fileCropImageName()};
        bool moved = false;
        std::string newName;
        // The callback writes to locals that are read on the next line, so this relies on MoveFile
        // calling it before it returns. Success without a name counts as a failure, since the
        // names below are built from it.
        VQUserClass::MoveFile(page, target, [&](bool ok, const std::string& name, const std::shared_ptr<VqDoc>&) {
            moved = ok && !name.empty();
            newName = name;
        });
        if (!moved) {
            foundation::Log("MovePages: the image of " + page->filePk() + " did not move; the page stays");
            r.failed++;
            continue;
        }
        page->setFileFk(target->docPk());
        page->setModifyDate(now());
        page->setFile_doc(target);
        // Counted after the page has joined the target, so the page is included: a page moved into
        // a document of four gets order 5.
        page->setFileOrder(static_cast<std::int64_t>(target->files().size()));
        page->setIsCover(false);
        page->setName(newName);
        // The side files' names derive from the image's: "a.jpg" gives ".placeholder_a.jpg" and
        // ".original_a.jpg". A crop name is set just for a page that had one.
        page->setFilePlaceholderName(".placeholder_" + newName);
        page->setFileOriginImageName(".original_" + newName);
        if (!page->fileCropImageName().empty()) page->setFileCropImageName(".crop_" + newName);
        if (!dm()->save()) {
            const std::string newDir = target->docAbsolutePath();
            const char* prefixes[] = {"", ".placeholder_", ".original_", ".crop_"};
            // Puts each file back under its own old name, which need not match the prefix pattern.
            // A kind of file the page had no name for is skipped.
            for (size_t i = 0; i < oldNames.size(); ++i)
                if (!oldNames[i].empty() && !oldDir.empty())
                    files::renameNoReplace(newDir + "/" + prefixes[i] + newName, oldDir + "/" + oldNames[i]);
            r.failed++;
            continue;
        }
        VQiCloudDrive::shared().handleFileFromiCloud(
            page, 3, foundation::Dictionary{{"originpath", oldPath}, {"originname", oldName}}, nullptr);
        r.done++;
    }
    if (source) {
        // Closes the gaps left by the moved pages: when the second of four pages goes, orders 1,
        // 3, 4 become 1, 2, 3.
        std::int64_t order = 1;
        for (auto& left : source->files()) left->setFileOrder(order++);
        dm()->save();
    }
    return r;
}

// The pages may come from the target itself, as no test forbids it. A page that cannot be copied
// is counted and the others still go on.
VQMoveCopy::Report VQMoveCopy::CopyPages(std::vector<std::shared_ptr<VqFile>> pages,
                                         const std::shared_ptr<VqDoc>& target, bool targetIsNew) {
    Report r;
    sortByOrder(pages);
    if (pages.empty()) return r;
    if (!target) {
        r.failed = pages.size();
        return r;
    }
    if (!targetIsNew) target->setModifyDate(now());
    dm()->save();

    for (auto& page : pages) {
        // Both values are read before the copy is made, because the new page would change them. A
        // target with three pages gives order 4; an empty one gives order 1 and lets the copy take
        // over the page's cover flag.
        bool targetEmpty = target->doc_file().empty();
        std::int64_t order = static_cast<std::int64_t>(target->files().size()) + 1;
        // A page with no such file passes an empty path, instead of one built from an empty name.
        std::string thumbnail = page->filePlaceholderName().empty() ? "" : page->filePlaceholderImagePath();
        std::string original = page->fileOriginImageName().empty() ? "" : page->fileOriginImagePath();
        auto copy = VQUserClass::copyFileWithFolder(nullptr, page->fileImagePath(), target, original, thumbnail, order);
        if (!copy) {
            foundation::Log("CopyPages: the image of " + page->filePk() + " could not be copied");
            r.failed++;
            continue;
        }
        if (targetEmpty) copy->setIsCover(page->isCover());
        copy->setIsSave(true);
        copy->setFile_doc(target);
        copy->setFilePk(VQUserClass::getUniqueUUID());
        copy->setFileFk(target->docPk());
        // The copied page keeps the dates of its source, whereas CopyDoc stamps its new rows with
        // the present time.
        copy->setCreateDate(page->createDate());
        copy->setModifyDate(page->modifyDate());
        copy->setFileOther1(page->fileOther1());
        dm()->save();
        VQiCloudDrive::shared().handleFileFromiCloud(copy, 2, foundation::Dictionary{{"originfile", Value(page)}},
                                                     nullptr);
        r.done++;
    }
    target->coverFile();  // a target that had no pages gets its first page as cover
    return r;
}

// Returns the new folder, or null when the name is empty or blank or the parent may take no more
// folders. The name is cut to 255 bytes first, so the tests see what would be stored.
std::shared_ptr<VqFolder> VQMoveCopy::NewFolder(const std::shared_ptr<VqFolder>& parent, const std::string& typed) {
    std::string name = VQFolderRename::capName(typed);
    if (name.empty() || VQString::isBlank(name) || !VQPublicLists::CanCreateFolder(parent)) return nullptr;
    std::string parentKey = levelKey(parent);
    std::string container = parent ? parent->folderPath() : VQUserClass::FolderPath();
    if (container.empty()) return nullptr;
    // Subfolders live one level down, in a directory of their own inside the parent's, while
    // top-level folders lie directly under FolderPath().
    if (parent) container += "/sub_Folder";
    // The clash test looks at the folder's directory (its safe form) and at
    // the live folders of the level; the row keeps the typed name.
    std::string dir = container + "/" + VQUserClass::folderDirectoryName(name);
    // Rows marked deleted are left out, so a deleted folder's name does not count as taken by this
    // query.
    auto live = dm()->dataArrayFromTableName(
        "VqFolder",
        coredata::Predicate::withFormat("folderFk == %@ && isDelete != %@ && name == %@", {parentKey, "1", name}));
    // Either clash is enough to look for another name, since a directory may stand there without a
    // live row and a live row may have lost its directory.
    if (!VQUserClass::CanCreateFolderPath(dir) || (live && !live->empty()))
        name = VQUserClass::returnFolderNameWithFk(parentKey, name);
    auto folder = VQUserClass::searchFolder(parentKey, name);
    if (!folder) return nullptr;
    folder->setName(name);
    auto stamp = now();
    folder->setCreateDate(stamp);
    folder->setModifyDate(stamp);
    folder->setIsSave(true);
    folder->setFolderPk(VQUserClass::getUniqueUUID());
    if (parent) {
        folder->setFolderFk(parentKey);
        folder->setFather_folder(parent);
        parent->setModifyDate(stamp);
    }
    // Asked for after the name and parent are set, because the path follows from the row.
    std::string path = folder->folderPath();
    if (!path.empty() && !files::isDirectory(path)) files::createDirectories(path);
    dm()->save();
    return folder;
}

// The name needs no directory form and no byte limit here, because a document's directory is named
// by its key.
std::shared_ptr<VqDoc> VQMoveCopy::NewDoc(const std::shared_ptr<VqFolder>& folder, const std::string& typed) {
    if (typed.empty() || VQString::isBlank(typed)) return nullptr;
    std::string level = levelKey(folder);
    std::string name = VQUserClass::returnNameWithFk(level, typed);
    auto doc = VQUserClass::searchDoc(level, name);
    if (!doc) return nullptr;
    // A key the row already has is kept, since the directory made below is named after it.
    if (doc->docPk().empty()) doc->setDocPk(VQUserClass::getUniqueUUID());
    doc->setName(name);
    auto stamp = now();
    doc->setCreateDate(stamp);
    doc->setModifyDate(stamp);
    doc->setIsSave(true);
    doc->setIsDelete("0");
    // Sets the level's key and relationship, and stamps the folder as changed when there is one.
    refile(doc, folder);
    std::string dir = files::checkedJoinString(basePath(folder), doc->docPk());
    if (!dir.empty() && !files::isDirectory(dir)) files::createDirectories(dir);
    dm()->save();
    return doc;
}
