#include "library/lists/VQImageLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <unordered_set>

#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/NativeCodecs.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageARGB.h"
#include "store/VqFile.h"

namespace files = foundation::files;

namespace {

std::string hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The most of a file's head read for its picture size.
constexpr std::size_t kHeaderBytes = std::size_t(256) << 10;

// The request's identity: the file (with its size and time, so a rewritten
// page is read again) and the pixel size wanted.
std::string requestKey(const std::string& path, uikit::Size px) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    auto time = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
    return path + "|" + std::to_string(ec ? 0 : size) + "|" + std::to_string(ec ? 0 : time) + "|" +
           std::to_string(int(px.width)) + "x" + std::to_string(int(px.height)) + "+1";
}

uikit::ImagePtr fromPixels(const cv::Mat& pixels, int conversion, double scale) {
    // Converted straight into the image's own buffer.
    std::vector<std::uint8_t> px(pixels.total() * 4);
    cv::Mat rgba(pixels.rows, pixels.cols, CV_8UC4, px.data());
    cv::cvtColor(pixels, rgba, conversion);
    return uikit::Image::fromRGBA(pixels.cols, pixels.rows, std::move(px), scale);
}

// A cache file: written whole under a temporary name and moved in place, so
// no reader sees half a file; a cache needs no flush to disk.
void writeCache(const std::filesystem::path& cached, const uikit::Image& image) {
    std::error_code ec;
    std::filesystem::create_directories(cached.parent_path(), ec);
    std::vector<unsigned char> jpeg;
    cv::Mat rgba(image.pixelHeight(), image.pixelWidth(), CV_8UC4, const_cast<std::uint8_t*>(image.rgba()));
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    if (!coreimage::codecs::encode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90})) return;
    std::filesystem::path tmp = cached;
    tmp += ".tmp" + std::to_string(reinterpret_cast<std::uintptr_t>(&jpeg));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    std::filesystem::rename(tmp, cached, ec);
    if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace

// The small thumbnails' reader: one thread of its own, so a thumbnail a view
// waits for is never queued behind the decodes of whole pages, taking those
// views wait for first, then those asked for ahead. Its lists are shared with
// the main thread under the lock.
struct VQImageLoader::PlaceholderReader {
    struct Job {
        std::string key, path;
        std::uint64_t generation = 0;
    };
    std::mutex lock;
    std::deque<Job> waited, ahead;
    std::unordered_set<std::string> queued;  // keys queued or being read
    bool running = false;
    std::shared_ptr<foundation::Queue> queue = foundation::makeSerialQueue("placeholder queue");

    void forgetQueued() {
        std::lock_guard<std::mutex> hold(lock);
        for (auto* list : {&waited, &ahead})
            for (auto& job : *list) queued.erase(job.key);
        waited.clear();
        ahead.clear();
    }
    // Starts the reading on its queue when there is something to read and it
    // is not under way. Called with the lock held.
    static void wake(const std::shared_ptr<PlaceholderReader>& self) {
        if (self->running || (self->waited.empty() && self->ahead.empty())) return;
        self->running = true;
        foundation::dispatch_async(*self->queue, [self] { run(self); });
    }
    // Reads until both lists are empty; each thumbnail goes to the main loop as read.
    static void run(const std::shared_ptr<PlaceholderReader>& self) {
        while (true) {
            Job job;
            {
                std::lock_guard<std::mutex> hold(self->lock);
                auto& list = !self->waited.empty() ? self->waited : self->ahead;
                if (list.empty()) {
                    self->running = false;
                    return;
                }
                job = std::move(list.front());
                list.pop_front();
            }
            const bool missing = !files::isRegularFile(job.path);
            uikit::ImagePtr image;
            if (!missing) image = uikit::Image::fromCoreImage(coreimage::Image::fromFile(job.path));
            if (image) uikit::premultipliedARGB(*image);  // its drawing form, here rather than at the first draw
            {
                std::lock_guard<std::mutex> hold(self->lock);
                self->queued.erase(job.key);
            }
            foundation::dispatch_async(foundation::mainQueue(), [key = job.key, image, missing, generation = job.generation] {
                shared().placeholderRead(key, image, missing, generation);
            });
        }
    }
};

