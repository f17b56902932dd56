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

// The two together: libjpeg's scaling at eighths/8 (1..8), then each row
// shrunk to `size` (no larger than the scaled picture) as it comes, in RGB
// order; the picture's pixels are never held at either larger size. With
// `orientation`, a picture carrying an EXIF turn is decoded as stored and
// its orientation (1-8; 1 without a tag) written there, for the caller to
// turn (`size` is then in the stored orientation); without it such a
// picture is left to the codecs module, as by read().
std::optional<cv::Mat> decodeJpegScaledShrunk(std::span<const std::uint8_t> bytes, int eighths, cv::Size size,
                                              int* orientation);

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

// The orientation (1-8) of a JPEG's first EXIF block (in the APP1
// segments before its frame), as decodeJpegScaledShrunk reports it; 1 when
// it has none or the bytes are no JPEG.
int jpegOrientation(std::span<const std::uint8_t> bytes);

// The orientation (1-8) of an EXIF block (the APP1 payload starting "Exif");
// 1 when it has none.
int exifOrientation(const unsigned char* data, unsigned int length);

}  // namespace coreimage::native
