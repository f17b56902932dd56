#include "sync/VQiCloudContainerDrive.h"

#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include <unistd.h>

#include "platform/cloud/ICloudContainer.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/SupersededFiles.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

bool iCloudOn() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

void call(const VQiCloudDrive::Done& block, bool ok) {
    if (block) block(ok);
}

// `path` with the whole-component prefix `root` replaced by `twin`; nothing
// unless path lies strictly inside root.
std::optional<std::string> rebase(const std::string& path, const std::string& root, const std::string& twin) {
    if (path.empty() || root.empty() || twin.empty()) return std::nullopt;
    fs::path p = fs::path(path).lexically_normal(), r = fs::path(root).lexically_normal();
    if (!files::isInside(r, p)) return std::nullopt;
    auto out = (fs::path(twin) / p.lexically_relative(r)).lexically_normal();
    if (!files::isInside(twin, out)) return std::nullopt;
    return out.string();
}

bool contains(const std::string& path, const std::string& root) {
    return !root.empty() && (files::isInside(root, path) || fs::path(path).lexically_normal() == fs::path(root).lexically_normal());
}

// `step` puts something into the directory of `to`, made first when
// missing. A directory left empty goes when the mirror loses its last file
// (removeEmptyDirectoriesAbove), so one just made or found may be gone by
// the time the step runs: then it is made again and the step tried once more.
bool intoDirectoryOf(const std::string& to, const std::function<bool()>& step) {
    const auto parent = fs::path(to).parent_path();
    files::createDirectories(parent);
    if (step()) return true;
    return !files::isDirectory(parent) && files::createDirectories(parent) && step();
}

bool moveNoReplace(const std::string& from, const std::string& to, std::string* error) {
    if (from.empty() || to.empty()) {
        if (error) *error = "no path";
        return false;
    }
    if (!intoDirectoryOf(to, [&] { return files::renameNoReplace(from, to); })) {
        if (error) *error = files::exists(to) ? "destination exists" : (files::exists(from) ? "move failed" : "source missing");
        return false;
    }
    return true;
}

// A deleted folder, or one inside a deleted folder, gets no directory in
// the mirror (a lookup of its path, as a deletion of its documents makes,
// creates nothing).
// An empty directory of the iCloud folder goes, and so do those it leaves
// empty above it; one that holds anything stays.
void removeDirectoryIfEmpty(const std::string& dir) {
    if (!files::exists(dir) || ::rmdir(dir.c_str()) == 0) VQiCloudDrive::removeEmptyDirectoriesAbove(dir);
}

// The copies in the iCloud folder of files a change here left behind (a page
// deleted, a document or a page moved, a folder renamed) that the change did
// not take itself: while iCloud is off nothing is written there, and a move
// may find its destination taken. They are listed as going, and taken once
// iCloud is on and the rows are merged (supersededfiles::takeCopiesGoing),
// unless a live row names them again. A device that has no iCloud folder
// has no copies.
void copiesLeftBehind(const std::vector<std::string>& localPaths) {
    if (cloud::ICloudContainer::containerURL()) supersededfiles::recordCopiesGoing(localPaths);
}

// The local files of a page moved into another document, where they lay
// before ("originpath", the image, and "originname", the original's page name).
std::vector<std::string> movedPageFiles(const foundation::Value& attributes) {
    const auto image = attributes["originpath"].asString(), name = attributes["originname"].asString();
    std::vector<std::string> paths{image};
    if (!image.empty() && !name.empty())
        paths.push_back(files::checkedJoinString(fs::path(image).parent_path().string(), ".original_" + name));
    return paths;
}

// The files of the document's pages (only those this device knows) in the directory it left.
std::vector<std::string> pageFilesIn(const std::shared_ptr<VqDoc>& doc, const std::string& directory) {
    std::vector<std::string> paths;
    if (directory.empty()) return paths;
    for (auto& page : doc->doc_file())
        if (page && page->isDelete() != "1")
            for (const auto& name : {page->name(), page->fileOriginImageName()})
                if (auto path = VqFile::pagePathIn(directory, name); !name.empty() && !path.empty()) paths.push_back(path);
    return paths;
}