VQImageLoader& VQImageLoader::shared() {
    static VQImageLoader loader;
    return loader;
}

std::filesystem::path VQImageLoader::diskDirectory() { return foundation::AppPaths::tmp() / "ImageCache"; }

std::pair<int, int> VQImageLoader::headerSize(const std::string& path) {
    // The head of the file only, through the capped reader: a FIFO is never
    // waited on, and a huge file is not read past its head.
    auto head = files::readHead(path, kHeaderBytes, coreimage::kMaxPictureFileBytes);
    if (!head || head->size() < 24) return {0, 0};
    const auto& h = *head;
    if (h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G')
        return {(h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19], (h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23]};
    if (h[0] != 0xFF || h[1] != 0xD8) return {0, 0};
    // JPEG: walk the markers to the first start-of-frame.
    std::size_t at = 2;
    auto get = [&]() -> int { return at < h.size() ? h[at++] : -1; };
    for (int guard = 0; guard < 512; ++guard) {
        if (get() != 0xFF) return {0, 0};
        int marker = get();
        while (marker == 0xFF) marker = get();
        if (marker < 0) return {0, 0};
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        const int high = get(), low = get();
        if (low < 0) return {0, 0};
        const int len = (high << 8) | low;
        if (len < 2) return {0, 0};
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (at + 5 > h.size()) return {0, 0};
            const auto* f = h.data() + at;
            return {(f[3] << 8) | f[4], (f[1] << 8) | f[2]};
        }
        at += std::size_t(len - 2);
    }
    return {0, 0};
}

uikit::ImagePtr VQImageLoader::decode(const std::string& path, uikit::Size pixels, double scale) {
    // The file is read once, through the capped reader.
    auto bytes = files::readBytes(path, coreimage::kMaxPictureFileBytes);
    if (!bytes) return nullptr;
    const auto header = coreimage::readPictureHeader(*bytes);
    const int w = header ? int(header->width) : 0, h = header ? int(header->height) : 0;
    const bool sized = w > 0 && h > 0 && pixels.width > 0 && pixels.height > 0;
    // A pixel to spare past the wanted size, whole pixels rounded up: the
    // picture then covers its cell wherever the cell falls between device
    // pixels, and is drawn as it is rather than resampled.
    auto covering = [&](int cols, int rows) {
        const double wantW = std::ceil(pixels.width - 1e-6) + 1, wantH = std::ceil(pixels.height - 1e-6) + 1;
        const double s = std::min(1.0, std::max(wantW / cols, wantH / rows));
        return cv::Size(std::max(1, int(std::ceil(cols * s - 1e-6))), std::max(1, int(std::ceil(rows * s - 1e-6))));
    };
    if (header && header->kind == coreimage::PictureKind::Jpeg &&
        coreimage::cappedReadFlags(*header, cv::IMREAD_COLOR) == std::optional<int>(cv::IMREAD_COLOR)) {
        // A JPEG in one pass: libjpeg's scaling at the smallest of an eighth,
        // a quarter, a half or the whole that covers the size, each row shrunk
        // to it as it comes. What that decoder leaves (an EXIF turn, CMYK)
        // goes the codecs' way below.
        const cv::Size size = sized ? covering(w, h) : cv::Size(w, h);
        int eighths = 8;
        for (int k : {1, 2, 4})
            if ((w * k + 7) / 8 >= size.width && (h * k + 7) / 8 >= size.height) {
                eighths = k;
                break;
            }
        if (auto rgb = coreimage::native::decodeJpegScaledShrunk(*bytes, eighths, size, nullptr))
            return fromPixels(*rgb, cv::COLOR_RGB2RGBA, scale);
    }
    int flag = cv::IMREAD_COLOR;
    if (sized) {
        // The largest reduction that still covers the wanted size.
        double cover = std::min(w / pixels.width, h / pixels.height);
        if (cover >= 8) flag = cv::IMREAD_REDUCED_COLOR_8;
        else if (cover >= 4) flag = cv::IMREAD_REDUCED_COLOR_4;
        else if (cover >= 2) flag = cv::IMREAD_REDUCED_COLOR_2;
    }
    cv::Mat img = coreimage::codecs::decode(cv::Mat(1, int(bytes->size()), CV_8UC1, bytes->data()), flag);
    if (img.empty()) return nullptr;
    if (pixels.width > 0 && pixels.height > 0) {
        const cv::Size size = covering(img.cols, img.rows);
        if (size != img.size()) {
            cv::Mat small;
            cv::resize(img, small, size, 0, 0, cv::INTER_AREA);
            img = small;
        }
    }
    return fromPixels(img, img.channels() == 4 ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGBA, scale);
}

