#pragma once
// The file store: the only writer of the document tree on disk. Where every
// directory lies, how page files are named, listings, unique names, and (in
// the record half) saving, rewriting, deleting, moving and copying pages,
// documents and folders.
//
//   Documents/Documents/<docPk>/                      top-level document pages
//   Documents/Folders/<folder>/<docPk>/               a document in a folder
//   Documents/Folders/<folder>/sub_Folder/<sub>/...   sub-folders
//
// A page "20240315093012" + page-size digit + three-digit order + ".jpg" has
// ".original_", ".placeholder_" (thumbnail) and ".crop_" siblings.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/foundation/Value.h"

class VqFolder;
class VqDoc;
class VqFile;
class Setting;
namespace coredata {
class ManagedObject;
}

class VQUserClass {
public:
    // Paths of the tree; the directories marked so are created on access.
    static std::string MainFilePath();
    static std::string FolderPath();       // created
    static std::string DocumentPath();     // created
    static std::string SignaturePath();    // created
    static std::string ocrSharePath();     // created
    static std::string lumadocPath();      // created (backup staging)
    static std::string lumadocZIPPath();
    static std::string shareFolderPath();  // created (export staging)
    static std::string shareZIPPath();
    // While one is alive on a thread, FolderPath and DocumentPath on that
    // thread check (and create) their directory only on the first call and
    // then hand back the same path: for work that computes thousands of paths
    // in one go. Outside such a scope every call checks again.
    class TreeRootsScope {
    public:
        TreeRootsScope();
        ~TreeRootsScope();
        TreeRootsScope(const TreeRootsScope&) = delete;
        TreeRootsScope& operator=(const TreeRootsScope&) = delete;
    };