bool inDeletedFolder(std::shared_ptr<VqFolder> folder) {
    std::set<const VqFolder*> seen;  // the rows come from other devices: a loop of parents ends here
    for (; folder && seen.insert(folder.get()).second; folder = folder->father_folder())
        if (folder->isDelete() == "1") return true;
    return false;
}

std::string tempSibling(const fs::path& target) {
    return (target.parent_path() / ("." + target.filename().string() + ".part-" + foundation::makeUUIDString())).string();
}

}  // namespace

// ---- copies ----

bool VQiCloudContainerDrive::copyFileNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || files::exists(to)) return false;
    auto size = files::fileSize(from);
    if (!size || *size == 0) return false;
    auto temp = tempSibling(to);
    // The container is written by other devices: never a link, a FIFO or a file past the picture cap.
    if (!intoDirectoryOf(to, [&] { return files::copyRegular(from, temp, coreimage::kMaxPictureFileBytes, files::Links::refuse); }))
        return false;
    if (!files::renameNoReplace(temp, to)) {
        files::removeFile(temp);
        return false;
    }
    return true;
}

bool VQiCloudContainerDrive::copyTreeNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || !files::isDirectory(from) || files::exists(to)) return false;
    auto temp = tempSibling(to);
    std::error_code ec;
    intoDirectoryOf(to, [&] {
        files::removeAll(temp);  // what a copy cut short made
        fs::copy(from, temp, fs::copy_options::recursive, ec);
        return !ec;
    });
    if (ec || !files::renameNoReplace(temp, to)) {
        files::removeAll(temp);
        return false;
    }
    return true;
}

// ---- roots ----

std::optional<std::string> VQiCloudContainerDrive::GetiCloudFileByName(const std::string& name) {
    auto container = cloud::ICloudContainer::containerURL();
    if (!container) {
        foundation::Log("尚未开启iCloud功能");
        return std::nullopt;
    }
    auto folder = *container / "Lumadoc";
    if (name.empty()) return folder.string();
    // A named folder is made when missing, and every path of the copy starts
    // at one: none while the container may not be written.
    if (!cloud::ICloudContainer::writesAllowed()) return std::nullopt;
    auto path = files::checkedJoin(folder, name);
    if (!path) return std::nullopt;
    if (!files::isDirectory(*path) && !files::createDirectories(*path)) return std::nullopt;
    return path->string();
}

std::optional<std::string> VQiCloudContainerDrive::GetiCloudDocument() { return GetiCloudFileByName("Documents"); }

std::optional<std::string> VQiCloudContainerDrive::GetiCloudFolder() { return GetiCloudFileByName("Folders"); }

std::optional<std::string> VQiCloudContainerDrive::mirrorPath(const std::string& localPath, bool inFolders) {
    auto root = inFolders ? GetiCloudFolder() : GetiCloudDocument();
    if (!root) return std::nullopt;
    return rebase(localPath, inFolders ? VQUserClass::FolderPath() : VQUserClass::DocumentPath(), *root);
}

std::optional<std::string> VQiCloudContainerDrive::localPathForMirror(const std::string& mirror) {
    auto folders = GetiCloudFolder(), docs = GetiCloudDocument();
    if (!folders || !docs) return std::nullopt;
    if (contains(mirror, *folders)) return rebase(mirror, *folders, VQUserClass::FolderPath());
    return rebase(mirror, *docs, VQUserClass::DocumentPath());
}

std::optional<std::string> VQiCloudContainerDrive::CreateiCloudFolder(const std::shared_ptr<VqFolder>& folder) {
    if (!folder) return std::nullopt;
    auto path = mirrorPath(folder->folderPath(), true);
    if (!path) {
        foundation::Log("iCloud folder: no mirror path for \"" + folder->name() + "\"");
        return std::nullopt;
    }
    if (!inDeletedFolder(folder) && !files::isDirectory(*path) && !files::createDirectories(*path))
        foundation::Log("iCloud folder: cannot create " + *path);
    return path;
}

