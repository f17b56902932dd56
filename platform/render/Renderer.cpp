#include "platform/render/Renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <tuple>
#include <vector>

#include "platform/uikit/Audit.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageARGB.h"
#include "platform/uikit/TextLayout.h"
#include "platform/uikit/Window.h"

namespace render {

using namespace uikit;

// ---- Canvas ----

Canvas::Canvas(int width, int height, double scale)
    : width_(std::max(1, width)), height_(std::max(1, height)), scale_(scale),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)) {}
Canvas::~Canvas() { cairo_surface_destroy(surface_); }

const unsigned char* Canvas::data() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}
int Canvas::stride() const { return cairo_image_surface_get_stride(surface_); }

Color Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
    uint32_t p = reinterpret_cast<const uint32_t*>(data() + size_t(y) * stride())[x];
    double a = (p >> 24) / 255.0;
    if (a <= 0) return Color::clear();
    return {((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a, (p & 255) / 255.0 / a, a};
}

Color Canvas::pixelAtPoint(Point p) const { return pixel(int(std::floor(p.x * scale_)), int(std::floor(p.y * scale_))); }

bool Canvas::writePNG(const std::filesystem::path& path) const {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- drawing ----

namespace {

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void addPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (auto& e : path.elements()) {
        switch (e.op) {
            case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Curve:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Path::Op::Arc:
                if (e.clockwise) cairo_arc(cr, e.p[0].x, e.p[0].y, e.radius, e.startAngle, e.endAngle);
                else cairo_arc_negative(cr, e.p[0].x, e.p[0].y, e.radius, e.startAngle, e.endAngle);
                break;
            case Path::Op::Close: cairo_close_path(cr); break;
        }
    }
}

Path roundedBounds(const Rect& r, double radius) {
    return radius > 0 ? Path::roundedRect(r, radius) : Path::rect(r);
}

// A box blur (three passes) of an A8 surface, in place.
void blurA8(cairo_surface_t* s, int radius) {
    if (radius <= 0) return;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    std::vector<unsigned char> tmp(size_t(stride) * h);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            int sum = 0;
            unsigned char* row = d + size_t(y) * stride;
            for (int x = -radius; x <= radius; ++x) sum += row[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[size_t(y) * stride + x] = (unsigned char)(sum / (2 * radius + 1));
                sum += row[std::min(x + radius + 1, w - 1)] - row[std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += tmp[size_t(std::clamp(y, 0, h - 1)) * stride + x];
            for (int y = 0; y < h; ++y) {
                d[size_t(y) * stride + x] = (unsigned char)(sum / (2 * radius + 1));
                sum += tmp[size_t(std::min(y + radius + 1, h - 1)) * stride + x] -
                       tmp[size_t(std::max(y - radius, 0)) * stride + x];
            }
        }
    }
    cairo_surface_mark_dirty(s);
}

}  // namespace

struct Renderer::Impl {
    struct CachedImage {
        std::weak_ptr<const std::vector<std::uint8_t>> pixels;
        cairo_surface_t* surface = nullptr;
    };
    std::map<const void*, CachedImage> images;
    double scale = 1;
    using ShadowKey = std::tuple<double, double, double, double, double>;  // size, corner, blur, scale
    std::map<ShadowKey, cairo_surface_t*> shadows;

    // Text is shaped in one Pango context kept from frame to frame (made as
    // the first frame's would be, again when the scale changes), so the
    // layouts of plain texts drawn again (labels, titles) are kept by what
    // they were made from instead of being shaped at every frame.
    PangoContext* textContext = nullptr;
    double textScale = 0;
    std::unordered_map<std::string, PangoLayout*> layouts;

    void clearLayouts() {
        for (auto& [k, l] : layouts) g_object_unref(l);
        layouts.clear();
    }
    PangoContext* textContextFor(cairo_t* cr, double canvasScale) {
        if (textContext && textScale == canvasScale) return textContext;
        clearLayouts();
        if (textContext) g_object_unref(textContext);
        // Text is laid out in points, as the measuring does, whatever the
        // canvas's scale: a line that fits when measured fits when drawn
        // (glyph positions rounded to device pixels of a scaled or
        // letterboxed canvas would widen it).
        (void)cr;
        textContext = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(textContext, opts);
        cairo_font_options_destroy(opts);
        textScale = canvasScale;
        return textContext;
    }

    void clearShadows() {
        for (auto& [k, s] : shadows) cairo_surface_destroy(s);
        shadows.clear();
    }
    ~Impl() {
        for (auto& [k, c] : images) cairo_surface_destroy(c.surface);
        clearShadows();
        clearLayouts();
        if (textContext) g_object_unref(textContext);
    }

    cairo_surface_t* surfaceFor(const Image& img) {
        auto buf = img.pixelBuffer();
        if (!buf) return nullptr;
        auto it = images.find(buf.get());
        if (it != images.end()) {
            if (it->second.pixels.lock() == buf) return it->second.surface;
            cairo_surface_destroy(it->second.surface);
            images.erase(it);
        }
        {
            // A surface holds its image's drawing form alive: the surfaces of
            // images that are gone go at once (a paged viewer lets go of a
            // camera-size picture every page).
            for (auto i = images.begin(); i != images.end();) {
                if (i->second.pixels.expired()) {
                    cairo_surface_destroy(i->second.surface);
                    i = images.erase(i);
                } else {
                    ++i;
                }
            }
        }
        if (images.size() > 256) {
            for (auto& [k, c] : images) cairo_surface_destroy(c.surface);
            images.clear();
        }
        int w = img.pixelWidth(), h = img.pixelHeight();
        if (w <= 0 || h <= 0 || cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) != w * 4) return nullptr;
        // The image's own premultiplied words, not a copy; the surface keeps them alive.
        auto words = uikit::premultipliedARGB(img);
        if (!words || words->size() < size_t(w) * size_t(h)) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(words->data())), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        static cairo_user_data_key_t keepKey;
        cairo_surface_set_user_data(s, &keepKey, new std::shared_ptr<const std::vector<uint32_t>>(words),
                                    [](void* p) { delete static_cast<std::shared_ptr<const std::vector<uint32_t>>*>(p); });
        cairo_surface_mark_dirty(s);
        images[buf.get()] = {buf, s};
        return s;
    }
};

