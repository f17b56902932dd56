// Page files: naming, saving new pages, copying, rewriting, thumbnails and
// crop copies, the signature image and the settings row.
#include <functional>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "Tools/Image/ImageCompression.h"
#include "platform/coreimage/AreaShrink.h"
#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopPoint.h"
#include "store/UnsavedWork.h"
#include "store/DataManager.h"
#include "store/GoingPages.h"
#include "store/Setting.h"
#include "store/VQDate.h"
#include "store/NewPageFiles.h"
#include "store/PageNames.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "store/WriteFailure.h"

namespace files = foundation::files;
using coredata::Predicate;
using Bytes = std::vector<std::uint8_t>;

namespace {

foundation::Date now() { return foundation::Clock::now(); }

// The image scaled to a width of 100 with its aspect ratio, as JPEG at quality 1.0.
Bytes thumbnailBytes(const coreimage::ImagePtr& image) {
    if (!image || image->width() < 1 || image->height() < 1) return {};
    Bytes out;
    compressImageSize(image, cv::Size2d(100, static_cast<double>(image->height()) / image->width() * 100),
                      [&](Bytes data, coreimage::ImagePtr) { out = std::move(data); });
    return out;
}

bool nameFree(const std::string& dir, const std::string& name) {
    for (const char* prefix : {"", ".original_", ".placeholder_", ".crop_"})
        if (files::exists(dir + "/" + prefix + name)) return false;
    return true;
}

std::int64_t storedPageSize() {
    auto setting = VQUserClass::Setting();
    return setting ? setting->defaultPdfSize() : 1;
}

double sizeOf(const std::string& path) {
    auto s = files::fileSize(path);
    return s ? static_cast<double>(*s) : 0;
}

void save() { DataManager::shareInstance()->save(); }

// Runs on the main thread: at once there, else queued. A queued job finds its
// page again by key and skips a page deleted meanwhile.
void onMainWithPage(const std::shared_ptr<VqFile>& file, std::function<void(const std::shared_ptr<VqFile>&)> job) {
    if (foundation::RunLoop::main().isMainThread()) return job(file);
    std::weak_ptr<VqFile> weak = file;
    std::string key = file->filePk();
    foundation::dispatch_async(foundation::mainQueue(), [weak, key, job = std::move(job)] {
        std::shared_ptr<VqFile> page = key.empty() ? weak.lock() : VQUserClass::GetFileByFilePk(key);
        if (!page || page->isDelete() == "1" || page->isDeleted() || !page->managedObjectContext()) return;
        job(page);
    });
}

// Writes a sibling of the page (".placeholder_", ".crop_") and records its name.
void writeSibling(const std::shared_ptr<VqFile>& page, const char* prefix, const Bytes& bytes,
                  void (VqFile::*record)(std::string)) {
    std::string dir = page->file_doc() ? page->file_doc()->docAbsolutePath() : "";
    auto path = files::checkedJoin(dir, prefix + page->name());
    if (dir.empty() || !path || bytes.empty()) return;
    if (!files::atomicWrite(*path, bytes)) {
        // A thumbnail is made again when it is next needed; a crop copy holds
        // the cut page until the filters save it, so its loss is told.
        if (std::string(prefix) == ".crop_") reportWriteFailure(WriteFailure::PageFiles);
        return;
    }
    (page.get()->*record)(prefix + page->name());
    save();
}

}  // namespace

std::string pagenames::pageFileName(foundation::Date time, std::int64_t pageSize, std::int64_t order) {
    return VQDate::format(time, "yyyyMMddHHmmss") + std::to_string(pageSize) +
           VQUserClass::ImageName(order).value_or(std::to_string(order)) + ".jpg";
}

std::string pagenames::freePageName(const std::string& dir, std::int64_t order) {
    const auto time = now();
    const auto size = storedPageSize();
    for (int later = 0;; ++later) {
        std::string name = pageFileName(time.addingSeconds(later), size, order);
        if (nameFree(dir, name)) return name;
    }
}

std::string VQUserClass::newPageName(std::int64_t order) {
    return pagenames::pageFileName(now(), storedPageSize(), order);
}

