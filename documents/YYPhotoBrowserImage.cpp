#include "documents/YYPhotoBrowserImage.h"

#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>

#include "export/JpegInfo.h"
#include "library/lists/VQImageLoader.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Device.h"

using namespace uikit;

namespace {

// Decoded page files by key (path and modification time), least recently used first.
struct Cache {
    std::list<std::pair<std::string, ImagePtr>> entries;
    std::map<std::string, std::vector<std::function<void(ImagePtr)>>> waiting;  // decodes under way

    ImagePtr find(const std::string& key) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.first == key; });
        if (it == entries.end()) return nullptr;
        entries.splice(entries.end(), entries, it);
        return it->second;
    }
    void put(const std::string& key, ImagePtr image) {
        entries.remove_if([&](auto& e) { return e.first == key; });
        entries.emplace_back(key, std::move(image));
        while (entries.size() > YYPhotoBrowserImage::kCacheCapacity) entries.pop_front();
    }
};

// Main thread only.
Cache& cache() {
    static Cache c;
    return c;
}

std::string fileKey(const std::string& path) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    auto size = std::filesystem::file_size(path, ec);
    return path + "|" + std::to_string(ec ? 0 : t.time_since_epoch().count()) + "|" + std::to_string(ec ? 0 : size);
}

// The upright size of a JPEG from its header: the first 16 KB usually hold
// it; a header with a large EXIF block needs more, up to the whole file
// within the picture cap. A file that is not JPEG is decoded to learn it.
// Every read goes through the capped reader of regular files: a FIFO, a
// device or a file past the cap is unreadable, never waited on or read whole.
Size uprightSize(const std::string& path, bool& readable) {
    readable = false;
    for (std::size_t want : {std::size_t(16) << 10, std::size_t(256) << 10, std::size_t(0)}) {
        auto head = want ? foundation::files::readHead(path, want, coreimage::kMaxPictureFileBytes)
                         : foundation::files::readBytes(path, coreimage::kMaxPictureFileBytes);
        if (!head) return {};
        if (auto info = readJpegInfo(*head)) {
            readable = true;
            const bool turned = info->orientation >= 5 && info->orientation <= 8;
            return turned ? Size{double(info->height), double(info->width)}
                          : Size{double(info->width), double(info->height)};
        }
        if (head->size() < 2 || (*head)[0] != 0xFF || (*head)[1] != 0xD8) break;  // not a JPEG
        if (want != 0 && head->size() < want) break;                            // the whole file was read
    }
    if (auto image = coreimage::Image::fromFile(path)) {
        readable = true;
        return {double(image->width()), double(image->height())};
    }
    return {};
}

}  // namespace

YYPhotoBrowserImagePtr YYPhotoBrowserImage::withImage(ImagePtr image) {
    auto p = std::make_shared<YYPhotoBrowserImage>();
    if (image) p->size_ = image->size();
    p->image_ = std::move(image);
    return p;
}

std::vector<YYPhotoBrowserImagePtr> YYPhotoBrowserImage::withImages(const std::vector<ImagePtr>& images) {
    std::vector<YYPhotoBrowserImagePtr> out;
    out.reserve(images.size());
    for (auto& i : images) out.push_back(withImage(i));
    return out;
}

YYPhotoBrowserImagePtr YYPhotoBrowserImage::withFile(const std::string& path, const std::string& thumbnailPath,
                                                     ImagePtr fallback) {
    auto p = std::make_shared<YYPhotoBrowserImage>();
    p->path_ = path;
    p->thumbnailPath_ = thumbnailPath;
    bool readable = false;
    if (!path.empty()) p->size_ = uprightSize(path, readable);
    if (!readable) {
        p->fallback_ = true;
        p->image_ = std::move(fallback);
        p->size_ = p->image_ ? p->image_->size() : Size{};
        p->thumbnailPath_.clear();
    } else {
        p->key_ = fileKey(path);
    }
    return p;
}

ImagePtr YYPhotoBrowserImage::image() const {
    if (image_ || key_.empty()) return image_;
    return cache().find(key_);
}

ImagePtr YYPhotoBrowserImage::preview() const {
    if (auto i = image()) return i;
    if (!thumbnailPath_.empty())
        if (auto t = Image::fromFile(thumbnailPath_)) return t;
    return nullptr;
}

void YYPhotoBrowserImage::load(std::function<void(ImagePtr)> done) const {
    if (!done) return;
    if (auto i = image(); i || key_.empty()) {
        done(i);
        return;
    }
    auto& waiting = cache().waiting[key_];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;  // a decode of this file is under way
    // A page shows at the screen's width: it is decoded at that many pixels
    // (a reduced JPEG read), not at the camera's 12 MP, which with its
    // drawing form would hold about 100 MB a page.
    const auto& device = DeviceProfile::current();
    const double wide = device.screenSize.width * device.scale;
    const Size pixels = size_.width > 0 ? Size{wide, wide * size_.height / size_.width} : Size{};
    foundation::dispatch_async(foundation::globalQueue(), [key = key_, path = path_, pixels] {
        auto image = VQImageLoader::decode(path, pixels, 1);
        foundation::dispatch_async(foundation::mainQueue(), [key, image] {
            auto& c = cache();
            if (image) c.put(key, image);
            auto it = c.waiting.find(key);
            if (it == c.waiting.end()) return;
            auto callbacks = std::move(it->second);
            c.waiting.erase(it);
            for (auto& cb : callbacks) cb(image);
        });
    });
}

std::size_t YYPhotoBrowserImage::cachedImageCount() { return cache().entries.size(); }
void YYPhotoBrowserImage::clearCache() { cache().entries.clear(); }