namespace {

class CairoContext : public GraphicsContext {
public:
    CairoContext(cairo_t* cr, Renderer::Impl& impl, double scale)
        : cr_(cr), impl_(impl), pango_(impl.textContextFor(cr, scale)) {}

    void save() override { cairo_save(cr_); }
    void restore() override { cairo_restore(cr_); }
    void concat(const AffineTransform& t) override {
        cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
        cairo_transform(cr_, &m);
    }
    void clip(const Path& p) override {
        addPath(cr_, p);
        cairo_clip(cr_);
    }
    void fillPath(const Path& p, const Color& c) override {
        if (c.isClear()) return;
        addPath(cr_, p);
        setColor(cr_, c);
        cairo_fill(cr_);
    }
    void strokePath(const Path& p, const Color& c, double w, const std::vector<double>& dash, double phase) override {
        if (c.isClear() || w <= 0) return;
        addPath(cr_, p);
        setColor(cr_, c);
        cairo_set_line_width(cr_, w);
        if (!dash.empty()) cairo_set_dash(cr_, dash.data(), int(dash.size()), phase);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
    void drawImage(const Image& img, const Rect& dst, const std::optional<Color>& tint) override {
        if (dst.width() <= 0 || dst.height() <= 0) return;
        cairo_surface_t* s = impl_.surfaceFor(img);
        if (!s) return;
        cairo_save(cr_);
        cairo_rectangle(cr_, dst.x(), dst.y(), dst.width(), dst.height());
        cairo_clip(cr_);
        cairo_translate(cr_, dst.x(), dst.y());
        cairo_scale(cr_, dst.width() / img.pixelWidth(), dst.height() / img.pixelHeight());
        snapToPixels(img.pixelWidth(), img.pixelHeight());
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
        // The picture fills the clip: its edge pixels reach the clip's edge
        // instead of fading into the transparent outside of the picture when
        // it is scaled, and the scaling takes pixman's quicker path for a
        // pattern that covers what it paints (a thumbnail drawn at cell size).
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        if (tint) {
            setColor(cr_, *tint);
            cairo_mask(cr_, pat);
        } else {
            cairo_set_source(cr_, pat);
            cairo_paint(cr_);
        }
        cairo_pattern_destroy(pat);
        cairo_restore(cr_);
    }
    void drawText(const std::string& text, const Font& font, const Color& c, const Rect& r, TextAlignment align,
                  int lines, LineBreakMode mode) override {
        drawAttributedText(text, {}, 0, font, c, r, align, lines, mode);
    }
    void drawAttributedText(const std::string& text, const std::vector<TextRun>& runs, double lineSpacing,
                            const Font& font, const Color& c, const Rect& r, TextAlignment align, int lines,
                            LineBreakMode mode) override {
        if (text.empty() || (c.isClear() && runs.empty())) return;
        audit::textDrawn(text);
        const bool plain = runs.empty() && lineSpacing == 0;
        std::string key;
        if (plain) {
            char numbers[160];
            std::snprintf(numbers, sizeof numbers, "|%.17g|%d|%.17g|%.17g|%d|%d|%d", font.size, font.weight, r.width(),
                          r.height(), lines, int(align), int(mode));
            key.reserve(text.size() + font.name.size() + 64);
            key.append(text).append(1, '\0').append(font.name).append(numbers);
        }
        PangoLayout* layout = nullptr;
        if (plain)
            if (auto it = impl_.layouts.find(key); it != impl_.layouts.end()) layout = it->second;
        const bool cached = layout != nullptr;
        if (!layout) {
            layout = newTextLayout(pango_, text, font, r.width(), lines, align, mode);
            applyTextRuns(layout, text, runs, lineSpacing);
            if (lines > 1 || lines == 0) {
                // Lines beyond the rectangle are not drawn.
                pango_layout_set_height(layout, int(std::max(r.height(), font.size * 1.2) * PANGO_SCALE));
                // The last line shown ends in an ellipsis; a label that
                // truncates in the middle or at the head keeps that (the end
                // of a name or a path stays in sight).
                if (mode != LineBreakMode::TruncateMiddle && mode != LineBreakMode::TruncateHead)
                    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            }
        }
        // A wrapping text cut to the lines its rectangle holds.
        if (lines != 1 && pango_layout_is_ellipsized(layout)) audit::textEllipsized(text);
        if (field_) fieldTextDrawn(layout, r, text);
        // A character no font has is drawn as a box with its code.
        if (audit::enabled() && pango_layout_get_unknown_glyphs_count(layout) > 0) audit::missingGlyph(text);
        cairo_save(cr_);
        setColor(cr_, c);
        cairo_move_to(cr_, r.x(), r.y());
        pango_cairo_show_layout(cr_, layout);
        cairo_restore(cr_);
        if (cached) return;
        if (!plain) {
            g_object_unref(layout);
            return;
        }
        if (impl_.layouts.size() >= 1024) impl_.clearLayouts();
        impl_.layouts.emplace(std::move(key), layout);
    }

    cairo_t* cr() const { return cr_; }
    Renderer::Impl& impl() const { return impl_; }

    // While a text field draws itself (the audit on): the texts it draws
    // are checked against its box. The current matrix maps the field's
    // own coordinates; returns the field drawing before, to put back.
    const View* beginField(const View* field) {
        const View* before = field_;
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        field_ = cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS ? field : nullptr;
        fromDevice_ = m;
        return before;
    }
    void endField(const View* before) { field_ = before; }

private:
    // The part of the text's ink the clip lets show, in the field's
    // coordinates, for the audit to judge.
    void fieldTextDrawn(PangoLayout* layout, const Rect& r, const std::string& text) {
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        if (ink.width <= 0 || ink.height <= 0) return;
        double x0 = r.x() + double(ink.x) / PANGO_SCALE, y0 = r.y() + double(ink.y) / PANGO_SCALE;
        double x1 = x0 + double(ink.width) / PANGO_SCALE, y1 = y0 + double(ink.height) / PANGO_SCALE;
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
        if (x1 <= x0 || y1 <= y0) return;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
            cairo_user_to_device(cr_, &x, &y);
            cairo_matrix_transform_point(&fromDevice_, &x, &y);
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
        audit::fieldTextDrawn(*field_, text, {minX, minY, maxX - minX, maxY - minY});
    }

    // An image a little larger than the device pixels it is drawn on (a
    // thumbnail decoded for its cell with a pixel to spare) is copied at its
    // own size rather than resampled: it is moved onto whole device pixels,
    // at most one to the left or up, where it still covers every pixel of
    // its rectangle. The current matrix maps the image's pixels.
    void snapToPixels(int pw, int ph) {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return;
        constexpr double eps = 1e-6;
        auto place = [&](double origin, double drawn, int pixels, double& out) {
            if (pixels > drawn + 2) return false;
            const double whole = std::floor(origin + eps);
            if (whole + pixels < origin + drawn - eps) return false;
            out = whole;
            return true;
        };
        double x0 = 0, y0 = 0;
        if (!place(m.x0, pw * m.xx, pw, x0) || !place(m.y0, ph * m.yy, ph, y0)) return;
        cairo_matrix_t snapped{1, 0, 0, 1, x0, y0};
        cairo_set_matrix(cr_, &snapped);
    }

    cairo_t* cr_;
    Renderer::Impl& impl_;
    PangoContext* pango_;
    const View* field_ = nullptr;
    cairo_matrix_t fromDevice_{};  // device to the field's coordinates
};

// `fillAbove`: the colour about to be filled over the layer's rounded bounds.
void drawShadow(cairo_t* cr, Renderer::Impl& impl, const Layer& layer, const Rect& bounds, double scale,
                const Color& fillAbove) {
    if (layer.shadowOpacity <= 0 || layer.shadowColor.isClear()) return;
    Path shape = layer.shadowPath ? *layer.shadowPath : roundedBounds(bounds, layer.cornerRadius);
    Rect sb = shape.bounds();
    double blur = std::max(0.0, layer.shadowRadius);
    double pad = blur * 2 + 2;
    int w = int(std::ceil((sb.width() + 2 * pad) * scale)), h = int(std::ceil((sb.height() + 2 * pad) * scale));
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
    // Blurred masks of the plain rounded shape are shared by every view of that size.
    bool cacheable = !layer.shadowPath;
    Renderer::Impl::ShadowKey key{sb.width(), sb.height(), layer.cornerRadius, blur, scale};
    cairo_surface_t* mask = nullptr;
    if (cacheable) {
        if (auto it = impl.shadows.find(key); it != impl.shadows.end()) mask = cairo_surface_reference(it->second);
    }
    if (!mask) {
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* mc = cairo_create(mask);
        cairo_scale(mc, scale, scale);
        cairo_translate(mc, pad - sb.x(), pad - sb.y());
        addPath(mc, shape);
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        cairo_fill(mc);
        cairo_destroy(mc);
        blurA8(mask, int(std::lround(blur * scale / 2)));
        if (cacheable) {
            if (impl.shadows.size() > 128) impl.clearShadows();
            impl.shadows[key] = cairo_surface_reference(mask);
        }
    }
    const Color& c = layer.shadowColor;
    const double alpha = c.a * std::clamp(layer.shadowOpacity, 0.0, 1.0);
    const Rect area{sb.x() - pad + layer.shadowOffset.width, sb.y() - pad + layer.shadowOffset.height,
                    sb.width() + 2 * pad, sb.height() + 2 * pad};
    auto composite = [&](const Rect* clip) {
        cairo_save(cr);
        if (clip) {
            // Whole pixels: neighbouring strips share no pixel, so no seam.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_rectangle(cr, clip->x(), clip->y(), clip->width(), clip->height());
            cairo_clip(cr);
        }
        cairo_translate(cr, area.x(), area.y());
        cairo_scale(cr, 1 / scale, 1 / scale);
        // On whole device pixels when the mask lands unscaled: the blurred
        // edge cannot show a sub-pixel shift, and the mask is then copied
        // rather than resampled.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0) {
            m.x0 = std::round(m.x0);
            m.y0 = std::round(m.y0);
            cairo_set_matrix(cr, &m);
        }
        cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
        cairo_mask_surface(cr, mask, 0, 0);
        cairo_restore(cr);
    };
    // An opaque fill is about to cover the shape: only the band around its
    // inner rectangle can show, so only four strips are composited.
    const Rect inner = sb.insetBy(std::max(0.0, layer.cornerRadius) + 1, std::max(0.0, layer.cornerRadius) + 1);
    if (!layer.shadowPath && fillAbove.a >= 1 && inner.width() > 0 && inner.height() > 0) {
        const Rect strips[] = {
            {area.x(), area.y(), area.width(), inner.y() - area.y()},
            {area.x(), inner.maxY(), area.width(), area.maxY() - inner.maxY()},
            {area.x(), inner.y(), inner.x() - area.x(), inner.height()},
            {inner.maxX(), inner.y(), area.maxX() - inner.maxX(), inner.height()},
        };
        for (auto& r : strips)
            if (r.width() > 0 && r.height() > 0) composite(&r);
    } else {
        composite(nullptr);
    }
    cairo_surface_destroy(mask);
}

void drawLayer(CairoContext& ctx, const Layer& layer, double scale);

bool coveredBySubview(const View& v, int depth);

bool encloses(const Rect& outer, const Rect& inner) {
    constexpr double eps = 1e-9;
    return outer.minX() <= inner.minX() + eps && outer.minY() <= inner.minY() + eps &&
           outer.maxX() >= inner.maxX() - eps && outer.maxY() >= inner.maxY() - eps;
}

// Whether an image view's opaque picture covers all of its bounds. A picture
// that covers under its content mode covers wherever a subclass hangs it
// (a page thumbnail moves it up, never shrinks it).
bool pictureCovers(const View& v) {
    auto* image = dynamic_cast<const ImageView*>(&v);
    if (!image) return false;
    auto frame = image->currentFrame();
    return frame && frame->renderingMode() != ImageRenderingMode::AlwaysTemplate &&
           encloses(image->imageRect(frame->size()), v.bounds()) && uikit::isOpaque(*frame);
}

// Whether the view, drawn, leaves every pixel of its bounds opaque: an opaque
// square background, an opaque picture over the whole bounds, or (looking
// `depth` levels down) a subview that does so over all of them.
bool paintsBoundsOpaque(const View& v, int depth) {
    if (v.isHidden() || v.alpha() < 1) return false;
    const Layer& layer = v.layer();
    if (layer.hidden || layer.opacity < 1 || layer.mask || !v.transform().isIdentity()) return false;
    const Color bg = layer.backgroundColor.isClear() ? v.backgroundColor() : layer.backgroundColor;
    if (bg.a >= 1 && layer.cornerRadius <= 0) return true;
    if (layer.cornerRadius <= 0 && pictureCovers(v)) return true;
    return depth > 0 && coveredBySubview(v, depth - 1);
}

// The frames of the subviews that meet the view's bounds and paint all of
// theirs opaque (looking `depth` levels further down). One that hides the
// whole bounds is all there is to know: it alone is given, and the
// subviews after it are not looked through.
std::vector<Rect> opaqueSubviewFrames(const View& v, int depth) {
    const Rect b = v.bounds();
    std::vector<Rect> opaque;
    for (auto& s : v.subviews()) {
        const Rect f = s->frame();
        if (f.maxX() <= b.minX() || f.minX() >= b.maxX() || f.maxY() <= b.minY() || f.minY() >= b.maxY()) continue;
        if (!paintsBoundsOpaque(*s, depth)) continue;
        if (encloses(f, b)) return {f};
        opaque.push_back(f);
    }
    return opaque;
}

// Whether opaque rectangles together hide the whole of `b` (a fill there
// would be painted over): one alone, or a few side by side (a list above a
// tool bar; the first eight are looked at).
bool covers(const Rect& b, const std::vector<Rect>& opaque) {
    for (auto& f : opaque)
        if (encloses(f, b)) return true;
    if (opaque.size() < 2) return false;
    const std::size_t n = std::min<std::size_t>(opaque.size(), 8);
    // The rectangles' edges cut the bounds into cells; each cell's centre
    // must lie in one of them.
    std::vector<double> xs{b.minX(), b.maxX()}, ys{b.minY(), b.maxY()};
    for (std::size_t k = 0; k < n; ++k) {
        const Rect& r = opaque[k];
        for (double x : {r.minX(), r.maxX()})
            if (x > b.minX() && x < b.maxX()) xs.push_back(x);
        for (double y : {r.minY(), r.maxY()})
            if (y > b.minY() && y < b.maxY()) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i + 1] - xs[i] <= 0) continue;
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            if (ys[j + 1] - ys[j] <= 0) continue;
            const Point c{(xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2};
            bool in = false;
            for (std::size_t k = 0; k < n; ++k) {
                const Rect& r = opaque[k];
                if (c.x >= r.minX() && c.x <= r.maxX() && c.y >= r.minY() && c.y <= r.maxY()) in = true;
            }
            if (!in) return false;
        }
    }
    return true;
}