CopyTally::~CopyTally() {
    if (done) foundation::dispatch_async(foundation::mainQueue(), [done = std::move(done), whole = whole.load()] { done(whole); });
}

void VQiCloudContainerDrive::CreateLocalFolders(const std::vector<std::shared_ptr<VqFolder>>& folders,
                                               std::shared_ptr<CopyTally> tally) {
    VQUserClass::TreeRootsScope once;  // every folder's path starts at the same root
    const auto root = VQUserClass::FolderPath();
    std::vector<std::string> paths;
    std::set<const VqFolder*> seen;  // the rows come from other devices: a loop of parents ends here
    std::vector<std::shared_ptr<VqFolder>> next(folders.rbegin(), folders.rend());
    // Which folders have subfolders, in one query: a fetch for each of
    // thousands of folders would hold the main thread.
    std::optional<std::unordered_set<std::int64_t>> parents;
    if (!folders.empty() && folders.front())
        if (auto ctx = folders.front()->managedObjectContext()) parents = ctx->referencedKeys("VqFolder", "father_folder");
    while (!next.empty()) {
        auto folder = std::move(next.back());
        next.pop_back();
        if (!folder || folder->isDelete() == "1" || !seen.insert(folder.get()).second) continue;
        auto path = folder->folderPath();
        if (!path.empty() && files::isInside(root, path)) paths.push_back(std::move(path));
        if (parents && !parents->contains(folder->primaryKey())) continue;
        auto subs = folder->sub_folder();
        next.insert(next.end(), subs.rbegin(), subs.rend());
    }
    if (paths.empty()) return;
    foundation::dispatch_async(foundation::globalQueue(), [paths = std::move(paths), tally = std::move(tally)] {
        for (const auto& path : paths)
            if (!files::isDirectory(path) && !files::createDirectories(path)) {
                foundation::Log("CreateLocalFolder: cannot create " + path);
                if (tally) tally->whole = false;
            }
    });
}

// The roots of both trees, found once for many documents, and the folders
// whose mirror directory is made already.
struct VQiCloudContainerDrive::Roots {
    std::optional<std::string> mirrorDocs, mirrorFolders;
    std::string localDocs = VQUserClass::DocumentPath(), localFolders = VQUserClass::FolderPath();
    std::map<std::shared_ptr<VqFolder>, std::optional<Directories>> folders;
};

std::optional<VQiCloudContainerDrive::Directories> VQiCloudContainerDrive::folderDirectoriesIn(
    const std::shared_ptr<VqFolder>& folder, Roots& roots) {
    auto [at, isNew] = roots.folders.try_emplace(folder);
    if (!isNew) return at->second;
    if (!roots.mirrorFolders) return std::nullopt;
    auto local = folder->folderPath();
    auto mirror = rebase(local, roots.localFolders, *roots.mirrorFolders);
    if (!mirror) {
        foundation::Log("iCloud folder: no mirror path for \"" + folder->name() + "\"");
        return std::nullopt;
    }
    if (!inDeletedFolder(folder) && !files::isDirectory(*mirror) && !files::createDirectories(*mirror))
        foundation::Log("iCloud folder: cannot create " + *mirror);
    at->second = Directories{std::move(local), std::move(*mirror)};
    return at->second;
}

std::optional<VQiCloudContainerDrive::Directories> VQiCloudContainerDrive::docDirectoriesIn(
    const std::shared_ptr<VqDoc>& doc, Roots& roots) {
    if (!doc) return std::nullopt;
    std::optional<Directories> parent;
    if (auto folder = doc->doc_folder()) parent = folderDirectoriesIn(folder, roots);
    else if (roots.mirrorDocs) parent = Directories{roots.localDocs, *roots.mirrorDocs};
    if (!parent) return std::nullopt;
    // The document's directory is named by its key, one component inside its parent's.
    Directories dirs{files::checkedJoinString(parent->local, doc->docPk()),
                     files::checkedJoinString(parent->mirror, doc->docPk())};
    if (dirs.local.empty() || dirs.mirror.empty()) return std::nullopt;
    return dirs;
}