    // Entry names without ".DS_Store" and without originals, thumbnails and PDFs.
    static std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path);
    static std::vector<std::string> FullPathcontentsOfDirectoryAtPath(const std::string& path);
    // The whole tree below a path; "sub_Folder" containers and ".icloud"
    // placeholders are descended into but left out; a ".jpg" path gives nothing.
    // Nothing when the path cannot be listed.
    static std::optional<std::vector<std::string>> returnContentArrayWithPath(const std::string& path);
    static std::vector<std::string> DocContainPDF(const std::string& directory);
    static bool CanCreateFolderPath(const std::string& path);  // nothing exists there
    static bool CreatePath(const std::string& path);           // NO when something exists
    static bool CreateDocByPath(const std::string& path);      // YES when something exists
    static bool NewDocsByPath(const std::string& path);        // the same
    // The three-digit order of a page name ("000".."999"); above 999 the plain number.
    static std::optional<std::string> ImageName(std::int64_t order);

    // The directory name of a folder named by the user: the name itself when it
    // is a safe path component that no other name's stand-in can be, else a
    // safe stand-in (the folder keeps its name). Distinct names get distinct
    // directories (FolderDirectoryNames.cpp).
    static std::string folderDirectoryName(const std::string& folderName);
    // The directory name earlier versions gave the folder, which two names
    // could share ("a/b" and "a\u2215b"); read only to find what they stored.
    static std::string legacyFolderDirectoryName(const std::string& folderName);
    // At launch: the directories of documents in folders whose directory
    // name changed with the rule move from where earlier versions put them
    // (never onto one that is there). Main thread.
    static void moveLegacyFolderDirectories();
    // A folder's directory under `foldersRoot`, from the names of the folders
    // from the top one down to it: <root>/<top>/sub_Folder/<next>...; "" when
    // a name gives no path.
    static std::string folderPathOf(const std::string& foldersRoot, const std::vector<std::string>& namesTopDown);

    // Unique names on disk: a last path component free in the path's directory.
    static std::string ReturnNewName(const std::string& path);
    static std::string ReturnNewPath(const std::string& path);
    // The smallest free number for the name among the names.
    static std::int64_t findInterspaceWithPathArray(const std::vector<std::string>& names, const std::string& name);
    static std::string returnFinal(const std::string& text);
    // The part of a numbered name before its "(n)".
    static std::string nameBase(const std::string& name);
    // The record rule over the names of the live siblings (and, for folders, a
    // test of whether a directory name is taken on disk).
    static std::string uniqueSiblingName(const std::vector<std::string>& liveSiblingNames, const std::string& proposed,
                                         const std::string& directoryToCheck = "");
    // The record rule for many names at one level: the siblings' names are
    // taken once, and each name handed out joins them, so that a batch gets
    // what one uniqueSiblingName call per item (each seeing the items before
    // it) would give, without a pass over every sibling per item.
    class SiblingNames {
    public:
        explicit SiblingNames(const std::vector<std::string>& liveSiblingNames);
        // uniqueSiblingName(names, proposed), without a directory to check.
        std::string freeName(const std::string& proposed) const;
        void add(const std::string& name);

    private:
        std::vector<std::string> matching(const std::string& name) const;
        std::unordered_set<std::string> all_;
        std::vector<std::string> numbered_;  // the names holding "(": only they can contain "<name>("
    };
    // The names of the live documents at a level ("" the top level).
    static std::vector<std::string> docNamesWithFk(const std::string& docFk);

    // ---- Records and their files ----

    static std::string getUniqueUUID();
    // The one settings row of this device, adopting or creating it.
    static std::shared_ptr<::Setting> Setting();
    // The defaults of a new settings row (creation date now, this device).
    static void applySettingDefaults(const std::shared_ptr<::Setting>& setting);
    // The device identifier every record carries ("MUUIDStr").
    static std::string deviceIdentifier();

    // Pages. The new row still needs its key, document, isSave, isCover and userID.
    static std::shared_ptr<VqFile> SaveFileDataWithFolder(const std::shared_ptr<VqFolder>& folder,
                                                          const std::vector<std::uint8_t>& image,
                                                          const std::shared_ptr<VqDoc>& doc,
                                                          const std::vector<std::uint8_t>& originImage,
                                                          bool placeholderImage, std::int64_t order);
    static std::shared_ptr<VqFile> copyFileWithFolder(const std::shared_ptr<VqFolder>& folder, const std::string& image,
                                                      const std::shared_ptr<VqDoc>& doc, const std::string& originImage,
                                                      const std::string& placeholderImage, std::int64_t order);
    // Rewrites a page's image: a saved page gets a new name, an unsaved one is overwritten.
    static std::shared_ptr<VqFile> ChangeImageWithFile(const std::shared_ptr<VqFile>& file,
                                                       const std::vector<std::uint8_t>* data,
                                                       const coreimage::ImagePtr& image);
    // Written on the main thread, not awaited.
    static std::shared_ptr<VqFile> ChangePlaceholderWithFile(const std::shared_ptr<VqFile>& file,
                                                             const coreimage::ImagePtr& image);
    static std::shared_ptr<VqFile> ChangeCropImageWithFile(const std::shared_ptr<VqFile>& file,
                                                           const coreimage::ImagePtr& image);
    static std::shared_ptr<VqDoc> DeleteCropImage(const std::shared_ptr<VqDoc>& doc);
    static bool SaveSignature(const coreimage::ImagePtr& image);
    // The page name for an order, now: time, page-size digit, order, ".jpg".
    static std::string newPageName(std::int64_t order);

    // Deleting: saved rows stay as tombstones for synchronisation. Always YES.
    static bool DeleteFile(const std::shared_ptr<VqFile>& file);
    static bool DeleteDoc(const std::shared_ptr<VqDoc>& doc);
    // Deletes the documents with one save for them all (their pages
    // included), then removes their files. False, with nothing removed, when
    // the save failed.
    static bool DeleteDocs(const std::vector<std::shared_ptr<VqDoc>>& docs);
    static bool DeleteFolder(const std::shared_ptr<VqFolder>& folder);
    static void ClearUnSaveFile();
    // The launch sweep of store/LaunchSweep.h, its report left unread.
    static void ClearUnSaveDoc();

    static bool ReNameWithPath(const std::string& path, const std::string& newName);
    static bool MoveItemAtPath(const std::string& from, const std::string& to);
    static bool CopyItemAtPath(const std::string& from, const std::string& to);
    using NameBlock = std::function<void(bool success, const std::string& name, const std::string& path)>;
    static void CopyItemAtPathWithDestinationByName(const std::string& from, const std::string& to, const NameBlock& block);
    static void MoveItemAtPathWithDestinationByName(const std::string& from, const std::string& to, const NameBlock& block);
    using MoveFileBlock = std::function<void(bool success, const std::string& newName, const std::shared_ptr<VqDoc>& doc)>;
    static void MoveFile(const std::shared_ptr<VqFile>& file, const std::shared_ptr<VqDoc>& doc, const MoveFileBlock& block);

    // Find-or-create by parent key ("" at the top level) and name; nothing is
    // saved. A deleted document is revived under a new key; a deleted folder
    // is never found.
    static std::shared_ptr<VqFolder> searchFolder(const std::string& folderFk, const std::string& name);
    static std::shared_ptr<VqDoc> searchDoc(const std::string& docFk, const std::string& name);
    static void GetDocBydocPk(const std::string& docPk, const std::function<void(std::shared_ptr<VqDoc>)>& block);
    static std::shared_ptr<VqFile> GetFileByFilePk(const std::string& filePk);
    // The values met more than once, each with its rows, newest modifyDate first.
    static std::map<std::string, std::vector<std::shared_ptr<coredata::ManagedObject>>> dicWithArray(
        const std::vector<std::shared_ptr<coredata::ManagedObject>>& records, const std::string& keyPath);

    // Names free among the live documents / folders of a parent.
    static std::string returnNameWithFk(const std::string& docFk, const std::string& name);
    static std::string returnFolderNameWithFk(const std::string& folderFk, const std::string& name);
    static std::string iCloudreturnNameWithFk(const std::string& docFk, const std::string& name);
};