uikit::ImagePtr VQImageLoader::MemoryCache::lookup(const std::string& key) {
    auto it = index.find(key);
    if (it == index.end()) return nullptr;
    entries.splice(entries.begin(), entries, it->second);
    return it->second->image;
}

std::size_t VQImageLoader::memoryCost(const uikit::Image& image) {
    return std::size_t(image.pixelWidth()) * std::size_t(image.pixelHeight()) * 8;
}

void VQImageLoader::MemoryCache::erase(std::list<Entry>::iterator entry) {
    bytes -= entry->cost;
    index.erase(entry->key);
    if (!entry->path.empty())
        if (auto p = paths.find(entry->path); p != paths.end() && --p->second <= 0) paths.erase(p);
    entries.erase(entry);
}

void VQImageLoader::MemoryCache::remember(const std::string& key, uikit::ImagePtr image, std::size_t limit,
                                          const std::string& path) {
    if (auto it = index.find(key); it != index.end()) erase(it->second);
    const std::size_t cost = image ? memoryCost(*image) : 0;
    if (!image || cost > limit) return;
    entries.push_front({key, std::move(image), cost, path});
    index[key] = entries.begin();
    if (!path.empty()) ++paths[path];
    bytes += cost;
    while (bytes > limit && !entries.empty()) erase(std::prev(entries.end()));
}

void VQImageLoader::MemoryCache::clear() {
    entries.clear();
    index.clear();
    paths.clear();
    bytes = 0;
}

void VQImageLoader::cancel(const uikit::ImageView* view) { wanted_.erase(view); }

void VQImageLoader::clearMemory() {
    pictures_.clear();
    placeholders_.clear();
    placeholderPages_.clear();
    reader().forgetQueued();
    inFlight_.clear();
    prefetchBytes_ = 0;
    ++generation_;
}

void VQImageLoader::clearDisk() {
    std::error_code ec;
    std::filesystem::remove_all(diskDirectory(), ec);
    inFlight_.clear();
    prefetchBytes_ = 0;
    ++generation_;
}

void VQImageLoader::setImage(const std::shared_ptr<uikit::ImageView>& view, const std::string& path,
                             uikit::ImagePtr placeholder, uikit::Size pointSize, Done done) {
    setImage(view, path, PlaceholderSource([placeholder = std::move(placeholder)] { return placeholder; }), pointSize,
             std::move(done));
}

void VQImageLoader::setImage(const std::shared_ptr<uikit::ImageView>& view, const std::string& path,
                             const PlaceholderSource& placeholder, uikit::Size pointSize, Done done) {
    if (!view) return;
    double scale = uikit::DeviceProfile::current().scale;
    uikit::Size px{pointSize.width * scale, pointSize.height * scale};
    std::string key = requestKey(path, px);
    if (auto image = lookup(key)) {
        wanted_.erase(view.get());
        view->setImage(image);
        if (done) done(true);
        return;
    }
    view->setImage(placeholder ? placeholder() : nullptr);
    wanted_[view.get()] = {key, view, std::move(done), {}};
    start(key, path, px, scale, 0);
}

VQImageLoader::PlaceholderReader& VQImageLoader::reader() {
    if (!reader_) reader_ = std::make_shared<PlaceholderReader>();
    return *reader_;
}

