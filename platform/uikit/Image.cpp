#include "platform/uikit/Image.h"
#include "platform/uikit/ImageARGB.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/Device.h"

namespace uikit {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cairo's premultiplied ARGB32 to straight RGBA.
Bytes rgbaFromCairo(cairo_surface_t* s) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    Bytes out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            uint8_t* o = &out[(size_t(y) * w + x) * 4];
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                o[0] = uint8_t(std::min(255u, (r * 255 + a / 2) / a));
                o[1] = uint8_t(std::min(255u, (g * 255 + a / 2) / a));
                o[2] = uint8_t(std::min(255u, (b * 255 + a / 2) / a));
                o[3] = uint8_t(a);
            }
        }
    }
    return out;
}

Bytes rgbaFromPixbuf(GdkPixbuf* pb) {
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    Bytes out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + size_t(y) * stride + size_t(x) * n;
            uint8_t* o = &out[(size_t(y) * w + x) * 4];
            o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = n == 4 ? p[3] : 255;
        }
    return out;
}

ImagePtr fromSvgHandle(RsvgHandle* handle, Size size, double scale) {
    if (!handle) return nullptr;
    gdouble w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr)) {
            w = logical.width, h = logical.height;
        }
    }
    if (size.width > 0 && size.height > 0) w = size.width, h = size.height;
    if (w <= 0 || h <= 0) return nullptr;
    int pw = std::max(1, int(std::lround(w * scale))), ph = std::max(1, int(std::lround(h * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(pw), double(ph)};
    GError* err = nullptr;
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
    if (err) g_error_free(err);
    cairo_destroy(cr);
    ImagePtr img;
    if (ok) img = Image::fromRGBA(pw, ph, rgbaFromCairo(surface), scale);
    cairo_surface_destroy(surface);
    return img;
}

// gdk-pixbuf steps an animation only by GTimeVal, deprecated but the one way to walk its frames.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
ImagePtr animatedFromGif(const std::filesystem::path& path, double scale) {
    GError* err = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(path.c_str(), &err);
    if (!anim) {
        if (err) g_error_free(err);
        return nullptr;
    }
    std::vector<ImagePtr> frames;
    std::vector<double> delays;
    double total = 0;
    if (gdk_pixbuf_animation_is_static_image(anim)) {
        GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(anim);
        auto img = Image::fromRGBA(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb), rgbaFromPixbuf(pb), scale);
        g_object_unref(anim);
        return img;
    }
    // The iterator loops for ever; one loop ends when the first frame comes back.
    GTimeVal t{0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
    Bytes firstPixels;
    for (int i = 0; i < 1000; ++i) {
        GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(it);
        if (!pb) break;
        Bytes px = rgbaFromPixbuf(pb);
        if (i > 0 && px == firstPixels) break;
        if (i == 0) firstPixels = px;
        frames.push_back(Image::fromRGBA(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb), std::move(px), scale));
        int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        if (delay < 0) break;  // the last frame shows for ever
        delays.push_back(delay / 1000.0);
        total += delay / 1000.0;
        g_time_val_add(&t, glong(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(it, &t);
    }
    g_object_unref(it);
    g_object_unref(anim);
    if (frames.empty()) return nullptr;
    return Image::animated(frames, total, delays);
}
#pragma GCC diagnostic pop

bool safeAssetName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    std::filesystem::path p(name);
    for (auto& part : p) {
        auto s = part.string();
        if (s.empty() || s == "." || s == "..") return false;
    }
    return true;
}

std::map<std::string, ImagePtr>& namedCache() {
    static std::map<std::string, ImagePtr> cache;
    return cache;
}

}  // namespace

