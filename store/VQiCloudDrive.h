#pragma once
// The iCloud Drive mirror of the document tree, as the file store calls it.
// The sync layer installs the real mirror; until then, and whenever iCloud is
// off, every hook does nothing and the mirror roots are unavailable.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class VqFile;
class VqDoc;
class VqFolder;
namespace coredata {
class ManagedObject;
}

class VQiCloudDrive {
public:
    virtual ~VQiCloudDrive() = default;

    using Done = std::function<void(bool)>;
    virtual void addFileToiCloud(const std::shared_ptr<VqFile>& file, const Done& block) {}
    // Many pages at once (by default one addFileToiCloud each).
    virtual void addFilesToiCloud(const std::vector<std::shared_ptr<VqFile>>& files);
    virtual void addDocToiCloud(const std::shared_ptr<VqDoc>& doc, const Done& block) {}
    virtual void handleFileFromiCloud(const std::shared_ptr<VqFile>& file, int type, const foundation::Value& attributes,
                                      const Done& block) {}
    virtual void handleDocFromiCloud(const std::shared_ptr<VqDoc>& doc, int type, const foundation::Value& attributes,
                                     const Done& block) {}
    virtual void handleFolderFromiCloud(const std::shared_ptr<VqFolder>& folder, int type,
                                        const foundation::Value& attributes, const Done& block) {}
    // The mirror's "Folders" and "Documents" roots; nothing when unavailable.
    virtual std::optional<std::string> GetiCloudFolder() { return std::nullopt; }
    virtual std::optional<std::string> GetiCloudDocument() { return std::nullopt; }
    // The app's folder in the container with the name appended; nothing when unavailable.
    virtual std::optional<std::string> GetiCloudFileByName(const std::string& name) { return std::nullopt; }

    // After the mirror lost `path` (a page file, or a document's or a
    // folder's directory, removed or moved away), the directories above it
    // that it leaves empty go, up to the Folders or Documents root: each is
    // a document's or a folder's directory (or a sub_Folder) the library
    // made, and only an empty one is removed, never anything in it.
    static void removeEmptyDirectoriesAbove(const std::string& path);

    // Every saved page goes up when it is saved, whichever screen saved it:
    // the store's save hands over every saved, live page row it wrote into
    // the mirrored store while iCloud is on (savedPagesIn, taken before the
    // save), and addFilesToiCloud copies what the mirror lacks, a piece per
    // turn of the main loop from the next turn on: what the saving operation
    // does in the mirror itself right after its save (a move or a copy of
    // the files there) comes first. A page deleted or unsaved meanwhile, or
    // of a document deleted meanwhile, is left out. Main thread.
    static std::vector<std::shared_ptr<VqFile>> savedPagesIn(const std::vector<std::shared_ptr<coredata::ManagedObject>>& written);
    static void pagesSaved(std::vector<std::shared_ptr<VqFile>> pages);
    // Saved pages handed over and not yet given to addFilesToiCloud (tests).
    static std::size_t pagesWaiting();

    static VQiCloudDrive& shared();
    static void install(std::shared_ptr<VQiCloudDrive> drive);  // nullptr: back to the inert one
};
