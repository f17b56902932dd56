#pragma once
// A drawing of ink strokes and its data form.
//
// Data format (little-endian):
//   "LDPKDRW1"                       8 bytes
//   version (u32 = 1), flags (u32)   8 bytes
//   bounds x, y, w, h (f32 each)    16 bytes
//   stroke count (u32)               4 bytes
//   per stroke: ink (u32), colour RGBA (4 x u8), width (f32), point count (u32),
//               then x, y (f32 each) per point
// An empty drawing is 36 bytes; any stroke adds at least 24 more, so a
// drawing with ink is always longer than 49 bytes.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/uikit/Color.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Image.h"

namespace pencil {

enum class InkType : std::uint32_t { Pen = 0, Pencil = 1, Marker = 2 };

struct InkingTool {
    InkType ink = InkType::Pen;
    uikit::Color color = uikit::Color::black();
    double width = 6;
};

struct Stroke {
    InkingTool tool;
    std::vector<uikit::Point> points;
};

class Drawing {
public:
    Drawing() = default;
    // Nothing when the bytes are not a drawing of this format.
    static std::optional<Drawing> fromData(const std::vector<std::uint8_t>& data);
    std::vector<std::uint8_t> dataRepresentation() const;

    const std::vector<Stroke>& strokes() const { return strokes_; }
    void addStroke(Stroke s) { strokes_.push_back(std::move(s)); }
    bool isEmpty() const { return strokes_.empty(); }
    // Every stroke's points grown by half its width; empty for no strokes.
    uikit::Rect bounds() const;

    // A smoothed path through a stroke's points (quadratic midpoints as cubics).
    static uikit::Path smoothedPath(const Stroke& s);
    // The ink inside `rect` on a transparent background, `scale` pixels per point.
    uikit::ImagePtr imageFromRect(const uikit::Rect& rect, double scale) const;

    static constexpr std::size_t kHeaderSize = 36;

private:
    std::vector<Stroke> strokes_;
};

}  // namespace pencil
