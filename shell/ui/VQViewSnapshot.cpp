/*
 * Draws a view into an off-screen canvas at scale 1 and repacks the pixels, row by row, into the
 * straight RGBA bytes an image is made from; a side under one point or a failed render gives null.
 */
#include "shell/ui/VQViewSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/render/Renderer.h"

uikit::ImagePtr VQViewSnapshot::snapshot(uikit::View& view) {
    const auto b = view.bounds();
    if (b.width() < 1 || b.height() < 1) return nullptr;
    render::Renderer renderer;
    auto canvas = renderer.render(view, 1);
    if (!canvas) return nullptr;
    const int w = canvas->width(), h = canvas->height();
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    const unsigned char* data = canvas->data();
    const int stride = canvas->stride();
    for (int y = 0; y < h; ++y) {
        // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // Premultiplied ARGB32 to straight RGBA.
            std::uint32_t p = row[x];
            unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            // Divides the alpha back out, rounding to nearest: alpha 128 and colour 64 give (16320
            // + 64) / 128 = 128. Alpha 0 gives 0 rather than a division by zero.
            auto un = [a](unsigned c) -> std::uint8_t { return a ? static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)) : 0; };
            auto* out = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            out[0] = un(r), out[1] = un(g), out[2] = un(bl), out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return uikit::Image::fromRGBA(w, h, std::move(rgba), 1);
}
