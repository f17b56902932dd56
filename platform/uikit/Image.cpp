/*
 * Builds images from RGBA bytes, plain colours, SVG, GIF and, where the coreimage library is
 * compiled in, other file types, and converts them back to colours, encoded files or premultiplied
 * words. Decoded pixels pass through Image::fromRGBA, which checks their size. Image::named looks
 * in a memory cache, then in the resource folders, and SVG assets also go through a cache of pixel
 * files on disk. A plugin's table does the SVG and GIF decoding, so without it nothing new of
 * those types can be decoded. Premultiplied words are kept per pixel buffer behind a mutex.
 */
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageARGB.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Plugin.h"
#include "platform/uikit/Audit.h"
#include "platform/uikit/Pictures.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"

namespace uikit {

// The plugin is looked up on the first call and the answer is kept, even a null one, so callers
// must test the result.
const pictures::Table* pictures::table() {
    static const Table* t = foundation::plugin<Table>("pictures");
    return t;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cached icons are drawn at most a few hundred points wide; anything larger is a stranger.
constexpr std::uintmax_t kMaxIconFileBytes = 64u << 20;

// Callers pass either a path or the SVG text and leave the other null. The image takes its
// dimensions from the pixels the renderer returns, not from the requested size.
ImagePtr svgImage(const char* path, const std::string* data, Size size, double scale) {
    auto* t = pictures::table();
    pictures::Pixels px;
    if (!t || !t->renderSVG(path, data, size.width, size.height, scale, &px)) return nullptr;
    return Image::fromRGBA(px.width, px.height, std::move(px.rgba), scale);
}

ImagePtr animatedFromGif(const std::filesystem::path& path, double scale) {
    auto* t = pictures::table();
    pictures::Frames read;
    if (!t || !t->readGIF(path.c_str(), &read) || read.frames.empty()) return nullptr;
    std::vector<ImagePtr> frames;
    for (auto& f : read.frames) frames.push_back(Image::fromRGBA(f.width, f.height, std::move(f.rgba), scale));
    // A file marked as still becomes an ordinary image of its first frame, with no animation data.
    if (read.still) return frames.front();
    double total = 0;
    // The length of one cycle is the sum of the delays: 0.1, 0.1 and 0.3 give 0.5.
    for (double d : read.delays) total += d;
    return Image::animated(frames, total, read.delays);
}

// The icon cache: an SVG asset drawn once is kept as its raw pixels in the
// user's cache folder, named by its file, size, time and scale and the
// interface fonts (an icon may hold text), so later launches draw their
// icons without opening the SVG module at all.
std::filesystem::path iconCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute paths are accepted, so a relative setting cannot place the cache under the
    // current directory. The empty path returned when neither variable fits turns the disk cache
    // off.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "lumadoc" / "icons";
    if (home && *home == '/') return std::filesystem::path(home) / ".cache" / "lumadoc" / "icons";
    return {};
}

// Editing the file changes its size or time and so the key, which leaves the old entry unused. If
// either cannot be read, the empty key makes svgAsset bypass the cache.
std::string iconKey(const std::filesystem::path& svg, double scale) {
    std::error_code ec;
    auto size = std::filesystem::file_size(svg, ec);
    if (ec) return {};
    auto time = std::filesystem::last_write_time(svg, ec).time_since_epoch().count();
    if (ec) return {};
    char s[32];
    std::snprintf(s, sizeof s, "%.3f", scale);
    return svg.string() + "|" + std::to_string(size) + "|" + std::to_string(time) + "|" + s + "|" + Font{}.families();
}

std::filesystem::path iconFile(const std::string& key) {
    std::uint64_t h = 1469598103934665603ull;
    // The key is hashed to 64 bits, giving a file name of 16 hex digits however long the path is.
    // Two keys could share a name, which is why the whole key is also stored in the file.
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.rgba", static_cast<unsigned long long>(h));
    return iconCacheFolder() / name;
}

// "LDICON1\n<key>\n<width> <height>\n" and the pixels.
ImagePtr readIcon(const std::string& key, double scale) {
    // Any failure from here on returns null, which svgAsset treats as a miss and answers by
    // drawing the icon again. The size limit of 64 MiB has room for nearly 4096 by 4096 pixels.
    auto bytes = foundation::files::readBytes(iconFile(key), kMaxIconFileBytes);
    if (!bytes) return nullptr;
    const std::string head = "LDICON1\n" + key + "\n";
    // Comparing the full key, not just the marker, rejects a file written for another key with the
    // same hash.
    if (bytes->size() < head.size() || std::memcmp(bytes->data(), head.data(), head.size()) != 0) return nullptr;
    size_t at = head.size();
    int w = 0, h = 0, used = 0;
    // The file's bytes have no terminating zero, so a short piece is copied into a string before
    // sscanf reads it.
    std::string dims(reinterpret_cast<const char*>(bytes->data()) + at,
                     std::min<size_t>(32, bytes->size() - at));
    // sscanf does not count %n in its result, so used is checked separately; it stays 0 if the
    // scan stopped early.
    if (std::sscanf(dims.c_str(), "%d %d\n%n", &w, &h, &used) != 2 || used <= 0 || w <= 0 || h <= 0) return nullptr;
    at += size_t(used);
    // The remaining bytes must match exactly, so a cut-off file is refused: 40 by 40 pixels need
    // 6400 bytes.
    if (bytes->size() - at != size_t(w) * size_t(h) * 4) return nullptr;
    return Image::fromRGBA(w, h, Bytes(bytes->begin() + std::ptrdiff_t(at), bytes->end()), scale);
}

// Nothing is reported on failure, since a missing cache file only costs another drawing later.
void writeIcon(const std::string& key, const Image& image) {
    auto file = iconFile(key);
    if (file.empty() || !foundation::files::createDirectories(file.parent_path())) return;
    std::string head = "LDICON1\n" + key + "\n" + std::to_string(image.pixelWidth()) + " " +
                       std::to_string(image.pixelHeight()) + "\n";
    Bytes out(head.begin(), head.end());
    const std::uint8_t* px = image.rgba();
    out.insert(out.end(), px, px + size_t(image.pixelWidth()) * size_t(image.pixelHeight()) * 4);
    // Written atomically so that a reader does not meet a half-written icon.
    foundation::files::atomicWrite(file, out);
}

// An empty key, from a missing cache folder or unreadable file details, skips both the read and
// the write. A failed drawing is not stored.
ImagePtr svgAsset(const std::filesystem::path& svg, double scale) {
    const std::string key = iconCacheFolder().empty() ? std::string() : iconKey(svg, scale);
    if (!key.empty())
        if (auto cached = readIcon(key, scale)) return cached;
    auto img = svgImage(svg.c_str(), nullptr, {}, scale);
    if (img && !key.empty()) writeIcon(key, *img);
    return img;
}

// Subfolders are allowed, so "icons/back" passes, while "/back" and "../back" are refused because
// they could lead outside the resource folders.
bool safeAssetName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    std::filesystem::path p(name);
    for (auto& part : p) {
        auto s = part.string();
        // A trailing slash yields an empty last part, so "icons/" is refused too.
        if (s.empty() || s == "." || s == "..") return false;
    }
    return true;
}