namespace {

// Removes the files of a page that gets no row (empty names are skipped).
void removePageFiles(const std::string& dir, std::initializer_list<std::string> names) {
    for (const auto& name : names)
        if (!name.empty()) files::removeFile(dir + "/" + name);
}

// Makes the row of a new page whose files are written in `dir`, or removes
// them when the store takes no row (read-only, unavailable): no page, and no
// files nobody names.
std::shared_ptr<VqFile> recordPage(const std::string& dir, const std::string& name, const std::string& originalName,
                                   const std::string& placeholderName, std::int64_t order) {
    auto removeWritten = [&] { removePageFiles(dir, {originalName, placeholderName, name}); };
    auto file = std::dynamic_pointer_cast<VqFile>(DataManager::shareInstance()->insertObjectByTableName("VqFile"));
    if (!file) {
        removeWritten();
        return nullptr;
    }
    auto stamp = now();
    file->setName(name);
    file->setCreateDate(stamp);
    file->setModifyDate(stamp);
    file->setFileOrder(order);
    if (!originalName.empty()) file->setFileOriginImageName(originalName);
    if (!placeholderName.empty()) file->setFilePlaceholderName(placeholderName);
    file->setFileSize(sizeOf(dir + "/" + name));
    file->setFileType("jpg");
    unsavedwork::claim(*file);  // unsaved until its caller saves it
    if (!DataManager::shareInstance()->save()) {
        // The failed save dropped the new row; its files go with it.
        removeWritten();
        return nullptr;
    }
    goingpages::strikeOff({dir + "/" + name});  // listed going until its row was saved
    return file;
}

// Writes the files of one new page into the document's directory and makes
// its row: `page` writes the page file (its failure ends everything),
// `sibling` writes ".original_" and ".placeholder_" (each name is recorded
// only when its file was written).
using PageWriter = std::function<bool(const std::string& path)>;
std::shared_ptr<VqFile> addPage(const std::shared_ptr<VqDoc>& doc, std::int64_t order, const PageWriter& page,
                                const PageWriter& original, const PageWriter& thumbnail) {
    if (!doc) return nullptr;
    std::string dir = doc->docAbsolutePath();
    if (dir.empty() || !VQUserClass::NewDocsByPath(dir)) return nullptr;
    std::string name = pagenames::freePageName(dir, order);
    // Listed as going first: files whose row is never saved go at the next launch.
    if (!goingpages::record({dir + "/" + name})) return nullptr;
    if (!page(dir + "/" + name)) {
        reportWriteFailure(WriteFailure::PageFiles);
        return nullptr;
    }
    std::string originalName = original && original(dir + "/.original_" + name) ? ".original_" + name : "";
    if (original && originalName.empty()) reportWriteFailure(WriteFailure::PageFiles);
    std::string placeholderName = thumbnail && thumbnail(dir + "/.placeholder_" + name) ? ".placeholder_" + name : "";
    return recordPage(dir, name, originalName, placeholderName, order);
}

PageWriter bytesWriter(const Bytes& bytes) {
    return [&bytes](const std::string& path) { return !bytes.empty() && files::atomicCreate(path, bytes); };
}

PageWriter copyWriter(const std::string& from) {
    if (from.empty()) return nullptr;
    return [from](const std::string& to) { return files::copyRegular(from, to, coreimage::kMaxPictureFileBytes); };
}

}  // namespace

std::shared_ptr<VqFile> VQUserClass::SaveFileDataWithFolder(const std::shared_ptr<VqFolder>& /*folder*/,
                                                            const Bytes& image, const std::shared_ptr<VqDoc>& doc,
                                                            const Bytes& originImage, bool placeholderImage,
                                                            std::int64_t order) {
    // The placeholder from a reduced decode: a camera's page is never decoded whole for it.
    Bytes thumb = placeholderImage ? newpage::placeholderData(image) : Bytes{};
    return addPage(doc, order, bytesWriter(image), bytesWriter(originImage),
                   placeholderImage ? bytesWriter(thumb) : nullptr);
}