namespace {

std::shared_ptr<const std::vector<std::uint32_t>> toPremultipliedARGB(const std::vector<std::uint8_t>& px, int width,
                                                                      int height) {
    auto out = std::make_shared<std::vector<std::uint32_t>>(size_t(width) * size_t(height));
    if (px.size() < out->size() * 4) return nullptr;
    const size_t w = size_t(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = px.data() + size_t(y) * w * 4;
        std::uint32_t* row = out->data() + size_t(y) * w;
        // Opaque rows (every photo) need no premultiplying: R and B only
        // trade places, in a loop the compiler vectorises.
        unsigned alpha = 255;
        for (size_t x = 0; x < w; ++x) alpha &= line[x * 4 + 3];
        if (alpha == 255) {
            for (size_t x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, line + x * 4, 4);  // bytes R G B A
                row[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
            }
            continue;
        }
        for (size_t x = 0; x < w; ++x) {
            const std::uint8_t* p = line + x * 4;
            unsigned a = p[3];
            unsigned r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

// The words made so far, by pixel buffer; an entry goes when its pixels do.
struct ARGBEntry {
    std::weak_ptr<const std::vector<std::uint8_t>> pixels;
    std::shared_ptr<const std::vector<std::uint32_t>> words;
};
std::mutex gARGBMutex;
std::unordered_map<const void*, ARGBEntry> gARGB;

}  // namespace

std::shared_ptr<const std::vector<std::uint32_t>> premultipliedARGB(const Image& image) {
    const auto& buf = image.pixelBuffer();
    if (!buf || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return nullptr;
    {
        std::lock_guard<std::mutex> lock(gARGBMutex);
        if (auto it = gARGB.find(buf.get()); it != gARGB.end() && it->second.pixels.lock() == buf) return it->second.words;
    }
    auto words = toPremultipliedARGB(*buf, image.pixelWidth(), image.pixelHeight());
    std::lock_guard<std::mutex> lock(gARGBMutex);
    for (auto it = gARGB.begin(); it != gARGB.end();) {
        if (it->second.pixels.expired()) it = gARGB.erase(it);
        else ++it;
    }
    auto& e = gARGB[buf.get()];
    if (e.pixels.lock() != buf || !e.words) e = {buf, words};
    return e.words;
}

ImagePtr Image::fromRGBA(int width, int height, std::vector<std::uint8_t> rgba, double scale) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4) return nullptr;
    return std::make_shared<Image>(width, height, std::make_shared<const Bytes>(std::move(rgba)), scale);
}

ImagePtr Image::fromColor(const Color& c, Size size, double scale) {
    int w = std::max(1, int(std::lround(size.width * scale))), h = std::max(1, int(std::lround(size.height * scale)));
    Bytes px(size_t(w) * h * 4);
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (size_t i = 0; i < px.size(); i += 4) px[i] = q(c.r), px[i + 1] = q(c.g), px[i + 2] = q(c.b), px[i + 3] = q(c.a);
    return fromRGBA(w, h, std::move(px), scale);
}

ImagePtr Image::fromSVGData(const std::string& svg, Size size, double scale) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
    if (err) g_error_free(err);
    auto img = fromSvgHandle(h, size, scale);
    if (h) g_object_unref(h);
    return img;
}

ImagePtr Image::fromFile(const std::filesystem::path& path, double scale) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto ext = path.extension().string();
    for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".svg") {
        GError* err = nullptr;
        RsvgHandle* h = rsvg_handle_new_from_file(path.c_str(), &err);
        if (err) g_error_free(err);
        auto img = fromSvgHandle(h, {}, scale);
        if (h) g_object_unref(h);
        return img;
    }
    if (ext == ".gif") return animatedFromGif(path, scale);
#if defined(LUMADOC_HAS_COREIMAGE)
    return fromCoreImage(coreimage::Image::fromFile(path), scale);
#else
    return nullptr;
#endif
}

ImagePtr Image::named(const std::string& name) {
    auto& cache = namedCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    if (!safeAssetName(name)) return nullptr;
    auto dir = foundation::Bundle::main().resourcePath() / "Images";
    double deviceScale = DeviceProfile::current().scale;
    ImagePtr img;
    std::error_code ec;
    auto fpath = dir / std::filesystem::u8path(name);
    if (auto svg = std::filesystem::path(fpath).concat(".svg"); std::filesystem::is_regular_file(svg, ec)) {
        img = fromFile(svg, deviceScale);
    } else {
        for (int s : {3, 2}) {
            std::string suffix = "@";
            suffix += char('0' + s);
            suffix += "x.png";
            auto p = std::filesystem::path(fpath).concat(suffix);
            if (!img && std::filesystem::is_regular_file(p, ec)) img = fromFile(p, s);
        }
        for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"}) {
            auto p = std::filesystem::path(fpath).concat(ext);
            if (!img && std::filesystem::is_regular_file(p, ec)) img = fromFile(p, 1);
        }
    }
    if (img) cache[name] = img;
    return img;
}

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
        const uint8_t* row = m.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* o = &px[(size_t(y) * w + x) * 4];
            o[0] = row[x * ch], o[1] = row[x * ch + 1], o[2] = row[x * ch + 2], o[3] = ch == 4 ? row[x * ch + 3] : 255;
        }
    }
    return fromRGBA(w, h, std::move(px), scale);
}

coreimage::ImagePtr Image::coreImage() const {
    if (!pixels_) return nullptr;
    cv::Mat m(pixelHeight_, pixelWidth_, CV_8UC4, const_cast<uint8_t*>(pixels_->data()));
    return coreimage::Image::fromMat(m.clone());
}
#endif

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
    if (!pixels_ || x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clear();
    const uint8_t* p = &(*pixels_)[(size_t(y) * pixelWidth_ + x) * 4];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

ImagePtr Image::withRenderingMode(ImageRenderingMode mode) const {
    auto img = std::make_shared<Image>(*this);
    img->mode_ = mode;
    return img;
}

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
    copy->mode_ = ImageRenderingMode::AlwaysOriginal;
    return copy;
}

}  // namespace uikit