// Holds only images that were found, by the name asked for, until clearNamedCache empties it.
std::map<std::string, ImagePtr>& namedCache() {
    static std::map<std::string, ImagePtr> cache;
    return cache;
}

}  // namespace

namespace {

// Returns null if the buffer is too short for the dimensions. opaque is already true by then, so
// it means something only together with a non-null result.
std::shared_ptr<const std::vector<std::uint32_t>> toPremultipliedARGB(const std::vector<std::uint8_t>& px, int width,
                                                                      int height, bool& opaque) {
    opaque = true;
    auto out = std::make_shared<std::vector<std::uint32_t>>(size_t(width) * size_t(height));
    if (px.size() < out->size() * 4) return nullptr;
    const size_t w = size_t(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = px.data() + size_t(y) * w * 4;
        std::uint32_t* row = out->data() + size_t(y) * w;
        // Opaque rows (every photo) need no premultiplying: R and B only
        // trade places, in a loop the compiler vectorises.
        unsigned alpha = 255;
        // ANDing the alphas leaves 255 only if each one is 255; a single 254 is enough to change
        // it.
        for (size_t x = 0; x < w; ++x) alpha &= line[x * 4 + 3];
        if (alpha == 255) {
            for (size_t x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, line + x * 4, 4);  // bytes R G B A
                // On a little-endian machine the bytes 10 20 30 FF load as 0xFF302010, and the
                // swap gives 0xFF102030, which is alpha, red, green, blue from the top. memcpy
                // avoids an unaligned read.
                row[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
            }
            continue;
        }
        // One such row makes the whole image non-opaque, though its fully opaque rows still take
        // the quick path.
        opaque = false;
        for (size_t x = 0; x < w; ++x) {
            const std::uint8_t* p = line + x * 4;
            unsigned a = p[3];
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. A
            // full 255 gives exactly the alpha, so no channel can exceed it.
            unsigned r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

// The words made so far, by pixel buffer; an entry goes when its pixels do.
struct ARGBEntry {
    // Weak, so that this cache does not keep an image's pixels alive.
    std::weak_ptr<const std::vector<std::uint8_t>> pixels;
    // Shared with callers, who may go on using the words after the entry has been erased.
    std::shared_ptr<const std::vector<std::uint32_t>> words;
    bool opaque = false;
};
// Guards gARGB; hold it for any access to the map.
std::mutex gARGBMutex;
std::unordered_map<const void*, ARGBEntry> gARGB;

}  // namespace

namespace {

// The entry of the image's pixel buffer, made on first use.
ARGBEntry argbEntry(const Image& image) {
    const auto& buf = image.pixelBuffer();
    if (!buf || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return {};
    {
        std::lock_guard<std::mutex> lock(gARGBMutex);
        // The key is an address, which a new buffer may reuse once the old one is freed. Comparing
        // the locked pointer with buf shows that the entry belongs to these pixels.
        if (auto it = gARGB.find(buf.get()); it != gARGB.end() && it->second.pixels.lock() == buf) return it->second;
    }
    bool opaque = false;
    // Converted without the lock, so a large image does not hold up other threads. Two threads may
    // convert the same buffer at once.
    auto words = toPremultipliedARGB(*buf, image.pixelWidth(), image.pixelHeight(), opaque);
    std::lock_guard<std::mutex> lock(gARGBMutex);
    // Each miss also sweeps out entries whose pixels are gone, which keeps the map from growing
    // with dead images.
    for (auto it = gARGB.begin(); it != gARGB.end();) {
        if (it->second.pixels.expired()) it = gARGB.erase(it);
        else ++it;
    }
    auto& e = gARGB[buf.get()];
    // If another thread stored this buffer's words meanwhile, those are kept, so callers share one
    // copy. A failed conversion is recorded as not opaque.
    if (e.pixels.lock() != buf || !e.words) e = {buf, words, words && opaque};
    return e;
}

}  // namespace

std::shared_ptr<const std::vector<std::uint32_t>> premultipliedARGB(const Image& image) { return argbEntry(image).words; }

// The first call for a buffer converts the whole image and keeps the words, so a later
// premultipliedARGB finds them ready. An image without pixels counts as not opaque.
bool isOpaque(const Image& image) { return argbEntry(image).opaque; }

ImagePtr Image::fromRGBA(int width, int height, std::vector<std::uint8_t> rgba, double scale) {
    // The byte count must match exactly: 2 by 3 pixels need 24 bytes. Pixel access elsewhere
    // relies on this.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4) return nullptr;
    return std::make_shared<Image>(width, height, std::make_shared<const Bytes>(std::move(rgba)), scale);
}

ImagePtr Image::fromColor(const Color& c, Size size, double scale) {
    // At least one pixel each way, so a width of 0.2 at scale 2, which rounds to 0, still gives a
    // valid image.
    int w = std::max(1, int(std::lround(size.width * scale))), h = std::max(1, int(std::lround(size.height * scale)));
    Bytes px(size_t(w) * h * 4);
    // Clamping comes first, as a component outside 0 to 1 would not fit a byte; 0.5 becomes 128.
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (size_t i = 0; i < px.size(); i += 4) px[i] = q(c.r), px[i + 1] = q(c.g), px[i + 2] = q(c.b), px[i + 3] = q(c.a);
    return fromRGBA(w, h, std::move(px), scale);
}

ImagePtr Image::fromSVGData(const std::string& svg, Size size, double scale) {
    return svgImage(nullptr, &svg, size, scale);
}

ImagePtr Image::fromFile(const std::filesystem::path& path, double scale) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto ext = path.extension().string();
    // Lower-cased so that ".SVG" is recognised. The cast matters because tolower is undefined for
    // negative char values.
    for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".svg") return svgImage(path.c_str(), nullptr, {}, scale);
    if (ext == ".gif") return animatedFromGif(path, scale);
#if defined(LUMADOC_HAS_COREIMAGE)
    return fromCoreImage(coreimage::Image::fromFile(path), scale);
#else
    return nullptr;
#endif
}

// Within each folder an SVG comes first, then the @3x and @2x PNG files, then plain files at scale
// 1. The first image that loads ends the search.
ImagePtr Image::named(const std::string& name) {
    auto& cache = namedCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    if (!safeAssetName(name)) return nullptr;
    // The asset folder first, then the bundle's top level (pictures kept
    // beside the other resources, such as the loading picture).
    const auto root = foundation::Bundle::main().resourcePath();
    double deviceScale = DeviceProfile::current().scale;
    ImagePtr img;
    std::error_code ec;
    for (const auto& dir : {root / "Images", root}) {
        if (img) break;
        auto fpath = dir / std::filesystem::u8path(name);
        if (auto svg = std::filesystem::path(fpath).concat(".svg"); std::filesystem::is_regular_file(svg, ec)) {
            img = svgAsset(svg, deviceScale);
            // An SVG file rules out the other formats in its folder even if it fails to draw; the
            // next folder is still tried.
            continue;
        }
        for (int s : {3, 2}) {
            std::string suffix = "@";
            suffix += char('0' + s);
            suffix += "x.png";
            // concat changes the path it is called on, so each candidate starts from a fresh copy
            // of fpath.
            auto p = std::filesystem::path(fpath).concat(suffix);
            if (!img && std::filesystem::is_regular_file(p, ec)) img = fromFile(p, s);
        }
        for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"}) {
            auto p = std::filesystem::path(fpath).concat(ext);
            if (!img && std::filesystem::is_regular_file(p, ec)) img = fromFile(p, 1);
        }
    }
    if (img)
        cache[name] = img;
    else
        audit::missingImage(name);
    // A miss is not cached, so a file added later is found, and each failed lookup is reported
    // again.
    return img;
}

// Bypasses the cache used by named, so each call loads the file again.
ImagePtr Image::fromBundleResource(const std::string& name, const std::string& type) {
    auto path = foundation::Bundle::main().pathForResource(name, type);
    if (!path) return nullptr;
    return fromFile(*path);
}

ImagePtr Image::animated(std::vector<ImagePtr> frames, double duration, std::vector<double> frameDurations) {
    std::vector<ImagePtr> kept;
    for (auto& f : frames)
        if (f) kept.push_back(f);
    if (kept.empty()) return nullptr;
    // A copy of the first usable frame carries the frame list, so code that ignores animation
    // still has a picture to draw.
    auto img = std::make_shared<Image>(*kept.front());
    img->frames_ = kept;
    img->duration_ = duration;
    img->frameDurations_ = std::move(frameDurations);
    return img;
}

void Image::clearNamedCache() { namedCache().clear(); }

#if defined(LUMADOC_HAS_COREIMAGE)
ImagePtr Image::fromCoreImage(const coreimage::ImagePtr& image, double scale) {
    if (!image) return nullptr;
    const cv::Mat& m = image->mat();
    int w = m.cols, h = m.rows, ch = m.channels();
    Bytes px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // The row pointer is fetched for each line because a matrix may have padding between rows.
        const uint8_t* row = m.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* o = &px[(size_t(y) * w + x) * 4];
            // Needs 8-bit data with at least three channels, copied in the order stored. Only a
            // fourth channel supplies alpha; otherwise the pixel is fully opaque.
            o[0] = row[x * ch], o[1] = row[x * ch + 1], o[2] = row[x * ch + 2], o[3] = ch == 4 ? row[x * ch + 3] : 255;
        }
    }
    return fromRGBA(w, h, std::move(px), scale);
}

