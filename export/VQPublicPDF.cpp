#include "export/VQPublicPDF.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

#define POINTERHOLDER_TRANSITION 4

#include "Tools/Image/ImageCompression.h"
#include "export/ExportNames.h"
#include "export/JpegInfo.h"
#include "export/PdfWriter.h"
#include "export/PdfJoin.h"
#include "export/UnreadablePages.h"
#include "platform/foundation/Plugin.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/StagedExports.h"
#include "store/VQPageSize.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

namespace files = foundation::files;

namespace {

// The page's media box: the table's size in points to the hundredth, as PDF
// readers show it (A4 595.28 x 841.89). A page style outside the table is
// drawn at A4, the settings' default.
VQPageSizePoints pagePoints(std::uint64_t pageStyle) {
    auto size = pageStyle <= 5 ? VQPageSizeInPoints(static_cast<std::int64_t>(pageStyle)) : std::nullopt;
    auto points = size ? *size : *VQPageSizeInPoints(1);
    auto hundredth = [](float v) { return static_cast<float>(std::round(static_cast<double>(v) * 100) / 100); };
    return {hundredth(points.width), hundredth(points.height)};
}

std::string today(const std::string& pattern) { return VQString::stringFromDate(foundation::Clock::now(), pattern); }

// The picture a page shows: the JPEG as it is when a viewer would show it
// upright and in its colours; otherwise the pixels upright, encoded once
// more as JPEG when opaque.
PdfWriter::Picture makePicture(const VQPublicPDF::PageImage& page) {
    PdfWriter::Picture picture;
    coreimage::ImagePtr image = page.image;
    auto embed = [&picture](std::vector<std::uint8_t> jpeg) {
        auto info = readJpegInfo(jpeg);
        if (!info || !info->passesThrough()) return false;
        picture.jpeg = std::move(jpeg);
        picture.components = info->components;
        picture.width = info->width;
        picture.height = info->height;
        return true;
    };
    if (!page.jpeg.empty()) {
        if (embed(page.jpeg)) return picture;
        if (auto decoded = coreimage::Image::fromData(page.jpeg)) image = decoded;
    }
    if (!image) return picture;
    if (image->isOpaque() && embed(image->jpegData(1.0))) return picture;
    picture.pixels = image->mat();
    picture.width = image->width();
    picture.height = image->height();
    return picture;
}

// Writes the pictures as the pages of one file at `path`, written aside and
// renamed into place. The path, or "" when it could not be written.
std::string writePdf(const std::string& path, VQPageSizePoints size,
                     const std::function<bool(PdfWriter&, VQPageSizePoints)>& pages) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path aside = target.parent_path() / ("." + target.filename().string() + ".part");
    PdfWriter writer;
    bool ok = writer.open(aside.string());
    ok = ok && pages(writer, size);
    ok = writer.finish() && ok;
    std::error_code ec;
    if (ok) fs::rename(aside, target, ec);
    if (!ok || ec) {
        foundation::Log("PDF export cannot write " + path + (ec ? ": " + ec.message() : ""));
        files::removeFile(aside);
        return "";
    }
    return path;
}

// The image a page is drawn with, from its file; nothing when the file
// cannot be decoded (the caller then draws the loading picture).
std::optional<VQPublicPDF::PageImage> pageImageFromFile(const std::string& path, double fileSize,
                                                        std::uint64_t sizeStyle) {
    if (path.empty() || sizeStyle > 2) return std::nullopt;
    if (sizeStyle == 0) {
        if (auto bytes = files::readBytes(path, coreimage::kMaxPictureFileBytes); bytes && readJpegInfo(*bytes))
            return VQPublicPDF::PageImage{std::move(*bytes), nullptr};
        auto image = coreimage::Image::fromFile(path);
        if (!image) return std::nullopt;
        return VQPublicPDF::PageImage{{}, image};
    }
    auto bytes = files::readBytes(path, coreimage::kMaxPictureFileBytes);
    if (!bytes) return std::nullopt;
    double cap = (sizeStyle == 1 ? 1.0 : 0.4) * fileSize / 1000 / 1000;
    // A JPEG page is decoded straight to its reduced size.
    auto data = compressDataImage(std::span<const std::uint8_t>(*bytes), cap);
    if (!data.empty()) return VQPublicPDF::PageImage{std::move(data), nullptr};
    auto image = coreimage::Image::fromData(*bytes);
    if (!image) return std::nullopt;
    return VQPublicPDF::PageImage{{}, image};
}

