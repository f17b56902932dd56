#pragma once
// What a picture file says of itself before any pixel is decoded: its kind
// and the size its header declares. Every decode checks that size against
// the pixel caps below before it allocates, so a small file that claims a
// huge picture is reduced or refused instead of taking all memory.
#include <cstdint>
#include <optional>
#include <span>

namespace coreimage {

enum class PictureKind { Jpeg, Png, WebP, Bmp, Tiff };

struct PictureHeader {
    PictureKind kind;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The largest picture decoded in full (about 67 megapixels, 200 MB as 8-bit
// colour). A JPEG above it is decoded at a half, quarter or eighth of its
// size; anything else above it is refused.
constexpr std::int64_t kMaxDecodedPixels = std::int64_t(1) << 26;
// The largest picture any decode starts on, however much it is reduced.
constexpr std::int64_t kMaxDeclaredPixels = std::int64_t(1) << 30;

// The kind and declared size of a JPEG (its first frame header), PNG
// (IHDR), WebP (VP8, VP8L or VP8X), BMP or TIFF (first directory); nothing
// for other bytes, a damaged header or a size of zero.
std::optional<PictureHeader> readPictureHeader(std::span<const std::uint8_t> bytes);

// The OpenCV read flags (cv::IMREAD_*) to decode a picture with: the flags
// asked for, with a JPEG reduction added where the picture would exceed
// kMaxDecodedPixels; nothing when the picture is refused.
std::optional<int> cappedReadFlags(const PictureHeader& header, int flags);

}  // namespace coreimage
