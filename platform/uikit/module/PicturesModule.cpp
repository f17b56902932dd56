// The pictures module: SVG through librsvg, GIF animations through gdk-pixbuf,
// behind the table of platform/uikit/Pictures.h.
#include "platform/foundation/Plugin.h"
#include "platform/uikit/Pictures.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

namespace {

using uikit::pictures::Frames;
using uikit::pictures::Pixels;

// Cairo's premultiplied ARGB32 to straight RGBA.
void rgbaFromCairo(cairo_surface_t* s, Pixels& out) {
    // Cairo may still hold drawing back; the flush puts it into the pixel memory that is read
    // directly below.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out.width = w;
    out.height = h;
    // Zeroing the whole buffer lets the loop skip transparent pixels, which then stay 0, 0, 0, 0
    // whatever `out` held before.
    out.rgba.assign(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            uint8_t* o = &out.rgba[(size_t(y) * w + x) * 4];
            // A transparent pixel has no colour to recover, and the divisions below would divide
            // by zero.
            if (a == 0) continue;
            // Undoes the premultiplying, with a / 2 added to round to nearest: red 64 at alpha 128
            // gives (16320 + 64) / 128 = 128. The cap keeps a channel larger than its alpha from
            // wrapping in the byte.
            o[0] = uint8_t(std::min(255u, (r * 255 + a / 2) / a));
            o[1] = uint8_t(std::min(255u, (g * 255 + a / 2) / a));
            o[2] = uint8_t(std::min(255u, (b * 255 + a / 2) / a));
            o[3] = uint8_t(a);
        }
    }
}

// Copies the pixels and leaves the caller's reference to `pb` alone, so the result outlives the
// pixbuf.
Pixels rgbaFromPixbuf(GdkPixbuf* pb) {
    Pixels out;
    out.width = gdk_pixbuf_get_width(pb);
    out.height = gdk_pixbuf_get_height(pb);
    int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Rows are stepped by the rowstride, since they may be padded beyond width * n bytes.
            const guchar* p = px + size_t(y) * stride + size_t(x) * n;
            uint8_t* o = &out.rgba[(size_t(y) * out.width + x) * 4];
            o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = n == 4 ? p[3] : 255;
        }
    return out;
}

// Takes the size from the document, then from its drawn extent, unless the caller gives both
// sides. On failure `out` is left as it was; the handle stays the caller's to release.
bool renderHandle(RsvgHandle* handle, double width, double height, double scale, Pixels* out) {
    if (!handle) return false;
    gdouble w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr)) {
            w = logical.width, h = logical.height;
        }
    }
    // Only a full pair overrides the document's size; a width without a height is ignored.
    if (width > 0 && height > 0) w = width, h = height;
    if (w <= 0 || h <= 0) return false;
    // A side never rounds down to nothing: 0.2 at scale 2 is 0.4, which rounds to 0 and becomes 1
    // pixel.
    int pw = std::max(1, int(std::lround(w * scale))), ph = std::max(1, int(std::lround(h * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    // The viewport is in device pixels with `scale` already in it, so the context needs no scaling
    // of its own.
    RsvgRectangle viewport{0, 0, double(pw), double(ph)};
    GError* err = nullptr;
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
    if (err) g_error_free(err);
    cairo_destroy(cr);
    if (ok) rgbaFromCairo(surface, *out);
    cairo_surface_destroy(surface);
    return ok;
}

bool renderSVG(const char* path, const std::string* data, double width, double height, double scale, Pixels* out) {
    GError* err = nullptr;
    // `path` wins when both are given; `data` must be non-null when `path` is null.
    RsvgHandle* h = path ? rsvg_handle_new_from_file(path, &err)
                         : rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data->data()), data->size(), &err);
    if (err) g_error_free(err);
    // A failed load arrives here as a null handle, which renderHandle turns into false.
    bool ok = renderHandle(h, width, height, scale, out);
    if (h) g_object_unref(h);
    return ok;
}

// gdk-pixbuf steps an animation only by GTimeVal, deprecated but the one way to walk its frames.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool readGIF(const char* path, Frames* out) {
    GError* err = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(path, &err);
    if (!anim) {
        if (err) g_error_free(err);
        return false;
    }
    if (gdk_pixbuf_animation_is_static_image(anim)) {
        out->still = true;
        // The animation owns this image, so it is copied before the animation is released.
        out->frames.push_back(rgbaFromPixbuf(gdk_pixbuf_animation_get_static_image(anim)));
        g_object_unref(anim);
        return true;
    }
    // The iterator loops for ever; one loop ends when the first frame comes back.
    GTimeVal t{0, 0};
    // The iterator runs on a made-up clock starting at zero, so frames are walked without waiting
    // for real time.
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
    for (int i = 0; i < 1000; ++i) {
        GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(it);
        if (!pb) break;
        Pixels px = rgbaFromPixbuf(pb);
        if (i > 0 && px.rgba == out->frames.front().rgba) break;
        out->frames.push_back(std::move(px));
        int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        // This leaves `delays` one entry shorter than `frames`.
        if (delay < 0) break;  // the last frame shows for ever
        out->delays.push_back(delay / 1000.0);
        // Milliseconds to microseconds: a delay of 100 is stored as 0.1 seconds and moves the
        // clock by 100000.
        g_time_val_add(&t, glong(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(it, &t);
    }
    g_object_unref(it);
    g_object_unref(anim);
    return !out->frames.empty();
}
#pragma GCC diagnostic pop

const uikit::pictures::Table kTable{renderSVG, readGIF};

}  // namespace

LUMADOC_PLUGIN_ENTRY(pictures, kTable)
