/*
 * Gives the paths of the library's directories under the app's documents directory, lists them
 * flat or as whole trees, and creates new ones. The getters for directories below the documents
 * root make them on first access, while the zip getters only build a path. Both whole-tree
 * listings run through collectTree, which fills the caller's vectors by way of a TreeWalk. While a
 * TreeRootsScope is alive on a thread, the two tree roots are worked out once and kept in
 * thread-local state. CreatePath and CreateDocByPath report a failed creation; the getters return
 * the path regardless.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "store/TreeListing.h"
#include "store/VQUserClass.h"
#include "store/WriteFailure.h"

namespace files = foundation::files;

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string child(const std::string& name) { return (foundation::AppPaths::documents() / name).string(); }

// Creates the directory when nothing is there; an existing file is left alone.
std::string createdOnAccess(const std::string& path, bool logNew) {
    if (!files::exists(path) && files::createDirectories(path) && logNew) foundation::Log(path);
    return path;
}

std::vector<std::string> listing(const std::string& path) {
    auto names = files::listDirectory(path);
    std::vector<std::string> out;
    // A directory that cannot be listed looks the same as an empty one to the callers.
    if (!names) return out;
    for (auto& n : *names)
        if (n != ".DS_Store") out.push_back(n);
    return out;
}

struct Entry {
    std::string_view name;  // into the walk's buffer of its depth
    bool isDirectory;
};

// One walk of a tree: a listing buffer per depth, kept for the whole walk.
struct TreeWalk {
    std::deque<std::vector<char>> buffers;  // a deque: deeper levels never move shallower ones
    std::vector<std::string>& out;
    std::vector<bool>* directories = nullptr;  // beside `out`, when asked for
};

// The entries of an open directory by name ("." and ".." left out), read
// with getdents64 into the walk's buffer of this depth; nothing when reading
// fails.
std::optional<std::vector<Entry>> readEntries(int fd, TreeWalk& walk, size_t depth) {
    // One new buffer is enough, because a walk reaches depth n + 1 only after depth n has its
    // buffer. Directories at the same depth reuse it, so entries of an earlier sibling must not be
    // used once the next one is read.
    if (walk.buffers.size() <= depth) walk.buffers.emplace_back(32768);
    auto& buffer = walk.buffers[depth];
    size_t used = 0;
    for (;;) {
        // With 30000 of 32768 bytes used, 2768 are left, so the buffer doubles to 65536. Resizing
        // can move the bytes, which is why the entries, whose names point into them, are built
        // only after the last read.
        if (buffer.size() - used < 4096) buffer.resize(buffer.size() * 2);  // room for any entry
        ssize_t n = ::getdents64(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    std::vector<Entry> entries;
    for (size_t at = 0; at < used;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
        at += e->d_reclen;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDirectory = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {  // some file systems do not give the kind in the listing
            struct stat st {};
            // A link to a directory counts as no directory, as it does when the listing gives the
            // kind; so does an entry whose stat fails.
            isDirectory = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isDirectory});
    }
    // Names compare byte by byte, so "10" comes before "9" and "B" before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string joined(const std::string& path, std::string_view name) {
    std::string out;
    out.reserve(path.size() + 1 + name.size());
    out.append(path).append(1, '/').append(name);
    return out;
}

// Every entry below an open directory (closed here): its own entries by
// name, then each sub-directory's the same way. Sub-directories are opened
// relative to their parent and never through a link; one that cannot be
// read is skipped. False when this directory itself cannot be read.
bool collectTree(int fd, const std::string& path, TreeWalk& walk, size_t depth) {
    auto entries = readEntries(fd, walk, depth);
    if (!entries) {
        ::close(fd);
        return false;
    }
    // Leaving a name out here does not stop the descent below: "A/sub_Folder/B" is listed although
    // "A/sub_Folder" is not. Path and directory flag are pushed together so that their indexes
    // stay aligned.
    for (auto& e : *entries)
        if (e.name != ".DS_Store" && e.name != "sub_Folder" && !e.name.ends_with(".icloud")) {
            walk.out.push_back(joined(path, e.name));
            if (walk.directories) walk.directories->push_back(e.isDirectory);
        }
    for (auto& e : *entries) {
        if (e.name == ".DS_Store" || !e.isDirectory) continue;
        std::string name(e.name);
        int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The result is ignored: an unreadable sub-directory keeps its own entry, added above, and
        // only lacks its contents. The call closes `sub`, while this level's descriptor stays
        // open, so a walk holds one descriptor per level.
        if (sub >= 0) collectTree(sub, joined(path, name), walk, depth + 1);
    }
    ::close(fd);
    return true;
}

// The tree roots of a TreeRootsScope on this thread.
struct TreeRoots {
    // Counts nested scopes; the cached roots are dropped when the outermost one ends.
    int depth = 0;
    std::optional<std::string> folders, documents;
};
thread_local TreeRoots treeRoots;

std::string treeRoot(std::optional<std::string> TreeRoots::*slot, const char* name, bool logNew) {
    // Outside a scope each call checks the disk and creates the directory again if it is gone.
    // Inside one, a root removed after its first use is not recreated.
    if (treeRoots.depth == 0) return createdOnAccess(child(name), logNew);
    auto& cached = treeRoots.*slot;
    if (!cached) cached = createdOnAccess(child(name), logNew);
    return *cached;
}

}  // namespace

VQUserClass::TreeRootsScope::TreeRootsScope() { ++treeRoots.depth; }

VQUserClass::TreeRootsScope::~TreeRootsScope() {
    if (--treeRoots.depth == 0) treeRoots = TreeRoots{};
}

std::string VQUserClass::MainFilePath() { return foundation::AppPaths::documents().string(); }
std::string VQUserClass::FolderPath() { return treeRoot(&TreeRoots::folders, "Folders", true); }
std::string VQUserClass::DocumentPath() { return treeRoot(&TreeRoots::documents, "Documents", false); }
std::string VQUserClass::SignaturePath() { return createdOnAccess(child("Signature"), false); }
std::string VQUserClass::ocrSharePath() { return createdOnAccess(child("ocrShare"), true); }
std::string VQUserClass::lumadocPath() { return createdOnAccess(child("Lumadoc"), false); }
// Not created on access, since that would put a directory where the zip file belongs.
std::string VQUserClass::lumadocZIPPath() { return child("Lumadoc.zip"); }
std::string VQUserClass::shareFolderPath() { return createdOnAccess(child("Lumadoc_share"), false); }
std::string VQUserClass::shareZIPPath() { return child("Lumadoc_share.zip"); }

std::vector<std::string> VQUserClass::contentsOfDirectoryAtPath(const std::string& path) {
    auto all = listing(path);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const std::string& n) {
                                 // The marks match anywhere in the name and by exact case:
                                 // "a.pdf.jpg" is dropped, "a.PDF" stays.
                                 return contains(n, ".original_") || contains(n, ".placeholder_") || contains(n, ".pdf");
                             }),
              all.end());
    return all;
}

std::vector<std::string> VQUserClass::FullPathcontentsOfDirectoryAtPath(const std::string& path) {
    std::vector<std::string> out;
    for (auto& n : listing(path)) out.push_back(path + "/" + n);
    return out;
}

std::optional<std::vector<std::string>> VQUserClass::returnContentArrayWithPath(const std::string& path) {
    std::vector<std::string> out;
    // A path ending in ".jpg" gives an empty list without touching the disk, whereas nullopt means
    // the directory could not be opened or read.
    if (endsWith(path, ".jpg")) return out;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    TreeWalk walk{{}, out};
    if (fd < 0 || !collectTree(fd, path, walk, 0)) return std::nullopt;
    return out;
}

std::optional<TreeListing> listTree(const std::string& path) {
    TreeListing listing;
    if (endsWith(path, ".jpg")) return listing;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The walk writes straight into `listing`, so directories[i] tells the kind of paths[i].
    TreeWalk walk{{}, listing.paths, &listing.directories};
    if (fd < 0 || !collectTree(fd, path, walk, 0)) return std::nullopt;
    return listing;
}

std::vector<std::string> VQUserClass::DocContainPDF(const std::string& directory) {
    std::vector<std::string> out;
    for (auto& n : listing(directory))
        if (contains(n, ".pdf")) out.push_back(directory + "/" + n);
    return out;
}

bool VQUserClass::CanCreateFolderPath(const std::string& path) { return !files::exists(path); }

namespace {
bool createDirectory(const std::string& path) {
    if (files::createDirectories(path)) return true;
    reportWriteFailure(WriteFailure::PageFiles);
    return false;
}
}  // namespace

bool VQUserClass::CreatePath(const std::string& path) {
    // False stands for both "already there" and "could not be created"; only the second is
    // reported. CreateDocByPath differs in taking an existing path as success, even if it is a
    // file.
    if (files::exists(path)) return false;
    return createDirectory(path);
}

bool VQUserClass::CreateDocByPath(const std::string& path) {
    if (files::exists(path)) return true;
    return createDirectory(path);
}

bool VQUserClass::NewDocsByPath(const std::string& path) { return CreateDocByPath(path); }

std::optional<std::string> VQUserClass::ImageName(std::int64_t order) {
    // Numbers are padded to three digits: 7 gives "007" and 42 gives "042". A negative order has
    // no name.
    if (order < 0) return std::nullopt;
    std::string digits = std::to_string(order);
    // Orders past 999 keep all their digits: names stay unique in the directory.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::string VQUserClass::folderPathOf(const std::string& foldersRoot, const std::vector<std::string>& namesTopDown) {
    std::string path = foldersRoot;
    // For names A and B the path is the root, A's directory, "sub_Folder", then B's directory; the
    // first level gets no "sub_Folder". An empty path ends the loop, so a later name is never
    // joined onto nothing, and the empty result reaches the caller.
    for (std::size_t i = 0; i < namesTopDown.size() && !path.empty(); ++i) {
        if (i > 0) path = files::checkedJoinString(path, "sub_Folder");
        path = files::checkedJoinString(path, folderDirectoryName(namesTopDown[i]));
    }
    // Without names the result is empty rather than the root, so a caller cannot mistake the whole
    // folder tree for one folder's directory.
    return namesTopDown.empty() ? std::string() : path;
}
