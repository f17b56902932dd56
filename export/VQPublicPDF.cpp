#include "export/VQPublicPDF.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#define POINTERHOLDER_TRANSITION 4

#include "Tools/Image/ImageCompression.h"
#include "export/ExportNames.h"
#include "export/JpegInfo.h"
#include "export/PdfJoin.h"
#include "export/UnreadablePages.h"
#include "platform/foundation/Plugin.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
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

// A unique id lets cairo recognise the same image and never embed it twice.
void setUniqueId(cairo_surface_t* surface) {
    static std::atomic<unsigned long long> counter{0};
    std::string id = "lumadoc-page-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    auto* copy = static_cast<unsigned char*>(std::malloc(id.size()));
    if (!copy) return;
    std::memcpy(copy, id.data(), id.size());
    cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID, copy, id.size(), std::free, copy);
}

// A surface the size of the JPEG that holds no pixels: the PDF surface embeds
// the attached bytes. (A recording surface, because an image surface this
// size would cost a pixel buffer the PDF never uses.) The bytes must outlive
// the PDF surface's finish.
cairo_surface_t* jpegSurface(const std::vector<std::uint8_t>& jpeg, const JpegInfo& info) {
    cairo_rectangle_t extents = {0, 0, static_cast<double>(info.width), static_cast<double>(info.height)};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, jpeg.data(), jpeg.size(), nullptr, nullptr) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    setUniqueId(surface);
    return surface;
}

// The decoded pixels as a cairo surface (premultiplied ARGB, or RGB when opaque).
cairo_surface_t* pixelSurface(const coreimage::Image& image) {
    bool opaque = image.isOpaque();
    cairo_surface_t* surface =
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, image.width(), image.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const cv::Mat& m = image.mat();
    int channels = m.channels();
    for (int y = 0; y < m.rows; ++y) {
        const std::uint8_t* src = m.ptr<std::uint8_t>(y);
        auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < m.cols; ++x) {
            std::uint32_t r = src[x * channels], g = src[x * channels + 1], b = src[x * channels + 2];
            std::uint32_t a = channels == 4 ? src[x * channels + 3] : 255;
            if (a != 255) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

struct Source {
    std::vector<std::uint8_t> jpeg;  // kept alive until the PDF surface is finished
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;  // pixels
};

// Embeds the JPEG as it is when a viewer would show it upright and in its
// colours; otherwise decodes it upright and encodes it once more.
Source makeSource(const VQPublicPDF::PageImage& page) {
    Source source;
    coreimage::ImagePtr image = page.image;
    if (!page.jpeg.empty()) {
        auto info = readJpegInfo(page.jpeg);
        if (info && info->passesThrough()) {
            source.jpeg = page.jpeg;
            source.surface = jpegSurface(source.jpeg, *info);
            source.width = info->width;
            source.height = info->height;
            return source;
        }
        if (auto decoded = coreimage::Image::fromData(page.jpeg)) image = decoded;
    }
    if (!image) return source;
    if (image->isOpaque()) {
        source.jpeg = image->jpegData(1.0);
        if (auto info = readJpegInfo(source.jpeg); info && info->passesThrough()) {
            source.surface = jpegSurface(source.jpeg, *info);
            source.width = info->width;
            source.height = info->height;
            if (source.surface) return source;
        }
        source.jpeg.clear();
    }
    source.surface = pixelSurface(*image);
    source.width = image->width();
    source.height = image->height();
    return source;
}

bool writeSinglePage(const std::string& path, const VQPublicPDF::PageImage& page, VQPageSizePoints size) {
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), size.width, size.height);
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pdf);
        return false;
    }
    Source source = makeSource(page);
    cairo_t* cr = cairo_create(pdf);

    double w = size.width, h = size.height;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);

    if (source.surface) {
        double pw = source.width, ph = source.height;
        double iw = pw, ih = ph;
        // Scaled down to the page's width or height when it does not fit; never enlarged.
        if (iw > w || ih > h) {
            if (iw / ih > w / h) {
                ih = w * ih / iw;
                iw = w;
            } else {
                iw = h * iw / ih;
                ih = h;
            }
        }
        cairo_save(cr);
        cairo_translate(cr, (w - iw) * 0.5, (h - ih) * 0.5);
        cairo_scale(cr, iw / pw, ih / ph);
        cairo_set_source_surface(cr, source.surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    if (source.surface) cairo_surface_destroy(source.surface);
    if (!ok) files::removeFile(path);
    return ok;
}

// The image a page is drawn with, from its file; nothing when the file
// cannot be decoded (the caller then draws the loading picture).
std::optional<VQPublicPDF::PageImage> pageImageFromFile(const std::string& path, double fileSize,
                                                        std::uint64_t sizeStyle) {
    if (path.empty() || sizeStyle > 2) return std::nullopt;
    if (sizeStyle == 0) {
        if (auto bytes = files::readBytes(path); bytes && readJpegInfo(*bytes))
            return VQPublicPDF::PageImage{std::move(*bytes), nullptr};
        auto image = coreimage::Image::fromFile(path);
        if (!image) return std::nullopt;
        return VQPublicPDF::PageImage{{}, image};
    }
    auto image = coreimage::Image::fromFile(path);
    if (!image) return std::nullopt;
    double cap = (sizeStyle == 1 ? 1.0 : 0.4) * fileSize / 1000 / 1000;
    auto data = compressDataImage(image, cap);
    if (data.empty()) return VQPublicPDF::PageImage{{}, image};
    return VQPublicPDF::PageImage{std::move(data), nullptr};
}

// Runs work(i) for i in [0, count) on up to four threads (each page's decode
// and compression is the slow part; four 12 MP pages at once stay within a
// few hundred megabytes).
void forEachPage(std::size_t count, const std::function<void(std::size_t)>& work) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    threads = unsigned(std::min<std::size_t>(threads, count));
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i; (i = next++) < count;) work(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (auto& t : pool) t.join();
}