std::optional<std::string> VQiCloudContainerDrive::docDirectory(const std::shared_ptr<VqDoc>& doc) {
    Roots roots;
    roots.mirrorDocs = GetiCloudDocument();
    roots.mirrorFolders = GetiCloudFolder();
    auto dirs = docDirectoriesIn(doc, roots);
    if (!dirs) return std::nullopt;
    return dirs->mirror;
}

// ---- uploads ----

void VQiCloudContainerDrive::addDocToiCloud(const std::shared_ptr<VqDoc>& doc, const Done&) {
    if (!iCloudOn() || !doc) return;
    auto dir = docDirectory(doc);
    if (!dir) return;
    if (!files::isDirectory(*dir)) files::createDirectories(*dir);
    // The paths are read here, on the main thread; the copies run on the global queue.
    uploadPageFiles(pageFilePairs(doc->files()));
}

VQiCloudContainerDrive::VQiCloudContainerDrive() { supersededfiles::listen(); }

VQiCloudContainerDrive::PathPairs VQiCloudContainerDrive::pageFilePairs(const std::vector<std::shared_ptr<VqFile>>& pages,
                                                                      PathPairs* thumbnails) {
    VQUserClass::TreeRootsScope once;  // every folder's path starts at the same root
    std::map<std::shared_ptr<VqDoc>, std::optional<Directories>> known;
    std::vector<std::pair<std::string, std::string>> pairs;
    Roots roots;
    roots.mirrorDocs = GetiCloudDocument();
    roots.mirrorFolders = GetiCloudFolder();
    for (const auto& page : pages) {
        auto doc = page ? page->file_doc() : nullptr;
        if (!doc) continue;
        auto [at, isNew] = known.try_emplace(doc);
        if (isNew) at->second = docDirectoriesIn(doc, roots);
        if (!at->second) continue;
        std::vector<std::string> names;
        if (!page->fileOriginImageName().empty()) names.push_back(page->fileOriginImageName());
        names.push_back(page->name());
        for (const auto& name : names) {
            auto local = VqFile::pagePathIn(at->second->local, name);
            auto mirror = files::checkedJoinString(at->second->mirror, name);
            if (!local.empty() && !mirror.empty()) pairs.emplace_back(std::move(local), std::move(mirror));
        }
        if (thumbnails && !page->filePlaceholderName().empty()) {
            auto image = VqFile::pagePathIn(at->second->local, page->name());
            auto thumbnail = VqFile::pagePathIn(at->second->local, page->filePlaceholderName());
            if (!image.empty() && !thumbnail.empty()) thumbnails->emplace_back(std::move(image), std::move(thumbnail));
        }
    }
    return pairs;
}

void VQiCloudContainerDrive::uploadPageFiles(std::vector<std::pair<std::string, std::string>> copies,
                                             std::shared_ptr<CopyTally> tally) {
    if (!iCloudOn() || copies.empty()) return;
    foundation::dispatch_async(foundation::globalQueue(), [copies = std::move(copies), tally = std::move(tally)] {
        for (const auto& [from, to] : copies) {
            // iCloud turned off meanwhile: the rest stays on the device.
            if (!cloud::ICloudContainer::writesAllowed()) {
                if (tally) tally->whole = false;
                return;
            }
            if (files::exists(to) || !files::exists(from)) continue;
            bool ok = copyFileNoReplace(from, to);
            if (!ok && files::exists(to)) continue;  // another upload of the same page was first
            foundation::Log(std::string(to.find("/.original_") != std::string::npos ? "origin保存iCloud" : "file保存iCloud") +
                            (ok ? "成功" : "失败"));
            if (!ok && tally) tally->whole = false;
        }
    });
}

void VQiCloudContainerDrive::addFilesToiCloud(const std::vector<std::shared_ptr<VqFile>>& files) {
    // The paths are read here, on the main thread; the directories and copies are made on the global queue.
    uploadPageFiles(pageFilePairs(files));
}

void VQiCloudContainerDrive::addFileToiCloud(const std::shared_ptr<VqFile>& file, const Done&) {
    if (!iCloudOn() || !file) return;
    auto doc = file->file_doc();
    if (!doc) return;
    auto dir = docDirectory(doc);
    if (!dir) return;
    if (!files::isDirectory(*dir)) files::createDirectories(*dir);
    uploadPageFiles(pageFilePairs({file}));
}

