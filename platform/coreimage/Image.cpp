#include "platform/coreimage/Image.h"
#include "platform/coreimage/PngWriter.h"

#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/NativeCodecs.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace coreimage {
namespace {

bool looksLikePng(std::span<const uint8_t> b) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= 8 && std::equal(sig, sig + 8, b.begin());
}

// Brings whatever the codec gave (BGR, BGRA, grey, maybe 16-bit) into the
// app's order. Returns nullptr when the matrix cannot be an image.
ImagePtr fromDecoded(cv::Mat decoded) {
    if (decoded.empty()) return nullptr;
    if (decoded.depth() == CV_16U) {
        decoded.convertTo(decoded, CV_8U, 1.0 / 257.0);
    } else if (decoded.depth() != CV_8U) {
        return nullptr;
    }
    cv::Mat out;
    switch (decoded.channels()) {
    case 1:
        return Image::fromMat(decoded);
    case 2: {  // grey + alpha
        cv::Mat grey, alpha;
        cv::extractChannel(decoded, grey, 0);
        cv::extractChannel(decoded, alpha, 1);
        cv::Mat planes[] = {grey, grey, grey, alpha};
        cv::merge(planes, 4, out);
        break;
    }
    case 3:
        cv::cvtColor(decoded, out, cv::COLOR_BGR2RGB);
        break;
    case 4:
        cv::cvtColor(decoded, out, cv::COLOR_BGRA2RGBA);
        break;
    default:
        return nullptr;
    }
    return Image::fromMat(out);
}

}  // namespace

ImagePtr Image::fromData(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    try {
        cv::Mat buf(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<uint8_t*>(bytes.data()));
        // PNG may carry alpha and grey; it has no orientation tag OpenCV reads,
        // so it is read unchanged. Everything else is read as colour, which
        // applies the EXIF orientation of photos.
        int flags = looksLikePng(bytes) ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR;
        return fromDecoded(codecs::decode(buf, flags));
    } catch (const cv::Exception&) {
        return nullptr;
    }
}

ImagePtr Image::fromFile(const std::filesystem::path& path) {
    auto bytes = foundation::files::readBytes(path, kMaxPictureFileBytes);
    if (!bytes || bytes->empty()) return nullptr;
    return fromData(*bytes);
}

ImagePtr Image::fromMat(cv::Mat m) {
    if (m.empty() || m.dims != 2 || m.depth() != CV_8U) return nullptr;
    switch (m.channels()) {
    case 1: {
        cv::Mat rgb;
        cv::cvtColor(m, rgb, cv::COLOR_GRAY2RGB);
        return std::make_shared<const Image>(std::move(rgb), true);
    }
    case 3:
    case 4:
        return std::make_shared<const Image>(std::move(m), false);
    default:
        return nullptr;
    }
}

bool Image::isOpaque() const {
    if (!hasAlpha()) return true;
    cv::Mat alpha;
    cv::extractChannel(mat_, alpha, 3);
    double minVal = 0;
    cv::minMaxLoc(alpha, &minVal);
    return minVal >= 255.0;
}

namespace {

// The matrix handed to the encoder, in the codec's order.
cv::Mat forEncoder(const cv::Mat& m, bool grey, bool keepAlpha) {
    cv::Mat out;
    if (grey && !keepAlpha) {
        cv::extractChannel(m, out, 0);
    } else if (m.channels() == 4 && keepAlpha) {
        cv::cvtColor(m, out, cv::COLOR_RGBA2BGRA);
    } else if (m.channels() == 4) {
        cv::cvtColor(m, out, cv::COLOR_RGBA2BGR);
    } else {
        cv::cvtColor(m, out, cv::COLOR_RGB2BGR);
    }
    return out;
}

std::vector<uint8_t> encode(const char* ext, const cv::Mat& m, const std::vector<int>& params) {
    std::vector<uint8_t> bytes;
    try {
        if (!codecs::encode(ext, m, bytes, params)) bytes.clear();
    } catch (const cv::Exception&) {
        bytes.clear();
    }
    return bytes;
}

// The codec's quality level of a quality in 0..1.
int jpegLevel(double quality) {
    double q = std::isnan(quality) ? 1.0 : std::clamp(quality, 0.0, 1.0);
    return static_cast<int>(std::lround(q * 100.0));
}

}  // namespace

namespace {

// The direct encoder on the pixels as they are (colour in the app's order,
// alpha left out), or a grey image's one channel: no converted copy.
std::optional<std::vector<uint8_t>> nativeJpeg(const cv::Mat& m, bool grey, double quality, std::size_t maxBytes,
                                               bool* over) {
    const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, jpegLevel(quality)};
    if (grey) return native::encodeJpegWithin(forEncoder(m, true, false), params, maxBytes, over);
    return native::encodeJpegWithin(m, params, maxBytes, over, native::ChannelOrder::Rgb);
}

}  // namespace

std::vector<uint8_t> Image::jpegData(double quality) const {
    if (mat_.empty()) return {};
    bool over = false;
    if (auto bytes = nativeJpeg(mat_, grey_, quality, SIZE_MAX, &over)) return std::move(*bytes);
    return encode(".jpg", forEncoder(mat_, grey_, false), {cv::IMWRITE_JPEG_QUALITY, jpegLevel(quality)});
}

std::optional<std::vector<uint8_t>> Image::jpegDataWithin(double quality, std::size_t maxBytes) const {
    if (mat_.empty()) return std::vector<uint8_t>{};
    bool over = false;
    auto bytes = nativeJpeg(mat_, grey_, quality, maxBytes, &over);
    if (bytes) return bytes;
    if (over) return std::nullopt;
    // Not an image the direct encoder takes: the whole encode, then its size.
    auto whole = jpegData(quality);
    if (whole.size() > maxBytes) return std::nullopt;
    return whole;
}

std::vector<uint8_t> Image::pngData() const { return pngDataWithin(SIZE_MAX).value_or(std::vector<uint8_t>{}); }

std::optional<std::vector<uint8_t>> Image::pngDataWithin(std::size_t maxBytes, int threads) const {
    if (mat_.empty()) return std::vector<uint8_t>{};
    bool keepAlpha = !isOpaque();
    // The writer takes the app's own channel order.
    cv::Mat pixels;
    if (grey_ && !keepAlpha)
        cv::extractChannel(mat_, pixels, 0);
    else if (mat_.channels() == 4 && !keepAlpha)
        cv::cvtColor(mat_, pixels, cv::COLOR_RGBA2RGB);
    else
        pixels = mat_;
    return encodePNGWithin(pixels, kPngCompressionLevel, maxBytes, threads);
}

}  // namespace coreimage
