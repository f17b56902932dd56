#pragma once
// The app's one image type: immutable 8-bit pixels, upright, scale 1.
//
// Inside the app the channel order is always RGB (three channels) or RGBA
// (four channels). Conversion to the codecs' BGR order happens only here, at
// the encode/decode boundary. A grey image (made from a one-channel matrix)
// is held as three equal channels so that every user sees RGB, and is
// encoded as a one-channel PNG/JPEG like a grey bitmap would be.

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace coreimage {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    // Decodes a file or encoded bytes (JPEG, PNG, ...). The EXIF orientation of
    // a photo is applied, so the result is upright. nullptr when unreadable.
    static ImagePtr fromFile(const std::filesystem::path& path);
    static ImagePtr fromData(std::span<const uint8_t> bytes);

    // Takes a matrix in the app's channel order: CV_8UC3 (RGB), CV_8UC4 (RGBA)
    // or CV_8UC1 (grey). The pixels are shared, not copied: the caller must not
    // write to the matrix afterwards (clone first if it will). nullptr for an
    // empty matrix or any other type.
    static ImagePtr fromMat(cv::Mat rgbOrRgba);

    // RGB (CV_8UC3) or RGBA (CV_8UC4).
    const cv::Mat& mat() const { return mat_; }
    int width() const { return mat_.cols; }
    int height() const { return mat_.rows; }
    cv::Size size() const { return mat_.size(); }
    double scale() const { return 1.0; }
    bool hasAlpha() const { return mat_.channels() == 4; }
    // True for an image made from grey pixels (all three channels equal).
    bool isGrey() const { return grey_; }
    // True when there is no alpha channel or every alpha value is 255.
    bool isOpaque() const;

    // JPEG bytes at quality round(q x 100) (q is clamped to 0..1). Alpha is
    // dropped. Empty on failure.
    std::vector<uint8_t> jpegData(double quality) const;
    // jpegData(quality) when it comes to at most maxBytes; nothing when it
    // would come to more (empty bytes on failure), stopped at the limit.
    std::optional<std::vector<uint8_t>> jpegDataWithin(double quality, std::size_t maxBytes) const;
    // PNG bytes at compression level kPngCompressionLevel. An opaque image is
    // written with 3 channels (1 for grey), one with real alpha with 4.
    std::vector<uint8_t> pngData() const;
    // pngData() when it comes to at most maxBytes; nothing when it would come
    // to more (empty bytes on failure), told without writing it all. The
    // encode runs on up to `threads` threads (0: up to four, as the machine
    // has cores); work that already keeps every core busy asks for one.
    std::optional<std::vector<uint8_t>> pngDataWithin(std::size_t maxBytes, int threads = 0) const;

    // zlib level of pngData(): the default level of zlib, the usual trade of
    // size against time for page images.
    static constexpr int kPngCompressionLevel = 6;

    // Use fromMat.
    Image(cv::Mat mat, bool grey) : mat_(std::move(mat)), grey_(grey) {}

private:
    cv::Mat mat_;
    bool grey_ = false;
};

}  // namespace coreimage
