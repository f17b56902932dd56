#pragma once
// What a PDF writer needs to know of JPEG bytes before embedding them as they
// are: the pixel size, the colour components and the EXIF orientation.
#include <cstdint>
#include <optional>
#include <span>

struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;   // 1 grey, 3 colour, 4 CMYK or YCCK
    bool cmyk = false;
    int orientation = 1;  // EXIF tag 1..8; 1 when there is none

    // A PDF viewer shows these bytes as the picture they are: grey or colour
    // pixels that need no turn.
    bool passesThrough() const { return !cmyk && (components == 1 || components == 3) && orientation == 1; }
};

// Reads the header only; nothing when the bytes are not a readable JPEG.
std::optional<JpegInfo> readJpegInfo(std::span<const std::uint8_t> bytes);
