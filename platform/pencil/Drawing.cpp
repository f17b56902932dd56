/*
 * Writes strokes to bytes, reads them back, and turns them into smooth paths, bounds and bitmaps.
 * dataRepresentation and fromData mirror each other field by field, so a change to one needs the
 * same change in the other. Reading goes through a cursor whose ok flag, once false, stays false
 * and fails the whole parse. The bitmap renderer here and the canvas on screen both build their
 * curves with smoothedPath, so they follow the same line.
 */
#include "platform/pencil/Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pencil {

namespace {

constexpr char kMagic[8] = {'L', 'D', 'P', 'K', 'D', 'R', 'W', '1'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kMaxPoints = 1u << 22;  // a sanity bound when reading

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Shifting puts the low byte first whatever the machine's own byte order: 0x0102 becomes 02 01
    // 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putF32(std::vector<std::uint8_t>& out, double d) {
    float f = static_cast<float>(d);
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

// A cursor over the bytes. A read past the end returns 0, leaves the position alone and clears ok,
// so a caller can read several fields and test ok once before using them.
struct Reader {
    const std::vector<std::uint8_t>& d;
    std::size_t at = 0;
    bool ok = true;
    std::uint32_t u32() {
        if (at + 4 > d.size()) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(d[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    double f32() {
        std::uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        // NaN and infinity count as bad data, so no such coordinate or width gets into a drawing.
        return std::isfinite(f) ? f : (ok = false, 0.0);
    }
};

}  // namespace

std::vector<std::uint8_t> Drawing::dataRepresentation() const {
    std::vector<std::uint8_t> out(kMagic, kMagic + 8);
    putU32(out, kVersion);
    putU32(out, 0);
    auto b = bounds();
    putF32(out, b.x());
    putF32(out, b.y());
    putF32(out, b.width());
    putF32(out, b.height());
    putU32(out, static_cast<std::uint32_t>(strokes_.size()));
    for (const auto& s : strokes_) {
        putU32(out, static_cast<std::uint32_t>(s.tool.ink));
        // Clamped first, since a component outside 0 to 1 would wrap in a byte; 0.5 gives 127.5,
        // stored as 128.
        auto c8 = [](double c) { return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
        out.push_back(c8(s.tool.color.r));
        out.push_back(c8(s.tool.color.g));
        out.push_back(c8(s.tool.color.b));
        out.push_back(c8(s.tool.color.a));
        putF32(out, s.tool.width);
        putU32(out, static_cast<std::uint32_t>(s.points.size()));
        for (auto p : s.points) {
            putF32(out, p.x);
            putF32(out, p.y);
        }
    }
    return out;
}

std::optional<Drawing> Drawing::fromData(const std::vector<std::uint8_t>& data) {
    if (data.size() < kHeaderSize || std::memcmp(data.data(), kMagic, 8) != 0) return std::nullopt;
    Reader r{data, 8};
    if (r.u32() != kVersion) return std::nullopt;
    r.u32();
    // The stored bounds are passed over, as bounds() works them out from the points. A non-finite
    // one still clears ok, which skips the stroke loop and fails at the last check.
    for (int i = 0; i < 4; ++i) r.f32();
    std::uint32_t count = r.u32();
    Drawing d;
    for (std::uint32_t i = 0; i < count && r.ok; ++i) {
        Stroke s;
        std::uint32_t ink = r.u32();
        // Checked before the cast, so the enum only ever holds one of its three named values.
        if (ink > 2) return std::nullopt;
        s.tool.ink = static_cast<InkType>(ink);
        if (r.at + 4 > data.size()) return std::nullopt;
        s.tool.color = uikit::Color{data[r.at] / 255.0, data[r.at + 1] / 255.0, data[r.at + 2] / 255.0,
                                    data[r.at + 3] / 255.0};
        r.at += 4;
        s.tool.width = r.f32();
        std::uint32_t n = r.u32();
        // Tested before reserve, so a false count cannot ask for more memory than the data backs:
        // each point takes 8 bytes, so 10 points need 80 bytes still unread.
        if (!r.ok || n > kMaxPoints || r.at + std::size_t(n) * 8 > data.size()) return std::nullopt;
        s.points.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            double x = r.f32(), y = r.f32();
            s.points.push_back({x, y});
        }
        d.strokes_.push_back(std::move(s));
    }
    // The strokes must use up the data exactly; leftover bytes mean it is not a drawing.
    if (!r.ok || r.at != data.size()) return std::nullopt;
    return d;
}

uikit::Rect Drawing::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& s : strokes_) {
        // Half the pen's width lies on each side of the line: a single point at (10, 10) with
        // width 6 gives the rectangle 7, 7, 6, 6.
        double h = s.tool.width / 2;
        for (auto p : s.points) {
            // The first point sets the box; starting from the zeros would always pull the origin
            // into it.
            if (!any) {
                x0 = p.x - h, y0 = p.y - h, x1 = p.x + h, y1 = p.y + h;
                any = true;
            } else {
                x0 = std::min(x0, p.x - h), y0 = std::min(y0, p.y - h);
                x1 = std::max(x1, p.x + h), y1 = std::max(y1, p.y + h);
            }
        }
    }
    if (!any) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

uikit::Path Drawing::smoothedPath(const Stroke& s) {
    uikit::Path path;
    const auto& p = s.points;
    if (p.empty()) return path;
    path.moveTo(p[0]);
    if (p.size() == 1) {
        // A line of no length, which round caps paint as a dot; a lone move would leave no ink.
        path.lineTo(p[0]);
        return path;
    }
    if (p.size() == 2) {
        path.lineTo(p[1]);
        return path;
    }
    // Through the midpoints, with each sample point as the quadratic control.
    auto mid = [](uikit::Point a, uikit::Point b) { return uikit::Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    uikit::Point from = p[0];
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        uikit::Point to = mid(p[i], p[i + 1]);
        uikit::Point c = p[i];
        // A quadratic's control point c becomes two cubic ones, each two thirds of the way from an
        // end to c. For points (0,0), (6,6), (12,0) the curve ends at the midpoint (9,3), with
        // controls (4,4) and (7,5).
        uikit::Point c1{from.x + 2.0 / 3 * (c.x - from.x), from.y + 2.0 / 3 * (c.y - from.y)};
        uikit::Point c2{to.x + 2.0 / 3 * (c.x - to.x), to.y + 2.0 / 3 * (c.y - to.y)};
        path.curveTo(c1, c2, to);
        from = to;
    }
    // The curves stop at the last midpoint, so a straight piece reaches the final sample.
    path.lineTo(p.back());
    return path;
}

uikit::ImagePtr Drawing::imageFromRect(const uikit::Rect& rect, double scale) const {
    // At least one pixel a side, so an empty rectangle still gives an image.
    int w = std::max(1, static_cast<int>(std::lround(rect.width() * scale)));
    int h = std::max(1, static_cast<int>(std::lround(rect.height() * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Scale comes before translate so that the offset is in points: with a rectangle at (10, 20)
    // and scale 2, the point (15, 25) lands on pixel (10, 10). Line widths grow by the same scale.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -rect.x(), -rect.y());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& s : strokes_) {
        auto path = smoothedPath(s);
        for (const auto& e : path.elements()) {
            switch (e.op) {
                case uikit::Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
                case uikit::Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
                case uikit::Path::Op::Curve:
                    cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                    break;
                default: break;
            }
        }
        cairo_set_source_rgba(cr, s.tool.color.r, s.tool.color.g, s.tool.color.b, s.tool.color.a);
        cairo_set_line_width(cr, s.tool.width);
        // Stroking also clears the path, so the next stroke starts afresh with its own colour and
        // width.
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t px = row[x];
            // Cairo keeps each pixel as a native 32-bit ARGB word with colour already multiplied
            // by alpha. The division undoes that, rounding to nearest: alpha 128 with red 64 gives
            // (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and gives 0.
            unsigned a = px >> 24, r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            auto un = [a](unsigned c) -> std::uint8_t {
                return a ? static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)) : 0;
            };
            auto* o = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            o[0] = un(r), o[1] = un(g), o[2] = un(b), o[3] = static_cast<std::uint8_t>(a);
        }
    }
    // The data pointer belongs to the surface, so this waits until the copy is done.
    cairo_surface_destroy(surface);
    return uikit::Image::fromRGBA(w, h, std::move(rgba), scale);
}

}  // namespace pencil
