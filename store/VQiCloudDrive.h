#pragma once
// The iCloud Drive mirror of the document tree, as the file store calls it.
// The sync layer installs the real mirror; until then, and whenever iCloud is
// off, every hook does nothing and the mirror roots are unavailable.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class VqFile;
class VqDoc;
class VqFolder;

class VQiCloudDrive {
public:
    virtual ~VQiCloudDrive() = default;

    using Done = std::function<void(bool)>;
    virtual void addFileToiCloud(const std::shared_ptr<VqFile>& file, const Done& block) {}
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

    static VQiCloudDrive& shared();
    static void install(std::shared_ptr<VQiCloudDrive> drive);  // nullptr: back to the inert one
};