// The most memory one page's picture takes while it is made: a 12 MP page
// decoded whole (when it cannot be decoded straight to its reduced size)
// and its reduced copy, with room to spare.
constexpr double kPageWorkingBytes = 64.0 * 1024 * 1024;

// One thread per core, as many as half the memory available now allows.
unsigned pageThreads() {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        double kib = 0;
        if (!(meminfo >> kib)) break;
        if (key == "MemAvailable:") {
            const double fit = kib * 1024 / 2 / kPageWorkingBytes;
            threads = std::clamp(unsigned(std::min(fit, double(threads))), 1u, threads);
            break;
        }
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return threads;
}

// Makes the pictures of pages [0, count) on pageThreads() threads, at most
// a few pages ahead of the writer, and hands each to `take` on the calling
// thread in page order (nothing for a page whose picture could not be made).
// Each page's decode and compression is the slow part; the file is written
// meanwhile.
using Made = std::optional<PdfWriter::Picture>;
void inPageOrder(std::size_t count, const std::function<Made(std::size_t)>& make,
                 const std::function<void(std::size_t, Made)>& take) {
    if (count == 0) return;
    const auto threads = unsigned(std::min<std::size_t>(pageThreads(), count));
    const std::size_t ahead = 2 * std::size_t(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Made> made(count);
    std::vector<bool> ready(count, false);
    std::size_t next = 0, taken = 0;
    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return next >= count || next < taken + ahead; });
            if (next >= count) return;
            const std::size_t i = next++;
            lock.unlock();
            Made picture;
            try {
                picture = make(i);
            } catch (const std::exception& e) {  // out of memory, or a codec's own exception
                foundation::Log(std::string("PDF export cannot draw a page: ") + e.what());
            }
            lock.lock();
            made[i] = std::move(picture);
            ready[i] = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        Made picture;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return bool(ready[i]); });
            picture = std::move(made[i]);
            made[i].reset();
            ++taken;
        }
        changed.notify_all();
        take(i, std::move(picture));
    }
    for (auto& t : pool) t.join();
}

std::string buildFromPages(const std::vector<std::shared_ptr<VqFile>>& pages, const std::shared_ptr<VqDoc>& doc,
                           const std::string& output, std::uint64_t pageStyle, std::uint64_t sizeStyle) {
    if (output.empty()) return "";
    // Without a directory for the document's pages, or with another size
    // style, every page is left out (the file then has none).
    const bool drawn = !(doc ? doc->docAbsolutePath() : VQUserClass::shareFolderPath()).empty() && sizeStyle <= 2;
    // What the pages need of their records is read here, on the calling thread.
    struct Job {
        std::shared_ptr<VqFile> file;
        std::string imagePath;
        double fileSize = 0;
    };
    std::vector<Job> jobs;
    for (const auto& file : pages) {
        if (!file || !drawn) continue;
        // The share sheet has named these to the user, who chose to go on without them.
        if (!isPageReadable(*file)) {
            foundation::Log("PDF export leaves out an unreadable page: " + file->fileImagePath());
            continue;
        }
        jobs.push_back({file, file->fileImagePath(), file->fileSize()});
    }
    return writePdf(output, pagePoints(pageStyle), [&](PdfWriter& writer, VQPageSizePoints size) {
        bool ok = true;
        inPageOrder(
            jobs.size(),
            [&](std::size_t i) -> Made {
                auto image = pageImageFromFile(jobs[i].imagePath, jobs[i].fileSize, sizeStyle);
                if (!image) return std::nullopt;
                return makePicture(*image);
            },
            [&](std::size_t i, Made picture) {
                // A page file that could not be decoded is drawn as before, here.
                if (!picture)
                    if (auto image = VQPublicPDF::pageImage(jobs[i].file, sizeStyle)) picture = makePicture(*image);
                if (picture && ok) ok = writer.addPage(*picture, size.width, size.height);
            });
        return ok;
    });
}

}  // namespace