coreimage::ImagePtr Image::coreImage() const {
    if (!pixels_) return nullptr;
    // The matrix borrows the image's own memory, and the const_cast is only for its constructor.
    // clone then makes a separate copy, so the result does not depend on this image's lifetime.
    cv::Mat m(pixelHeight_, pixelWidth_, CV_8UC4, const_cast<uint8_t*>(pixels_->data()));
    return coreimage::Image::fromMat(m.clone());
}
#endif

// An empty result means there were no pixels to encode or the coreimage library is not compiled
// in.
std::vector<std::uint8_t> Image::pngData() const {
#if defined(LUMADOC_HAS_COREIMAGE)
    if (auto ci = coreImage()) return ci->pngData();
#endif
    return {};
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
#if defined(LUMADOC_HAS_COREIMAGE)
    if (auto ci = coreImage()) return ci->jpegData(quality);
#endif
    return {};
}

Color Image::pixel(int x, int y) const {
    // Coordinates outside the image read as clear, so callers may sample past the edges.
    if (!pixels_ || x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clear();
    // Rows follow each other without padding: in an image 10 wide, pixel (3, 2) starts at byte (20
    // + 3) * 4 = 92.
    const uint8_t* p = &(*pixels_)[(size_t(y) * pixelWidth_ + x) * 4];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

// Changes a copy and leaves this image as it was, so images held elsewhere, such as in the named
// cache, are unaffected.
ImagePtr Image::withRenderingMode(ImageRenderingMode mode) const {
    auto img = std::make_shared<Image>(*this);
    img->mode_ = mode;
    return img;
}

// Uses the image as a stencil: every pixel takes the colour c, and its alpha is scaled by that of
// c, so 200 with an alpha of 0.5 becomes 100.
ImagePtr Image::tinted(const Color& c) const {
    if (!pixels_) return nullptr;
    Bytes px(*pixels_);
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = q(c.r), px[i + 1] = q(c.g), px[i + 2] = q(c.b);
        px[i + 3] = uint8_t(std::lround(px[i + 3] * std::clamp(c.a, 0.0, 1.0)));
    }
    auto img = fromRGBA(pixelWidth_, pixelHeight_, std::move(px), scale_);
    auto copy = std::make_shared<Image>(*img);
    // The colour is now in the pixels, so the mode asks for them to be drawn as they are, not
    // tinted again as a template.
    copy->mode_ = ImageRenderingMode::AlwaysOriginal;
    return copy;
}

}  // namespace uikit
