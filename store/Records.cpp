// Relationships and paths of folders and pages.
#include <unordered_set>

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;

// ---- VqFolder ----

std::shared_ptr<VqFolder> VqFolder::father_folder() const { return toOne<VqFolder>("father_folder"); }
bool VqFolder::setFather_folder(const std::shared_ptr<VqFolder>& folder) { return setToOneForKey("father_folder", folder); }
std::vector<std::shared_ptr<VqFolder>> VqFolder::sub_folder() const {
    // A deleted folder keeps its parent key and link, its place in the tree,
    // but is no child any more: lists, counts, exports, deletes and folder
    // directories see the live ones.
    auto children = toMany<VqFolder>("sub_folder");
    std::erase_if(children, [](const std::shared_ptr<VqFolder>& f) { return f->isDelete() == "1"; });
    return children;
}
std::vector<std::shared_ptr<VqDoc>> VqFolder::folder_doc() const { return toMany<VqDoc>("folder_doc"); }

std::string VqFolder::folderPath() const {
    // From this folder up to the top; a chain that comes back on itself has no path.
    std::vector<const VqFolder*> chain{this};
    std::vector<std::shared_ptr<VqFolder>> keep;  // holds the parents while we walk
    std::unordered_set<const VqFolder*> seen{this};
    for (auto parent = father_folder(); parent; parent = parent->father_folder()) {
        if (!seen.insert(parent.get()).second) return {};
        chain.push_back(parent.get());
        keep.push_back(parent);
    }
    std::vector<std::string> names;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) names.push_back((*it)->name());
    return VQUserClass::folderPathOf(VQUserClass::FolderPath(), names);
}

// ---- VqFile ----

std::shared_ptr<VqDoc> VqFile::file_doc() const { return toOne<VqDoc>("file_doc"); }
bool VqFile::setFile_doc(const std::shared_ptr<VqDoc>& doc) { return setToOneForKey("file_doc", doc); }

void VqFile::setFileOrder(std::int64_t v) {
    if (v == fileOrder() && !valueForKey("fileOrder").isNil()) return;
    setIntegerForKey("fileOrder", v);
    setModifyDate(foundation::Clock::now());
}

void VqFile::setIsCover(bool v) {
    if (v == isCover() && !valueForKey("isCover").isNil()) return;
    setBoolForKey("isCover", v);
    setModifyDate(foundation::Clock::now());
}

namespace {

std::string directoryOf(const VqFile& file) {
    auto doc = file.file_doc();
    return doc ? doc->docAbsolutePath() : std::string();
}

}  // namespace

std::string VqFile::pagePathIn(const std::string& docDirectory, const std::string& name) {
    return files::checkedJoinString(docDirectory, name);
}

std::string VqFile::placeholderPathIn(const std::string& docDirectory, const std::string& placeholderName,
                                      const std::string& originName) {
    return pagePathIn(docDirectory, placeholderNameOf(placeholderName, originName));
}

std::string VqFile::fileImagePath() const { return pagePathIn(directoryOf(*this), name()); }
std::string VqFile::fileOriginImagePath() const { return pagePathIn(directoryOf(*this), fileOriginImageName()); }

std::string VqFile::filePlaceholderImagePath() const {
    return placeholderPathIn(directoryOf(*this), filePlaceholderName(), fileOriginImageName());
}

std::string VqFile::fileCropImagePath() const {
    if (fileCropImageName().empty()) return {};
    return pagePathIn(directoryOf(*this), fileCropImageName());
}