// ---- changes ----

void VQiCloudContainerDrive::handleDocFromiCloud(const std::shared_ptr<VqDoc>& doc, int type,
                                                 const foundation::Value& attributes, const Done& block) {
    if (!iCloudOn() && type == 3 && doc) copiesLeftBehind(pageFilesIn(doc, attributes["original"].asString()));
    if (!iCloudOn() || !doc || doc->name().empty()) return;
    if (type < 0 || type > 3) return;
    if (!GetiCloudFileByName("")) return call(block, false);
    bool inFolder = doc->doc_folder() != nullptr;
    std::string error;
    switch (type) {
        case 0: {
            auto dir = docDirectory(doc);
            if (!dir) return call(block, false);
            // The files of the pages this device deletes: a page another
            // device added meanwhile keeps its files (and the directory)
            // until its own deletion reaches them, or a later change brings
            // the document back with it.
            bool ok = true;
            for (auto& page : doc->doc_file())
                if (page)
                    for (auto& p : {mirrorPath(page->fileImagePath(), inFolder), mirrorPath(page->fileOriginImagePath(), inFolder)})
                        if (p && files::isInside(*dir, *p) && files::exists(*p) && !files::removeFile(*p)) ok = false;
            foundation::Log(std::string("iCloud删除") + (ok ? "成功" : "失败 " + *dir));
            removeDirectoryIfEmpty(*dir);
            return call(block, ok);
        }
        case 1: {
            auto source = mirrorPath(doc->docAbsolutePath(), inFolder);
            auto original = attributes["original"].asString(), modified = attributes["modified"].asString();
            if (!source || original.empty()) return call(block, false);
            // The replaced text must be whole path components of the path.
            fs::path s(*source), o(original), m(modified);
            std::vector<std::string> parts, from, to;
            for (auto& c : s) parts.push_back(c.string());
            for (auto& c : o) from.push_back(c.string());
            for (auto& c : m) to.push_back(c.string());
            std::optional<std::string> dest;
            for (size_t i = 0; i + from.size() <= parts.size() && !dest; ++i) {
                if (!std::equal(from.begin(), from.end(), parts.begin() + long(i))) continue;
                fs::path d;
                for (size_t k = 0; k < i; ++k) d /= parts[k];
                for (auto& c : to) d /= c;
                for (size_t k = i + from.size(); k < parts.size(); ++k) d /= parts[k];
                dest = d.lexically_normal().string();
            }
            auto root = inFolder ? GetiCloudFolder() : GetiCloudDocument();
            if (!dest || !root || !files::isInside(*root, *dest)) return call(block, false);
            return call(block, moveNoReplace(*source, *dest, &error));
        }
        case 2: {
            auto sourceDoc = attributes["origincalDoc"].objectAs<VqDoc>();
            if (auto folder = doc->doc_folder()) CreateiCloudFolder(folder);
            auto dest = mirrorPath(attributes["modified"].asString(), inFolder);
            auto source = mirrorPath(attributes["original"].asString(), sourceDoc && sourceDoc->doc_folder());
            if (!dest || !source) return call(block, false);
            return call(block, copyTreeNoReplace(*source, *dest));
        }
        case 3: {
            if (auto folder = doc->doc_folder()) CreateiCloudFolder(folder);
            auto dest = mirrorPath(attributes["modified"].asString(), inFolder);
            auto original = attributes["original"].asString();
            auto source = mirrorPath(original, contains(original, VQUserClass::FolderPath()));
            if (!dest || !source) return call(block, false);
            bool ok = moveNoReplace(*source, *dest, &error);
            if (ok) removeEmptyDirectoriesAbove(*source);
            else copiesLeftBehind(pageFilesIn(doc, original));
            return call(block, ok);
        }
    }
}