std::string VQImageLoader::placeholderKey(const std::string& path) {
    // A page's thumbnail is never rewritten in place (a new one takes a new
    // name), so its path names it: no file is looked at on the main thread.
    return path + "|placeholder";
}

uikit::Color VQImageLoader::paperColor() { return uikit::Color::rgb255(236, 236, 233); }

uikit::ImagePtr VQImageLoader::paperFill(uikit::Size pointSize) {
    const double scale = uikit::DeviceProfile::current().scale;
    // A pixel to spare, as a decoded picture has: drawn as it is, not resampled.
    const int w = int(std::ceil(pointSize.width * scale - 1e-6)) + 1, h = int(std::ceil(pointSize.height * scale - 1e-6)) + 1;
    auto& fill = fills_[{w, h}];
    if (!fill) {
        if (fills_.size() > 16) {  // cells of many sizes (turns, forms): start again
            fills_.clear();
            return paperFill(pointSize);
        }
        fill = uikit::Image::fromColor(paperColor(), {w / scale, h / scale}, scale);
        uikit::premultipliedARGB(*fill);
    }
    return fill;
}

void VQImageLoader::setPageImage(const std::shared_ptr<uikit::ImageView>& view, const std::shared_ptr<VqFile>& page,
                                 uikit::Size pointSize, Done done) {
    if (!page || !view) return;
    std::string waitsFor;
    setImage(view, page->fileImagePath(), PlaceholderSource([&] {
                 auto thumb = pagePlaceholder(page);
                 if (thumb) return thumb;
                 waitsFor = placeholderKey(page->filePlaceholderImagePath());
                 return paperFill(pointSize);
             }),
             pointSize, std::move(done));
    if (waitsFor.empty()) return;
    if (auto it = wanted_.find(view.get()); it != wanted_.end()) {
        it->second.placeholderKey = waitsFor;
        askPlaceholder(page, waitsFor, page->filePlaceholderImagePath(), true);
    }
}

uikit::ImagePtr VQImageLoader::pagePlaceholder(const std::shared_ptr<VqFile>& page) {
    if (!page) return nullptr;
    const std::string path = page->filePlaceholderImagePath();
    if (path.empty()) return nullptr;
    const std::string key = placeholderKey(path);
    if (auto image = placeholders_.lookup(key)) return image;
    askPlaceholder(page, key, path, false);
    return nullptr;
}

void VQImageLoader::prefetchPlaceholders(const std::vector<std::shared_ptr<VqFile>>& pages) {
    auto& r = reader();
    std::vector<PlaceholderReader::Job> jobs;
    for (const auto& page : pages) {
        // A page whose picture is in memory needs no placeholder.
        if (!page || pictures_.paths.count(page->fileImagePath())) continue;
        const std::string path = page->filePlaceholderImagePath();
        if (path.empty()) continue;
        const std::string key = placeholderKey(path);
        if (placeholders_.index.count(key)) continue;  // not counted as used: the shown ones stay
        placeholderPages_[key] = page;
        jobs.push_back({key, path, generation_});
    }
    std::unordered_set<std::string> asked;
    for (auto& job : jobs) asked.insert(job.key);
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto& job : r.ahead) {
        r.queued.erase(job.key);
        if (!asked.count(job.key)) placeholderPages_.erase(job.key);  // passed by the scroll
    }
    r.ahead.clear();
    for (auto& job : jobs)
        if (r.queued.insert(job.key).second) r.ahead.push_back(std::move(job));
    PlaceholderReader::wake(reader_);
}

void VQImageLoader::askPlaceholder(const std::shared_ptr<VqFile>& page, const std::string& key, const std::string& path,
                                   bool urgent) {
    auto& r = reader();
    placeholderPages_[key] = page;
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.queued.count(key)) {
        if (!urgent) return;
        // Asked ahead and now waited for: moved to the front.
        auto it = std::find_if(r.ahead.begin(), r.ahead.end(), [&](const auto& job) { return job.key == key; });
        if (it == r.ahead.end()) return;  // being read
        r.ahead.erase(it);
    }
    r.queued.insert(key);
    (urgent ? r.waited : r.ahead).push_back({key, path, generation_});
    PlaceholderReader::wake(reader_);
}