bool coveredBySubview(const View& v, int depth) { return covers(v.bounds(), opaqueSubviewFrames(v, depth)); }

// How far down a view's subviews are looked through for one that hides it.
constexpr int kCoverDepth = 4;

// Fills a view's background except where what follows paints over it: not
// at all under its own opaque picture or subviews that hide all of it, else
// the bounds less each opaque subview's whole device pixels (a pixel one
// covers only in part is filled, then drawn over). A full screen of cells or
// a list over a screen's background is then filled once, not two or three
// times. A view with rounded corners, or one drawn turned or skewed, fills
// its whole bounds unless it is hidden.
void fillBackground(CairoContext& ctx, const View& v, const Rect& b, double cornerRadius, const Color& bg) {
    if (pictureCovers(v)) return;
    const std::vector<Rect> opaque = opaqueSubviewFrames(v, kCoverDepth);
    if (covers(b, opaque)) return;
    cairo_t* cr = ctx.cr();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    std::vector<Rect> holes;
    if (cornerRadius <= 0 && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
        for (const Rect& frame : opaque) {
            const Rect f = frame.intersection(b);
            double x0 = f.minX(), y0 = f.minY(), x1 = f.maxX(), y1 = f.maxY();
            cairo_user_to_device(cr, &x0, &y0);
            cairo_user_to_device(cr, &x1, &y1);
            x0 = std::ceil(x0 - 1e-6), y0 = std::ceil(y0 - 1e-6), x1 = std::floor(x1 + 1e-6), y1 = std::floor(y1 + 1e-6);
            if (x1 <= x0 || y1 <= y0) continue;
            cairo_device_to_user(cr, &x0, &y0);
            cairo_device_to_user(cr, &x1, &y1);
            holes.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
        }
    }
    if (holes.empty()) {
        ctx.fillPath(roundedBounds(b, cornerRadius), bg);
        return;
    }
    // Even-odd: the holes lie inside the bounds; where two overlap, the
    // overlap is filled and drawn over.
    cairo_new_path(cr);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    for (const Rect& h : holes) cairo_rectangle(cr, h.x(), h.y(), h.width(), h.height());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setColor(cr, bg);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// The end of every layer: its border over its contents, then the group drawn
// at the layer's alpha, then the saved state back.
void finishLayer(CairoContext& ctx, const Layer& layer, const Rect& b, bool group, double alpha) {
    cairo_t* cr = ctx.cr();
    if (layer.borderWidth > 0)
        ctx.strokePath(roundedBounds(b.insetBy(layer.borderWidth / 2, layer.borderWidth / 2),
                                     std::max(0.0, layer.cornerRadius - layer.borderWidth / 2)),
                       layer.borderColor, layer.borderWidth, {}, 0);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

void drawSublayers(CairoContext& ctx, const Layer& layer, double scale) {
    for (auto& sub : layer.sublayers()) {
        if (sub->hidden || sub->opacity <= 0) continue;
        drawLayer(ctx, *sub, scale);
    }
}

void drawLayer(CairoContext& ctx, const Layer& layer, double scale) {
    cairo_t* cr = ctx.cr();
    cairo_save(cr);
    cairo_translate(cr, layer.frame.x(), layer.frame.y());
    Rect b{0, 0, layer.frame.width(), layer.frame.height()};
    bool group = layer.opacity < 1;
    if (group) cairo_push_group(cr);
    if (layer.mask) {
        cairo_translate(cr, layer.mask->frame.x(), layer.mask->frame.y());
        ctx.clip(layer.mask->path);
        cairo_translate(cr, -layer.mask->frame.x(), -layer.mask->frame.y());
    }
    drawShadow(cr, ctx.impl(), layer, b, scale, layer.backgroundColor);
    ctx.fillPath(roundedBounds(b, layer.cornerRadius), layer.backgroundColor);
    if (auto* shape = dynamic_cast<const ShapeLayer*>(&layer)) {
        if (shape->fillColor) ctx.fillPath(shape->path, *shape->fillColor);
        if (shape->strokeColor)
            ctx.strokePath(shape->path, *shape->strokeColor, shape->lineWidth, shape->lineDashPattern,
                           shape->lineDashPhase);
    }
    if (auto* text = dynamic_cast<const TextLayer*>(&layer); text && !text->string.empty()) {
        double lineHeight = text->font.size * 1.25;
        Rect line = text->wrapped ? b : Rect{0, (b.height() - lineHeight) / 2, b.width(), lineHeight};
        ctx.drawText(text->string, text->font, text->foregroundColor, line, text->alignmentMode,
                     text->wrapped ? 0 : 1, text->wrapped ? LineBreakMode::WordWrap : LineBreakMode::Clip);
    }
    if (auto* grad = dynamic_cast<const GradientLayer*>(&layer); grad && grad->colors.size() >= 2) {
        cairo_pattern_t* pat = cairo_pattern_create_linear(grad->startPoint.x * b.width(), grad->startPoint.y * b.height(),
                                                           grad->endPoint.x * b.width(), grad->endPoint.y * b.height());
        for (size_t i = 0; i < grad->colors.size(); ++i) {
            double off = i < grad->locations.size() ? grad->locations[i] : double(i) / (grad->colors.size() - 1);
            const Color& c = grad->colors[i];
            cairo_pattern_add_color_stop_rgba(pat, off, c.r, c.g, c.b, c.a);
        }
        addPath(cr, roundedBounds(b, layer.cornerRadius));
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
    }
    if (layer.masksToBounds) ctx.clip(roundedBounds(b, layer.cornerRadius));
    drawSublayers(ctx, layer, scale);
    finishLayer(ctx, layer, b, group, layer.opacity);
}

void drawView(CairoContext& ctx, View& v, double scale, bool isRoot) {
    if (v.isHidden() || v.alpha() <= 0) return;
    const Layer& layer = v.layer();
    if (layer.hidden) return;
    cairo_t* cr = ctx.cr();
    cairo_save(cr);
    Rect b = v.bounds();
    if (!isRoot) {
        cairo_translate(cr, v.center().x, v.center().y);
        ctx.concat(v.transform());
        cairo_translate(cr, -b.width() / 2, -b.height() / 2);
    }
    cairo_translate(cr, -b.x(), -b.y());
    double alpha = v.alpha() * layer.opacity;
    bool group = alpha < 1;
    if (group) cairo_push_group(cr);
    if (layer.mask) {
        cairo_save(cr);
        cairo_translate(cr, b.x() + layer.mask->frame.x(), b.y() + layer.mask->frame.y());
        addPath(cr, layer.mask->path);
        cairo_restore(cr);
        cairo_clip(cr);
    }
    Color bg = layer.backgroundColor.isClear() ? v.backgroundColor() : layer.backgroundColor;
    drawShadow(cr, ctx.impl(), layer, b, scale, bg);
    if (!bg.isClear()) fillBackground(ctx, v, b, layer.cornerRadius, bg);
    if (layer.masksToBounds) ctx.clip(roundedBounds(b, layer.cornerRadius));
    const bool judgedField = dynamic_cast<const TextField*>(&v) && audit::judging();
    const View* fieldBefore = judgedField ? ctx.beginField(&v) : nullptr;
    v.draw(ctx, b);
    if (judgedField) ctx.endField(fieldBefore);
    if (!layer.sublayers().empty()) {
        cairo_save(cr);
        cairo_translate(cr, b.x(), b.y());
        drawSublayers(ctx, layer, scale);
        cairo_restore(cr);
    }
    for (auto& s : v.subviews()) drawView(ctx, *s, scale, false);
    finishLayer(ctx, layer, b, group, alpha);
}

}  // namespace

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

std::unique_ptr<Canvas> Renderer::render(View& root, double scale) {
    Rect b = root.bounds();
    auto canvas = std::make_unique<Canvas>(int(std::lround(b.width() * scale)), int(std::lround(b.height() * scale)), scale);
    renderInto(*canvas, root);
    return canvas;
}

void Renderer::renderInto(Canvas& canvas, View& root) {
    root.layoutIfNeeded();
    cairo_t* cr = cairo_create(canvas.surface());
    // A window drawn opaque over the whole canvas needs no clearing first.
    const Rect b = root.bounds();
    const bool coversCanvas = b.width() * canvas.scale() >= canvas.width() && b.height() * canvas.scale() >= canvas.height();
    if (!coversCanvas || !paintsBoundsOpaque(root, kCoverDepth)) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_scale(cr, canvas.scale(), canvas.scale());
    {
        CairoContext ctx(cr, *impl_, canvas.scale());
        impl_->scale = canvas.scale();
        drawView(ctx, root, canvas.scale(), true);
        if (audit::enabled() && dynamic_cast<Window*>(&root))
            audit::inspectWindow(root, Application::shared().isKeyboardVisible()
                                           ? std::optional<Rect>(Application::shared().keyboardFrame())
                                           : std::nullopt);
        // The keyboard stand-in sits over the window while a text field edits.
        if (dynamic_cast<Window*>(&root) && Application::shared().isKeyboardVisible()) {
            drawKeyboard(ctx, Application::shared().keyboardFrame());
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(canvas.surface());
}

std::unique_ptr<Canvas> Renderer::renderHosted(Window& window, double scale) {
    const Size host = window.hostSize();
    auto canvas = std::make_unique<Canvas>(int(std::lround(host.width * scale)), int(std::lround(host.height * scale)), scale);
    renderHostedInto(*canvas, window);
    return canvas;
}

void Renderer::renderHostedInto(Canvas& canvas, Window& window) {
    const HostFit fit = window.hostFit();
    if (!fit.letterboxed()) {
        renderInto(canvas, window);
        return;
    }
    // The screen drawn at the pixels it takes in the host, then placed there.
    const double scale = canvas.scale() * fit.scale;
    const int w = std::max(1, int(std::lround(fit.screen.width * scale)));
    const int h = std::max(1, int(std::lround(fit.screen.height * scale)));
    if (!hostedScreen_ || hostedScreen_->width() != w || hostedScreen_->height() != h || hostedScreen_->scale() != scale)
        hostedScreen_ = std::make_unique<Canvas>(w, h, scale);
    renderInto(*hostedScreen_, window);
    cairo_t* cr = cairo_create(canvas.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, hostedScreen_->surface(), std::round(fit.origin.x * canvas.scale()),
                             std::round(fit.origin.y * canvas.scale()));
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(canvas.surface());
}

}  // namespace render
