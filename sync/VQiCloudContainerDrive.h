#pragma once
// The iCloud Drive copy of the page files, in the container folder:
//
//   <container>/Lumadoc/Documents/<docPk>/                      top-level documents
//   <container>/Lumadoc/Folders/<folder>/[sub_Folder/<sub>/...]/<docPk>/
//
// Only each page's image and its ".original_" file are mirrored. Files are
// copied under a temporary name and renamed into place without replacing,
// so a file that is already there is never overwritten and never seen half
// written. Local paths reach the mirror only by replacing a whole root
// (Documents/Documents or Documents/Folders) by its twin; a path that does
// not lie strictly inside its root maps to nothing, so an empty key or name
// can never name a whole root.
//
// The upload, change and download operations do nothing while "iCloudIsOn"
// is not "1", and nothing at all (failing their block) when the container
// cannot be reached; a deletion or a move made meanwhile, or a move that
// finds its destination taken, lists the copies it leaves behind as going
// (supersededfiles::recordCopiesGoing), for the pass to take. The roots of the copy (GetiCloudFileByName with a name)
// come only from a container that may be written (ICloudContainer), so no
// road writes into it while iCloud is off.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/VQiCloudDrive.h"

// The directories and page copies of one pass after an import, as they
// finish on the global queue: each task holds it while it works, and once
// the last lets go, `done` (when set) is told on the main queue whether
// every copy was made.
struct CopyTally {
    std::int64_t mark = 0;  // the import mark the pass covers
    std::atomic<bool> whole{true};
    std::function<void(bool whole)> done;
    ~CopyTally();
};

class VQiCloudContainerDrive : public VQiCloudDrive {
public:
    // Listens to the imports for the files other devices' rows supersede (SupersededFiles).
    VQiCloudContainerDrive();
    void addFileToiCloud(const std::shared_ptr<VqFile>& file, const Done& block) override;
    void addDocToiCloud(const std::shared_ptr<VqDoc>& doc, const Done& block) override;
    void addFilesToiCloud(const std::vector<std::shared_ptr<VqFile>>& files) override;
    void handleFileFromiCloud(const std::shared_ptr<VqFile>& file, int type, const foundation::Value& attributes,
                              const Done& block) override;
    void handleDocFromiCloud(const std::shared_ptr<VqDoc>& doc, int type, const foundation::Value& attributes,
                             const Done& block) override;
    void handleFolderFromiCloud(const std::shared_ptr<VqFolder>& folder, int type, const foundation::Value& attributes,
                                const Done& block) override;
    std::optional<std::string> GetiCloudFolder() override;
    std::optional<std::string> GetiCloudDocument() override;
    std::optional<std::string> GetiCloudFileByName(const std::string& name) override;

    // The folder's directory in the mirror, created when missing.
    std::optional<std::string> CreateiCloudFolder(const std::shared_ptr<VqFolder>& folder);
    // The folders' local directories and those of their subfolders, created
    // when missing: the paths are read here, the directories made on the
    // global queue (a library of many folders would hold the main thread).
    // A deleted folder gets none.
    static void CreateLocalFolders(const std::vector<std::shared_ptr<VqFolder>>& folders,
                                   std::shared_ptr<CopyTally> tally = nullptr);
    // Many pages at once (the merge after an import, the downloads): each
    // document's directories are worked out once however many pages it has,
    // and no file is looked at on the calling (main) thread.
    // Each page's (local file, mirror file) pairs, image and original; and
    // when asked, each page's (local image, local thumbnail) where its row
    // names a thumbnail (the mirror holds none).
    using PathPairs = std::vector<std::pair<std::string, std::string>>;
    PathPairs pageFilePairs(const std::vector<std::shared_ptr<VqFile>>& pages, PathPairs* thumbnails = nullptr);
    // Copies into the mirror, on the global queue, each pair's local file that
    // the mirror lacks.
    void uploadPageFiles(std::vector<std::pair<std::string, std::string>> copies,
                         std::shared_ptr<CopyTally> tally = nullptr);
    // The document's directory in the mirror (its folder's directory created when missing).
    std::optional<std::string> docDirectory(const std::shared_ptr<VqDoc>& doc);

    // A local path under Documents/Folders (inFolders) or Documents/Documents
    // with that root replaced by the mirror's; nothing when it is not strictly
    // inside the root or the mirror is unreachable.
    std::optional<std::string> mirrorPath(const std::string& localPath, bool inFolders);
    // The reverse, choosing the tree by the path.
    std::optional<std::string> localPathForMirror(const std::string& mirrorPath);

    // The one copy rule of the mirror, both ways: a new file at `to` made
    // under a temporary name and renamed without replacing. False when `to`
    // exists, the source is missing or empty, or a step failed.
    static bool copyFileNoReplace(const std::string& from, const std::string& to);
    // A directory tree copied the same way (a new tree, renamed into place).
    static bool copyTreeNoReplace(const std::string& from, const std::string& to);

private:
    struct Roots;
    // A document's or a folder's directory in the library and its mirror.
    struct Directories {
        std::string local, mirror;
    };
    // docDirectory, with the roots and each folder's directories found once
    // for many documents (the folder's mirror is made on the way).
    std::optional<Directories> docDirectoriesIn(const std::shared_ptr<VqDoc>& doc, Roots& roots);
    std::optional<Directories> folderDirectoriesIn(const std::shared_ptr<VqFolder>& folder, Roots& roots);
};