void VQImageLoader::placeholderRead(const std::string& key, const uikit::ImagePtr& read, bool missing,
                                    std::uint64_t generation) {
    if (generation != generation_) {
        placeholderPages_.erase(key);
        return;
    }
    uikit::ImagePtr image = read;
    if (missing) {
        // Rebuilt from the page by its record (which names the new file);
        // kept under the name asked for until the cell asks again.
        auto it = placeholderPages_.find(key);
        auto page = it == placeholderPages_.end() ? nullptr : it->second.lock();
        auto thumb = page ? page->filePlaceholderImage() : nullptr;
        image = thumb ? uikit::Image::fromCoreImage(thumb) : nullptr;
        if (image && page) placeholders_.remember(placeholderKey(page->filePlaceholderImagePath()), image, placeholderByteLimit);
    }
    placeholderPages_.erase(key);
    if (!image) return;
    placeholders_.remember(key, image, placeholderByteLimit);
    // The views still waiting for their picture show it meanwhile.
    for (auto& [view, want] : wanted_) {
        if (want.placeholderKey != key) continue;
        want.placeholderKey.clear();
        if (auto v = want.view.lock()) v->setImage(image);
    }
}

void VQImageLoader::prefetch(const std::vector<std::string>& paths, uikit::Size pointSize) {
    const double scale = uikit::DeviceProfile::current().scale;
    const uikit::Size px{pointSize.width * scale, pointSize.height * scale};
    if (px.width <= 0 || px.height <= 0) return;
    const auto cost = std::size_t(std::ceil(px.width - 1e-6) + 1) * std::size_t(std::ceil(px.height - 1e-6) + 1) * 8;
    for (const auto& path : paths) {
        if (prefetchBytes_ + cost > prefetchByteLimit) return;
        std::string key = requestKey(path, px);
        if (inFlight_.count(key) || lookup(key)) continue;  // a hit counts as just used: kept for its cell
        start(key, path, px, scale, cost);
    }
}

void VQImageLoader::start(const std::string& key, const std::string& path, uikit::Size px, double scale,
                          std::size_t prefetchCost) {
    if (!inFlight_.emplace(key, prefetchCost).second) return;
    prefetchBytes_ += prefetchCost;
    std::filesystem::path cached = diskDirectory() / (hex(fnv1a(key)) + ".jpg");
    const std::uint64_t generation = generation_;
    foundation::dispatch_async(foundation::globalQueue(), [=] {
        uikit::ImagePtr image;
        if (files::isRegularFile(cached)) image = decode(cached.string(), {}, scale);
        bool fromDisk = image != nullptr;
        if (!image) image = decode(path, px, scale);
        // Only a reduced picture is worth keeping on disk: a page no larger
        // than the cell reads as fast from its own file.
        if (image && !fromDisk && image->pixelWidth() < headerSize(path).first) writeCache(cached, *image);
        // The drawing form too, here rather than on the main thread at the first draw.
        if (image) uikit::premultipliedARGB(*image);
        foundation::dispatch_async(foundation::mainQueue(), [=] { shared().finished(key, path, image, generation); });
    });
}

void VQImageLoader::finished(const std::string& key, const std::string& path, const uikit::ImagePtr& image,
                             std::uint64_t generation) {
    if (generation == generation_) {
        if (auto it = inFlight_.find(key); it != inFlight_.end()) {
            prefetchBytes_ -= it->second;
            inFlight_.erase(it);
        }
        if (image) remember(key, image, path);
    }
    // Every view still asking for this picture gets it; their callbacks run
    // last, as they may ask for other pictures.
    std::vector<Want> ready;
    for (auto it = wanted_.begin(); it != wanted_.end();) {
        if (it->second.key != key) {
            ++it;
            continue;
        }
        ready.push_back(std::move(it->second));
        it = wanted_.erase(it);
    }
    for (auto& want : ready) {
        auto view = want.view.lock();
        if (!view) continue;
        if (image) view->setImage(image);
        if (want.done) want.done(image != nullptr);
    }
}