std::optional<VQPublicPDF::PageImage> VQPublicPDF::pageImage(const std::shared_ptr<VqFile>& file,
                                                             std::uint64_t sizeStyle) {
    if (!file || sizeStyle > 2) return std::nullopt;
    if (auto image = pageImageFromFile(file->fileImagePath(), file->fileSize(), sizeStyle)) return image;
    // The loading picture stands for a page file that cannot be read.
    auto image = file->fileImage();
    if (sizeStyle == 0) return PageImage{{}, image};
    double cap = (sizeStyle == 1 ? 1.0 : 0.4) * file->fileSize() / 1000 / 1000;
    auto data = compressDataImage(image, cap);
    if (data.empty()) return PageImage{{}, image};
    return PageImage{std::move(data), nullptr};
}

std::string VQPublicPDF::ReturnPdfpagebyImage(const PageImage& image, const std::string& name,
                                              const std::shared_ptr<VqDoc>& doc, std::uint64_t pageStyle) {
    std::string dir = doc ? doc->docAbsolutePath() : VQUserClass::shareFolderPath();
    if (dir.empty()) return "";
    std::string path = exportfiles::uniqueFilePath(dir, exportfiles::safeFileName(name) + ".pdf");
    if (path.empty()) return "";
    // In a document's directory it is listed as staged, so going to the
    // background removes it and nothing of the user's.
    if (doc && !stagedexports::record(path)) return "";
    return writePdf(path, pagePoints(pageStyle), [&image](PdfWriter& writer, VQPageSizePoints size) {
        return writer.addPage(makePicture(image), size.width, size.height);
    });
}

std::string VQPublicPDF::joinPDF(const std::vector<std::string>& paths, const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path aside = target.parent_path() / ("." + target.filename().string() + ".part");
    std::string why;
    const auto* module = foundation::plugin<pdfjoin::Table>("pdfjoin", &why);
    if (!module) {
        foundation::Log("PDF join failed for " + path + ": " + why);
        return "";
    }
    std::vector<std::string> log;
    const bool joined = module->join(paths, aside.string(), &log);
    for (const auto& line : log) foundation::Log(line + (joined ? "" : " (" + path + ")"));
    if (!joined) {
        files::removeFile(aside);
        return "";
    }
    std::error_code ec;
    fs::rename(aside, target, ec);
    if (ec) {
        foundation::Log("PDF join cannot write " + path + ": " + ec.message());
        files::removeFile(aside);
        return "";
    }
    return path;
}

std::string VQPublicPDF::DocChangeToPdfWithName(const std::string&, const std::shared_ptr<VqDoc>& doc,
                                                std::uint64_t pageStyle, std::uint64_t sizeStyle) {
    if (!doc) return "";
    std::string output = exportfiles::uniqueFilePath(
        VQUserClass::shareFolderPath(), exportfiles::safeFileName(doc->name()) + "_" + today("yyyyMMdd") + ".pdf");
    return buildFromPages(doc->files(), doc, output, pageStyle, sizeStyle);
}

std::string VQPublicPDF::DocChangeToPdfWithName(const std::string&,
                                                const std::vector<std::shared_ptr<coredata::ManagedObject>>& items,
                                                std::uint64_t pageStyle, std::uint64_t sizeStyle) {
    std::string output = exportfiles::uniqueFilePath(VQUserClass::shareFolderPath(), today("yyyy_MM_dd") + ".pdf");
    std::vector<std::shared_ptr<VqFile>> pages;
    for (const auto& item : items)
        if (auto file = std::dynamic_pointer_cast<VqFile>(item)) pages.push_back(std::move(file));
    return buildFromPages(pages, nullptr, output, pageStyle, sizeStyle);
}