std::string buildFromPages(const std::vector<std::pair<std::string, std::shared_ptr<VqFile>>>& pages,
                           const std::shared_ptr<VqDoc>& doc, const std::string& output, std::uint64_t pageStyle,
                           std::uint64_t sizeStyle) {
    if (output.empty()) return "";
    // Without a directory for the single pages, or with another size style,
    // every page is left out (the joined file then has none).
    std::string dir = doc ? doc->docAbsolutePath() : VQUserClass::shareFolderPath();
    // What the pages need of their records is read here, on the calling
    // thread; each single-page file's name is taken here too, in page order.
    struct Job {
        std::shared_ptr<VqFile> file;
        std::string imagePath;
        double fileSize = 0;
        std::string single;
        bool written = false;
    };
    std::vector<Job> jobs;
    for (const auto& [name, file] : pages) {
        if (!file || dir.empty() || sizeStyle > 2) continue;
        // The share sheet has named these to the user, who chose to go on without them.
        if (!isPageReadable(*file)) {
            foundation::Log("PDF export leaves out an unreadable page: " + file->fileImagePath());
            continue;
        }
        Job job{file, file->fileImagePath(), file->fileSize(), {}, false};
        job.single = exportfiles::uniqueFilePath(dir, exportfiles::safeFileName(name) + ".pdf");
        if (job.single.empty() || !files::createExclusive(job.single, std::string_view())) continue;
        jobs.push_back(std::move(job));
    }
    const auto points = pagePoints(pageStyle);
    forEachPage(jobs.size(), [&](std::size_t i) {
        if (auto image = pageImageFromFile(jobs[i].imagePath, jobs[i].fileSize, sizeStyle))
            jobs[i].written = writeSinglePage(jobs[i].single, *image, points);
    });
    std::vector<std::string> singles;
    for (auto& job : jobs) {
        // A page file that could not be decoded is drawn as before, here.
        if (!job.written)
            if (auto image = VQPublicPDF::pageImage(job.file, sizeStyle))
                job.written = writeSinglePage(job.single, *image, points);
        if (job.written) singles.push_back(job.single);
        else files::removeFile(job.single);
    }
    std::string joined = VQPublicPDF::joinPDF(singles, output);
    for (const auto& p : singles) files::removeFile(p);
    return joined;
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
    if (path.empty() || !writeSinglePage(path, image, pagePoints(pageStyle))) return "";
    return path;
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
    std::vector<std::pair<std::string, std::shared_ptr<VqFile>>> pages;
    for (auto& file : doc->files()) pages.emplace_back(std::to_string(file->fileOrder()), file);
    return buildFromPages(pages, doc, output, pageStyle, sizeStyle);
}

std::string VQPublicPDF::DocChangeToPdfWithName(const std::string&,
                                                const std::vector<std::shared_ptr<coredata::ManagedObject>>& items,
                                                std::uint64_t pageStyle, std::uint64_t sizeStyle) {
    std::string output = exportfiles::uniqueFilePath(VQUserClass::shareFolderPath(), today("yyyy_MM_dd") + ".pdf");
    std::vector<std::pair<std::string, std::shared_ptr<VqFile>>> pages;
    for (size_t i = 0; i < items.size(); ++i)
        if (auto file = std::dynamic_pointer_cast<VqFile>(items[i])) pages.emplace_back(std::to_string(i), file);
    return buildFromPages(pages, nullptr, output, pageStyle, sizeStyle);
}
