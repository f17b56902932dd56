#pragma once
// What a picture file says of itself before any pixel is decoded: its kind
// and the size its header declares. Every decode checks that size against
// the pixel caps below before it allocates, so a small file that claims a
// huge picture is reduced or refused instead of taking all memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace coreimage {

enum class PictureKind { Jpeg, Png, WebP, Bmp, Tiff };

// What a JPEG's decode costs whatever reduction is asked for: libjpeg
// decodes every 8x8 block the frame claims, in every scan, and keeps the
// coefficients of the whole frame when the picture comes in several scans.
struct JpegCost {
    std::int64_t blocks = 0;      // of every component in the frame
    std::int64_t scanBlocks = 0;  // visited by the file's scans, in all
    bool buffered = false;        // progressive, or components in scans of their own
    bool arithmetic = false;      // arithmetic coding (not Huffman)
    std::size_t fileBytes = 0;
};

struct PictureHeader {
    PictureKind kind;
    std::int64_t width = 0;
    std::int64_t height = 0;
    JpegCost jpeg;  // JPEG only
};

// The largest picture decoded in full (about 67 megapixels, 200 MB as 8-bit
// colour). A JPEG above it is decoded at a half, quarter or eighth of its
// size; anything else above it is refused.
constexpr std::int64_t kMaxDecodedPixels = std::int64_t(1) << 26;
// The largest picture any decode starts on, however much it is reduced.
constexpr std::int64_t kMaxDeclaredPixels = std::int64_t(1) << 30;

// The largest picture file read at all: a page, a photo or an imported
// picture above it is unreadable, as a damaged one is.
constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t(1) << 28;

// The most coefficient memory a JPEG decode may take (2 bytes for each of
// the 64 coefficients of every block, kept for a picture in several scans):
// enough for a progressive picture at kMaxDecodedPixels.
constexpr std::int64_t kMaxJpegCoefficientBytes = std::int64_t(1) << 29;
// The most block visits of all scans together, in whole-frame scans (the
// usual progressive scripts take six to ten).
constexpr std::int64_t kMaxJpegFrameScans = 32;

// Why a JPEG's claim costs more than the app decodes, or nothing: its data
// is too short to code the blocks it claims (with Huffman codes each block
// of each component takes at least one bit; a short file's missing blocks
// are made up by libjpeg, all of them, at full cost), its coefficient memory
// is above kMaxJpegCoefficientBytes, its scans visit the frame more than
// kMaxJpegFrameScans times, or it is arithmetic coded (no bound on its data)
// and above kMaxDecodedPixels.
std::optional<const char*> jpegCostRefusal(const PictureHeader& header);

// The kind and declared size of a JPEG (its first frame header), PNG
// (IHDR), WebP (VP8, VP8L or VP8X), BMP or TIFF (first directory); nothing
// for other bytes, a damaged header or a size of zero. A JPEG's cost comes
// from its frame header and the headers of the scans up to its end.
std::optional<PictureHeader> readPictureHeader(std::span<const std::uint8_t> bytes);

// The OpenCV read flags (cv::IMREAD_*) to decode a picture with: the flags
// asked for, with a JPEG reduction added where the picture would exceed
// kMaxDecodedPixels; nothing when the picture is refused (by its size, or a
// JPEG by its cost).
std::optional<int> cappedReadFlags(const PictureHeader& header, int flags);

}  // namespace coreimage