void VQiCloudContainerDrive::handleFileFromiCloud(const std::shared_ptr<VqFile>& file, int type,
                                                  const foundation::Value& attributes, const Done& block) {
    if (!iCloudOn() && file && file->isSave()) {
        if (type == 0) copiesLeftBehind({file->fileImagePath(), file->fileOriginImagePath()});
        if (type == 3) copiesLeftBehind(movedPageFiles(attributes));
    }
    if (!iCloudOn() || !file || !file->isSave()) return;
    if (type != 0 && type != 2 && type != 3) return;
    if (!GetiCloudFileByName("")) return call(block, false);
    auto doc = file->file_doc();
    bool inFolder = doc && doc->doc_folder();
    auto image = mirrorPath(file->fileImagePath(), inFolder);
    auto origin = mirrorPath(file->fileOriginImagePath(), inFolder);
    std::string error;
    if (type == 0) {
        bool ok = true;
        for (auto& p : {image, origin})
            if (p && files::exists(*p) && !files::removeFile(*p)) ok = false;
        foundation::Log(std::string("iCloud delete") + (ok ? "成功" : "失败"));
        if (image) removeEmptyDirectoriesAbove(*image);
        return call(block, ok);
    }
    if (doc) docDirectory(doc);  // the new document directory, created when missing
    if (doc)
        if (auto dir = docDirectory(doc)) files::createDirectories(*dir);
    if (!image || !origin) return call(block, false);
    if (type == 3) {
        auto originPath = attributes["originpath"].asString(), originName = attributes["originname"].asString();
        auto oldImage = mirrorPath(originPath, contains(originPath, VQUserClass::FolderPath()));
        auto oldOrigin = oldImage && !originName.empty()
                             ? files::checkedJoinString(fs::path(*oldImage).parent_path().string(), ".original_" + originName)
                             : std::string();
        bool ok = oldImage && moveNoReplace(*oldImage, *image, &error);
        ok = moveNoReplace(oldOrigin, *origin, &error) && ok;
        if (!ok) copiesLeftBehind(movedPageFiles(attributes));
        foundation::Log(std::string("iCloud move") + (ok ? "成功" : "失败 " + error));
        if (oldImage) removeEmptyDirectoriesAbove(*oldImage);
        return call(block, ok);
    }
    // type 2
    auto source = attributes["originfile"].objectAs<VqFile>();
    auto sourceDoc = source ? source->file_doc() : nullptr;
    bool sourceInFolder = sourceDoc && sourceDoc->doc_folder();
    auto oldImage = source ? mirrorPath(source->fileImagePath(), sourceInFolder) : std::nullopt;
    auto oldOrigin = source ? mirrorPath(source->fileOriginImagePath(), sourceInFolder) : std::nullopt;
    bool ok = oldImage && copyFileNoReplace(*oldImage, *image);
    ok = oldOrigin && copyFileNoReplace(*oldOrigin, *origin) && ok;
    foundation::Log(std::string("iCloud copy") + (ok ? "成功" : "失败"));
    call(block, ok);
}

void VQiCloudContainerDrive::handleFolderFromiCloud(const std::shared_ptr<VqFolder>& folder, int type,
                                                    const foundation::Value& attributes, const Done& block) {
    if (!iCloudOn() && type == 1 && folder) copiesLeftBehind(supersededfiles::filesOf(folder));
    if (!iCloudOn() || !folder) return;
    if (type != 0 && type != 1) return;
    if (!GetiCloudFileByName("")) return call(block, false);
    auto dir = mirrorPath(folder->folderPath(), true);
    if (!dir) return call(block, false);
    if (type == 0) {
        // Its documents and folders leave by their own deletions, which
        // take the directory once it is empty; one another device put there
        // meanwhile keeps it.
        removeDirectoryIfEmpty(*dir);
        return call(block, true);
    }
    auto modified = attributes["modified"].asString();
    auto local = folder->folderPath();
    auto renamed = files::checkedJoinString(fs::path(local).parent_path().string(), VQUserClass::folderDirectoryName(modified));
    auto dest = mirrorPath(renamed, true);
    std::string error;
    if (!dest) return call(block, false);
    const bool ok = moveNoReplace(*dir, *dest, &error);
    if (!ok) copiesLeftBehind(supersededfiles::filesOf(folder));
    call(block, ok);
}

