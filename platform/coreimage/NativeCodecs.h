#pragma once
// The image files read and written most — JPEG and plain 8-bit PNG pages and
// thumbnails — straight through libjpeg and libpng, which the process has
// loaded anyway, giving the same pixels and bytes as OpenCV's codecs. Anything
// else (other formats, EXIF-rotated JPEG, alpha, 16 bits, palettes, other
// flags) is left to the codecs module: these return nothing for it.
#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace coreimage::native {

// The image with OpenCV's flags for IMREAD_COLOR, IMREAD_GRAYSCALE and the
// IMREAD_REDUCED_* flags (optionally with IMREAD_IGNORE_ORIENTATION);
// nothing when the file is not one of the kinds above or cannot be read
// here. A picture above kMaxDecodedPixels (PictureHeader.h) is refused
// before its pixels are allocated.
std::optional<cv::Mat> read(const std::string& path, int flags);
std::optional<cv::Mat> decode(std::span<const std::uint8_t> bytes, int flags);

// A colour JPEG (BGR) decoded by libjpeg's own scaling at eighths/8 of its
// size (1..8; each side rounded up), with the same refusals as decode().
std::optional<cv::Mat> decodeJpegScaled(std::span<const std::uint8_t> bytes, int eighths);

// A JPEG decoded straight to `size` (area averaging; no larger than the
// picture) in RGB order, each row shrunk as it is decoded so that the
// picture is never held whole; nothing for what read() leaves to the codecs
// module (CMYK, an EXIF turn) or a picture too large to decode in full.
std::optional<cv::Mat> decodeJpegShrunk(std::span<const std::uint8_t> bytes, cv::Size size);

// The channel order of colour pixels given to the encoder: OpenCV's, or the
// app's (RGB, or RGBA whose alpha is left out).
enum class ChannelOrder { Bgr, Rgb };

// JPEG bytes of an 8-bit colour or grey image with at most the quality
// parameter; nothing for other images or parameters.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const cv::Mat& image, const std::vector<int>& params,
                                                   ChannelOrder order = ChannelOrder::Bgr);
// The same, stopped as soon as the bytes pass maxBytes (JPEG bytes are
// written in order, so what is written never shrinks): then nothing, with
// *over set.
std::optional<std::vector<std::uint8_t>> encodeJpegWithin(const cv::Mat& image, const std::vector<int>& params,
                                                         std::size_t maxBytes, bool* over,
                                                         ChannelOrder order = ChannelOrder::Bgr);

// The orientation (1-8) of an EXIF block (the APP1 payload starting "Exif");
// 1 when it has none.
int exifOrientation(const unsigned char* data, unsigned int length);

}  // namespace coreimage::native