namespace newpage {

FileNamer fileNamer() {
    const auto time = now();
    const auto size = storedPageSize();
    return [time, size](std::int64_t order, int secondsLater) {
        return pagenames::pageFileName(time.addingSeconds(secondsLater), size, order);
    };
}

std::optional<WrittenFiles> writeFiles(const std::string& dir, const FileNamer& namer, std::int64_t order,
                                       const Bytes& image, const Bytes& originImage, const Bytes& placeholder) {
    if (dir.empty() || image.empty() || !namer) return std::nullopt;
    WrittenFiles out;
    out.dir = dir;
    // The first free name by the rule; a name another writer took meanwhile
    // (the exclusive create fails on it) moves on to the next second.
    for (int tries = 0; out.name.empty(); ++tries) {
        if (tries == 10'000) return std::nullopt;
        std::string name = namer(order, tries);
        if (!nameFree(dir, name)) continue;
        // Listed as going first: files whose row is never saved go at the next launch.
        if (!goingpages::record({dir + "/" + name})) return std::nullopt;
        if (files::atomicCreate(dir + "/" + name, image)) {
            out.name = name;
        } else if (!files::exists(dir + "/" + name)) {  // not a clash: the write failed
            reportWriteFailure(WriteFailure::PageFiles);
            return std::nullopt;
        }
    }
    if (!originImage.empty()) {
        if (files::atomicCreate(dir + "/.original_" + out.name, originImage)) out.originalName = ".original_" + out.name;
        else reportWriteFailure(WriteFailure::PageFiles);
    }
    if (!placeholder.empty() && files::atomicCreate(dir + "/.placeholder_" + out.name, placeholder))
        out.placeholderName = ".placeholder_" + out.name;
    return out;
}

std::shared_ptr<VqFile> addRow(const std::shared_ptr<VqDoc>& doc, std::int64_t order, const WrittenFiles& written) {
    if (written.name.empty()) return nullptr;
    // The files are found where the document is now (a move takes its
    // directory along); a document deleted meanwhile takes no page.
    const bool live = doc && !doc->isDeleted() && doc->managedObjectContext() && doc->isDelete() != "1";
    std::string dir = live ? doc->docAbsolutePath() : "";
    if (dir.empty() || !files::exists(dir + "/" + written.name)) {
        removePageFiles(written.dir, {written.originalName, written.placeholderName, written.name});
        return nullptr;
    }
    return recordPage(dir, written.name, written.originalName, written.placeholderName, order);
}

Bytes placeholderData(const Bytes& pageBytes) {
    auto header = coreimage::readPictureHeader(pageBytes);
    if (!header || header->kind != coreimage::PictureKind::Jpeg) return thumbnailBytes(coreimage::Image::fromData(pageBytes));
    int flags = cv::IMREAD_COLOR;
    for (auto [factor, reduced] : {std::pair{8, cv::IMREAD_REDUCED_COLOR_8}, std::pair{4, cv::IMREAD_REDUCED_COLOR_4},
                                   std::pair{2, cv::IMREAD_REDUCED_COLOR_2}})
        if (header->width / factor >= 100) {
            flags = reduced;
            break;
        }
    cv::Mat bytes(1, int(pageBytes.size()), CV_8UC1, const_cast<std::uint8_t*>(pageBytes.data()));
    cv::Mat bgr = coreimage::codecs::decode(bytes, flags), rgb;
    if (bgr.empty() || bgr.channels() != 3) return thumbnailBytes(coreimage::Image::fromData(pageBytes));
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // Sized by the whole picture, as a full decode would be.
    Bytes out;
    compressImageSize(coreimage::Image::fromMat(std::move(rgb)),
                      cv::Size2d(100, static_cast<double>(header->height) / double(header->width) * 100),
                      [&](Bytes data, coreimage::ImagePtr) { out = std::move(data); });
    return out;
}

Bytes placeholderData(const Bytes& pageBytes, const coreimage::Image& picture) {
    auto header = coreimage::readPictureHeader(pageBytes);
    if (!header || picture.width() < 1 || picture.height() < 1) return placeholderData(pageBytes);
    // Sized by the page, as from its bytes.
    const cv::Size2d size(100, static_cast<double>(header->height) / double(header->width) * 100);
    const cv::Size whole(std::max(1, int(size.width)), std::max(1, int(size.height)));
    if (whole.width > picture.width() || whole.height > picture.height()) return placeholderData(pageBytes);
    Bytes out;
    compressImageSize(coreimage::Image::fromMat(coreimage::areaShrink(picture.mat(), whole)), size,
                      [&](Bytes data, coreimage::ImagePtr) { out = std::move(data); });
    return out;
}

}  // namespace newpage

std::shared_ptr<VqFile> VQUserClass::copyFileWithFolder(const std::shared_ptr<VqFolder>& /*folder*/,
                                                        const std::string& image, const std::shared_ptr<VqDoc>& doc,
                                                        const std::string& originImage,
                                                        const std::string& placeholderImage, std::int64_t order) {
    auto page = copyWriter(image);
    if (!page) return nullptr;
    return addPage(doc, order, page, copyWriter(originImage), copyWriter(placeholderImage));
}

std::shared_ptr<VqFile> VQUserClass::ChangeImageWithFile(const std::shared_ptr<VqFile>& file, const Bytes* data,
                                                         const coreimage::ImagePtr& image) {
    if (!file || (!data && !image)) return nullptr;
    auto doc = file->file_doc();
    std::string dir = doc ? doc->docAbsolutePath() : "";
    if (dir.empty()) return nullptr;
    Bytes bytes = data ? *data : image->jpegData(1.0);
    if (bytes.empty()) return nullptr;
    coreimage::ImagePtr written = image ? image : coreimage::Image::fromData(bytes);

    if (file->isSave()) {
        // A saved page gets a new file; the old one stays until the launch
        // sweep, listed as going with the new one: whichever the row names
        // after a crash stays, the other goes.
        std::string name = pagenames::freePageName(dir, file->fileOrder());
        if (!goingpages::record({dir + "/" + name, file->fileImagePath()})) return nullptr;
        if (!files::atomicCreate(dir + "/" + name, bytes)) {
            reportWriteFailure(WriteFailure::PageFiles);
            return nullptr;
        }
        file->setName(name);
        file->setFileSize(sizeOf(dir + "/" + name));
        file->setModifyDate(now());
        file->setUserID(deviceIdentifier());
        foundation::stopPoint("rewrite-file-written");
        if (!DataManager::shareInstance()->save()) {
            // The row still names the old file: the new one is nobody's.
            files::removeFile(dir + "/" + name);
            return nullptr;
        }
        goingpages::strikeOff({dir + "/" + name});
    } else {
        std::string path = file->fileImagePath();
        if (path.empty()) return nullptr;
        if (!files::atomicWrite(path, bytes)) {
            reportWriteFailure(WriteFailure::PageFiles);
            return nullptr;
        }
        file->setFileSize(sizeOf(path));
        file->setModifyDate(now());
        file->setUserID(deviceIdentifier());
        if (!DataManager::shareInstance()->save()) return nullptr;
    }
    ChangePlaceholderWithFile(file, written);
    return file;
}

std::shared_ptr<VqFile> VQUserClass::ChangePlaceholderWithFile(const std::shared_ptr<VqFile>& file,
                                                               const coreimage::ImagePtr& image) {
    if (!file) return file;
    onMainWithPage(file, [image](const std::shared_ptr<VqFile>& page) {
        writeSibling(page, ".placeholder_", thumbnailBytes(image), &VqFile::setFilePlaceholderName);
    });
    return file;
}

std::shared_ptr<VqFile> VQUserClass::ChangeCropImageWithFile(const std::shared_ptr<VqFile>& file,
                                                             const coreimage::ImagePtr& image) {
    if (!file) return file;
    onMainWithPage(file, [image](const std::shared_ptr<VqFile>& page) {
        writeSibling(page, ".crop_", image ? image->jpegData(1.0) : Bytes{}, &VqFile::setFileCropImageName);
    });
    return file;
}

std::shared_ptr<VqDoc> VQUserClass::DeleteCropImage(const std::shared_ptr<VqDoc>& doc) {
    if (!doc) return doc;
    for (auto& page : doc->doc_file()) {
        if (page->fileCropImageName().empty()) continue;
        if (auto path = page->fileCropImagePath(); !path.empty()) files::removeFile(path);
        page->setFileCropImageName("");
        save();
    }
    return doc;
}

bool VQUserClass::SaveSignature(const coreimage::ImagePtr& image) {
    if (!image) return false;
    auto png = image->pngData();
    if (png.empty()) return false;
    if (files::atomicWrite(SignaturePath() + "/Lumadoc_signature.png", png)) return true;
    reportWriteFailure(WriteFailure::PageFiles);
    return false;
}

void VQUserClass::applySettingDefaults(const std::shared_ptr<::Setting>& s) {
    s->setStartWithCarema(false);
    s->setOpenCameraWith(0);
    s->setSaveOrigin(false);
    s->setSaveScan(false);
    s->setShowPageDetails(true);
    s->setDefaultPdfSize(1);
    s->setDefaultFilter(0);
    s->setSortBy(0);
    s->setOrderBy(0);
    s->setCreateDate(now());
    s->setUserID(deviceIdentifier());
    s->setOther1("1");
}

std::shared_ptr<::Setting> VQUserClass::Setting() {
    auto dm = DataManager::shareInstance();
    std::string device = deviceIdentifier();
    if (auto mine = std::dynamic_pointer_cast<::Setting>(
            dm->objectFromTableName("Setting", Predicate::withFormat("userID = %@", {device}))))
        return mine;
    if (auto any = std::dynamic_pointer_cast<::Setting>(dm->objectFromTableName("Setting"))) {
        any->setUserID(device);
        dm->save();
        return any;
    }
    auto fresh = std::dynamic_pointer_cast<::Setting>(dm->insertObjectByTableName("Setting"));
    if (!fresh) return nullptr;
    applySettingDefaults(fresh);
    dm->save();
    return fresh;
}
