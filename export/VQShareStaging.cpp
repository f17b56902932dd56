/*
 * Turns the selected records into files on disk and collects their paths in AttachmentPath.
 * dealSelectArray clears the last run, then sends each record by its runtime type down a document,
 * page or folder path. The JPEG paths meet in dealFiles, while the PDF paths take a finished file
 * from DocChangeToPdfWithName. A record that yields no file is passed over, so a run can succeed
 * with part of the selection. With a zip switch on, zipStagingFolder comes last and swaps the list
 * for the archive's path.
 */
#include "export/VQShareStaging.h"

#include <filesystem>

#include <zip.h>

#include "Tools/Image/ImageCompression.h"
#include "export/ExportNames.h"
#include "export/JpegInfo.h"
#include "export/JpegPages.h"
#include "export/UnreadablePages.h"
#include "export/VQPublicPDF.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;
using exportfiles::safeFileName;
using exportfiles::uniqueDirectoryPath;
using exportfiles::uniqueFilePath;

namespace {

std::string todayPdfName(const std::string& docName) {
    return safeFileName(docName) + "_" + VQString::stringFromDate(foundation::Clock::now(), "yyyyMMdd") + ".pdf";
}

// Only the exact text "1" marks a record as deleted; an empty or other value counts as live.
bool live(const std::string& isDelete) { return isDelete != "1"; }

// A page at its own size as JPEG at `to`: a page file that is JPEG is copied
// byte for byte; one stored in another format (the library keeps PNG bytes
// under ".jpg" too) is decoded and written as JPEG, as the PDF embeds it.
bool writeOriginalJpeg(const std::string& from, const std::string& to) {
    auto bytes = files::readBytes(from, coreimage::kMaxPictureFileBytes);
    if (!bytes) return false;
    if (readJpegInfo(*bytes)) return files::atomicCreate(to, *bytes);
    auto image = coreimage::Image::fromData(*bytes);
    // A failed decode and a failed encode both end as an empty vector, so one test below covers
    // them.
    auto jpeg = image ? image->jpegData(1.0) : std::vector<std::uint8_t>{};
    if (jpeg.empty()) foundation::Log("Export staging cannot write a page as JPEG: " + from);
    return !jpeg.empty() && files::atomicCreate(to, jpeg);
}

// Every entry carries Unix modes that unzip applies as they are: folders
// rwxr-xr-x, files rw-r--r-- (libzip's own defaults let anyone write).
bool setUnixMode(zip_t* archive, zip_int64_t index, bool directory) {
    const zip_uint32_t mode = directory ? 040755u : 0100644u;
    return index >= 0 && zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                          (mode << 16) | (directory ? 0x10u : 0u)) == 0;
}

// Adds the tree under dir with entry names relative to the staging folder.
bool addTree(zip_t* archive, const std::string& dir, const std::string& prefix) {
    auto names = files::listDirectory(dir);
    if (!names) return false;
    for (const auto& name : *names) {
        std::string path = dir + "/" + name;
        std::string entry = prefix + name;
        if (files::isDirectory(path)) {
            if (!setUnixMode(archive, zip_dir_add(archive, entry.c_str(), ZIP_FL_ENC_UTF_8), true)) return false;
            if (!addTree(archive, path, entry + "/")) return false;
            continue;
        }
        // The source only notes the path; libzip reads the file in zip_close. The staged files
        // must therefore stay in place until the archive is closed.
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds. After a failure it is
            // still ours to free; freeing it after a success would free it twice.
            zip_source_free(source);
            return false;
        }
        if (!setUnixMode(archive, index, false)) return false;
    }
    return true;
}

}  // namespace

bool VQShareStaging::dealSelectArray() {
    // Leftovers have to go first: an old file would force a number onto a new name and would be
    // packed into the zip with this run's files.
    files::removeAll(VQUserClass::shareFolderPath());
    AttachmentData.clear();
    AttachmentPath.clear();
    std::string staging = VQUserClass::shareFolderPath();

    // Ticked pages as JPEG are named by their place among the ticked pages.
    std::vector<std::shared_ptr<VqFile>> ticked;
    for (const auto& item : selectArray)
        if (auto file = std::dynamic_pointer_cast<VqFile>(item)) ticked.push_back(file);
    // The loop below steps through this list with nextTicked, so it needs one entry per ticked
    // page in the same order. With page A, a document and page B ticked, B is at index 1 here
    // although it is third in selectArray.
    const auto tickedPages = jpegPages(ticked);
    size_t nextTicked = 0;

    for (const auto& item : selectArray) {
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) {
            stageDocument(doc);
        } else if (auto file = std::dynamic_pointer_cast<VqFile>(item)) {
            if (selectFormatStyle == 0) {
                // One PDF of every ticked page covers the rest of the selection.
                std::string pdf = VQPublicPDF::DocChangeToPdfWithName("", selectArray, selectPageStyle, selectSizeStyle);
                if (!pdf.empty()) AttachmentPath.push_back(pdf);
                break;
            }
            const auto& page = tickedPages[nextTicked++];
            std::string path = dealFiles(page.file, files::checkedJoinString(staging, safeFileName(page.name)));
            if (!path.empty()) AttachmentPath.push_back(path);
        } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
            // Cleared for each ticked folder, so a folder that is ticked itself and also lies
            // inside another ticked one is staged in both walks.
            visitedFolders_.clear();
            stageFolder(folder, staging);
        }
    }

    if (compressSwitchOn || emailcompressSwitchOn) return zipStagingFolder();
    if (AttachmentPath.empty()) foundation::Log("Export staging wrote no file");
    return !AttachmentPath.empty();
}

