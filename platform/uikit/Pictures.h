#pragma once
// SVG drawings and GIF animations, read through librsvg and gdk-pixbuf in the
// "pictures" module (platform/foundation/Plugin.h): the two pull in some
// forty thousand relocations a launch need not pay for when the icons it
// draws come from the icon cache (Image::named).
#include <cstdint>
#include <string>
#include <vector>

namespace uikit::pictures {

// Straight RGBA pixels, width x height x 4.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct Frames {
    bool still = false;  // a picture, not an animation
    std::vector<Pixels> frames;
    std::vector<double> delays;  // seconds; one fewer than frames when the last shows for ever
};

// The module's table.
struct Table {
    // An SVG file (`path`) or document (`data`, when path is null) drawn at
    // width x height points (its own size when zero) times `scale`.
    bool (*renderSVG)(const char* path, const std::string* data, double width, double height, double scale,
                      Pixels* out);
    // Every frame of a GIF (one for a still picture) and its delays.
    bool (*readGIF)(const char* path, Frames* out);
};

// The table, or null when the module cannot be opened.
const Table* table();

}  // namespace uikit::pictures