std::string VQShareStaging::dealFiles(const std::shared_ptr<VqFile>& file, const std::string& filePath) {
    if (!file || filePath.empty()) return "";
    if (!isPageReadable(*file)) {
        foundation::Log("Export staging leaves out an unreadable page: " + file->fileImagePath());
        return "";
    }
    auto slash = filePath.rfind('/');
    if (slash == std::string::npos) return "";
    std::string path = uniqueFilePath(filePath.substr(0, slash), filePath.substr(slash + 1));
    if (path.empty()) return "";
    switch (selectSizeStyle) {
        case 0: {
            std::string source = file->fileImagePath();
            return !source.empty() && writeOriginalJpeg(source, path) ? path : "";
        }
        case 1:
        case 2: {
            // The factor is a double and multiplies first, so the divisions keep their fractions:
            // a fileSize() of 2500000 gives a cap of 2.5 for Medium and 1.0 for Small.
            double cap = (selectSizeStyle == 1 ? 1.0 : 0.4) * file->fileSize() / 1000 / 1000;
            auto data = compressDataImage(file->fileImage(), cap);
            return !data.empty() && files::atomicCreate(path, data) ? path : "";
        }
        default:
            return "";
    }
}

// Leaves visitedFolders_ as it is. stageFolder recurses through here, and clearing the set would
// undo its guard against loops.
void VQShareStaging::AttachmentFolder(const std::shared_ptr<VqFolder>& folder, const std::string& fatherPath) {
    stageFolder(folder, fatherPath);
}

void VQShareStaging::stageDocument(const std::shared_ptr<VqDoc>& doc) {
    if (selectFormatStyle == 0) {
        std::string pdf = VQPublicPDF::DocChangeToPdfWithName("", doc, selectPageStyle, selectSizeStyle);
        if (!pdf.empty()) AttachmentPath.push_back(pdf);
        return;
    }
    std::string name = doc->name();
    // The stamp follows the name with no separator. A document without a creation date keeps its
    // bare name.
    if (auto created = doc->createDate()) name += VQString::stringFromDate(*created, "MM_dd HH_mm_ss");
    stagePagesInto(doc, uniqueDirectoryPath(VQUserClass::shareFolderPath(), safeFileName(name)));
}

// The document's pages, in page order and named so, in a directory made at the first page.
void VQShareStaging::stagePagesInto(const std::shared_ptr<VqDoc>& doc, const std::string& directory) {
    if (directory.empty()) return;
    bool made = false;
    for (const auto& page : jpegPages(doc->files())) {
        // Waiting for the first page keeps a document without pages from leaving an empty
        // directory. If the directory cannot be made, the whole document is passed over.
        if (!made && !(made = files::createDirectories(directory))) return;
        std::string path = dealFiles(page.file, files::checkedJoinString(directory, safeFileName(page.name)));
        if (!path.empty()) AttachmentPath.push_back(path);
    }
}

void VQShareStaging::stageFolder(const std::shared_ptr<VqFolder>& folder, const std::string& parentPath) {
    if (!folder || !live(folder->isDelete())) return;
    // A folder without a key of its own is known by its address; otherwise all such folders would
    // share the empty key and only the first would be staged.
    std::string key = folder->folderPk().empty() ? std::to_string(reinterpret_cast<std::uintptr_t>(folder.get()))
                                                 : folder->folderPk();
    if (!visitedFolders_.insert(key).second) return;
    std::string directory = uniqueDirectoryPath(parentPath, safeFileName(folder->name()));
    if (directory.empty() || !files::createDirectories(directory)) return;
    for (const auto& doc : folder->folder_doc())
        if (live(doc->isDelete())) stageDocumentInFolder(doc, directory);
    for (const auto& sub : folder->sub_folder()) AttachmentFolder(sub, directory);
}

void VQShareStaging::stageDocumentInFolder(const std::shared_ptr<VqDoc>& doc, const std::string& folderPath) {
    if (selectFormatStyle != 0) {
        stagePagesInto(doc, uniqueDirectoryPath(folderPath, safeFileName(doc->name())));
        return;
    }
    std::string pdf = VQPublicPDF::DocChangeToPdfWithName("", doc, selectPageStyle, selectSizeStyle);
    if (pdf.empty()) return;
    std::string target = uniqueFilePath(folderPath, todayPdfName(doc->name()));
    // The PDF is made first and then moved under its dated name. renameNoReplace gives up if the
    // target has come to exist since uniqueFilePath chose it, and the PDF is then deleted so that
    // no unlisted file stays behind.
    if (!target.empty() && files::renameNoReplace(pdf, target)) {
        AttachmentPath.push_back(target);
    } else {
        foundation::Log("Export staging cannot move " + pdf);
        files::removeFile(pdf);
    }
}

bool VQShareStaging::zipStagingFolder() {
    // Whether anything was staged is read before the list is emptied. Emptying it this early means
    // that each failure below leaves no path to deliver.
    bool staged = !AttachmentPath.empty();
    AttachmentPath.clear();
    if (!staged) {
        foundation::Log("Export staging wrote no file to zip");
        return false;
    }
    std::string staging = VQUserClass::shareFolderPath();
    std::string zipPath = VQUserClass::shareZIPPath();
    int error = 0;
    // libzip writes the archive aside and renames it over an earlier one on close.
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        foundation::Log("Export staging cannot open " + zipPath);
        return false;
    }
    // If addTree fails, zip_close is not tried. Either failure leaves the archive open, so its
    // error text can still be read before zip_discard frees it; after a successful close the
    // pointer must not be used again.
    if (!addTree(archive, staging, "") || zip_close(archive) != 0) {
        foundation::Log(std::string("Export staging cannot write the zip: ") + zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    files::removeAll(staging);
    AttachmentPath.push_back(zipPath);
    return true;
}
