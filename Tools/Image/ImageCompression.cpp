/*
 * Turns images into JPEG bytes under a size target and offers small pixel operations: turning,
 * solid fills, recolouring and fitting. Target-driven compression goes one way: an optional
 * resize, an encode at quality 1.0, then fitToTarget, which lowers quality first and removes
 * pixels only after that. Its entry points differ in whether they resize, whether the unit is 1024
 * x 1024 or 1,000,000 bytes, and whether the size shortcut applies. Failure travels as empty bytes
 * or a null image, so each stage tests for those before going on. No state is kept between calls.
 */
#include "Tools/Image/ImageCompression.h"

#include "platform/coreimage/AreaShrink.h"
#include "platform/coreimage/NativeCodecs.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

using coreimage::Image;
using coreimage::ImagePtr;

namespace {

constexpr size_t kShortcutBytes = 1500000;

// The argument's type picks the overload, so `fmt` must hold the matching conversion: %f here, %ld
// in the one below. Text beyond 63 characters is cut off.
std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string format(const char* fmt, long v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Images above 2000 on a side are first resized to 2/3 of each side, but
// never below 2000 on the longer side: a page just over 2000 pixels would
// otherwise come out smaller than one of 2000.
cv::Size reducedSize(cv::Size size) {
    const int longer = std::max(size.width, size.height);
    if (longer <= 2000) return size;
    // 4000 x 2500 takes the factor 2/3 and becomes 2666 x 1666; 2500 x 1000 takes 2000 / 2500 =
    // 0.8 and becomes 2000 x 800. The inner max keeps the short side of a very thin strip from
    // truncating to zero.
    const double f = std::max(2.0 / 3.0, 2000.0 / longer);
    return {std::max(1, int(size.width * f)), std::max(1, int(size.height * f))};
}

// Hands back the same pointer, not a copy, when no reduction is due, so the result may share its
// pixels with the caller's image.
ImagePtr reduceLarge(const ImagePtr& image) {
    const cv::Size size = reducedSize(image->size());
    if (size == image->size()) return image;
    return Image::fromMat(coreimage::areaShrink(image->mat(), size));
}

// The encoding at `quality` when it comes to at most `limit` bytes; nothing
// when it would come to more and the codec can tell without the whole encode.
std::optional<std::vector<uint8_t>> encodeAtMost(const JpegCodec& codec, const Image& image, double quality,
                                                 size_t limit) {
    // Without encodeWithin the whole encode comes back even when it exceeds `limit`, so callers
    // must still check the size of what they get.
    if (codec.encodeWithin) return codec.encodeWithin(image, quality, limit);
    return codec.encode(image, quality);
}

// Quality steps 0.8 ... 0.1 and the shrinking passes; `first` holds the
// encoding at quality 1.0 on entry, or nothing when it passed the target.
std::vector<uint8_t> fitToTarget(ImagePtr current, std::optional<std::vector<uint8_t>> first, size_t target,
                                 const JpegCodec& codec) {
    // An empty vector counts as fitting: a failed encode therefore ends the quality steps at once
    // and comes out of fitToTarget as empty bytes.
    auto fits = [target](const std::optional<std::vector<uint8_t>>& b) { return b && b->size() <= target; };
    std::optional<std::vector<uint8_t>> encoded = std::move(first);
    double quality = 0.9;
    for (int step = 8; step >= 1 && !fits(encoded); --step) {
        quality = step / 10.0;
        // The last step's size sets the shrinking, so it is encoded whole.
        encoded = step > 1 ? encodeAtMost(codec, *current, quality, target) : codec.encode(*current, quality);
    }
    // There is a value here in every case: the loop ends early only on an encoding that fits, and
    // its last step uses plain encode, which cannot answer with nothing.
    std::vector<uint8_t> bytes = std::move(*encoded);
    while (bytes.size() > target && !bytes.empty()) {
        double ratio = double(target) / double(bytes.size());
        // Within about 11% over the target the bytes are accepted as they are: for a target of
        // 1,000,000, 1,100,000 bytes give a ratio of 0.909 and stay, while 1,200,000 give 0.833
        // and are shrunk.
        if (ratio > 0.9) break;
        foundation::Log(format("ratio -- %f", ratio));
        // The ratio is one of areas, so each side takes its square root: 4,000,000 bytes against a
        // target of 1,000,000 give 0.25, and both sides are halved.
        double s = std::sqrt(ratio);
        // Never below one pixel: a zero side has no image to encode.
        cv::Size size(std::max(1, int(current->width() * s)), std::max(1, int(current->height() * s)));
        // Ends the loop once the size can no longer change, as with a target of 0, where the first
        // pass already goes down to 1 x 1.
        if (size == current->size()) break;
        cv::Mat drawn;
        cv::resize(current->mat(), drawn, size, 0, 0, cv::INTER_AREA);
        current = Image::fromMat(std::move(drawn));
        if (!current) break;
        const size_t before = bytes.size();
        bytes = codec.encode(*current, quality);
        // The cast to long picks the overload; a bare size_t would convert equally well to double
        // and long, and the call would be ambiguous.
        foundation::Log(format("imageData.length - %ld", long(bytes.size())));
        if (bytes.size() <= target || bytes.size() == before) break;
    }
    return bytes;
}

size_t targetBytes(double maxSize, double unit) {
    double t = maxSize * unit;
    // Written as a negated comparison so that NaN gives 0 too, as do zero and negative sizes. A
    // target of 0 still yields an image, shrunk to a single pixel if need be.
    if (!(t > 0)) return 0;
    return size_t(t);
}

}  // namespace

JpegCodec JpegCodec::standard() {
    // The lambdas fill the struct by position, so they must stay in the order of its fields:
    // encode, decode, encodeWithin.
    return {[](const Image& img, double q) { return img.jpegData(q); },
            [](const std::vector<uint8_t>& bytes) { return Image::fromData(bytes); },
            [](const Image& img, double q, size_t maxBytes) { return img.jpegDataWithin(q, maxBytes); }};
}

namespace {

std::vector<uint8_t> compressedBytes(const ImagePtr& image, bool reduce, double maxSize, const JpegCodec& codec) {
    if (!image) return {};
    ImagePtr current = reduce ? reduceLarge(image) : image;
    if (!current) return {};
    // Bytes at quality 1.0 over both the shortcut and the target are not needed whole.
    const size_t target = targetBytes(maxSize, 1024.0 * 1024.0);
    // With maxSize 1 the target is 1,048,576, so the limit is 1,499,999 and bytes within the
    // shortcut are still returned. With maxSize 2 it is 2,097,152, and an encoding of 1,800,000
    // bytes passes the shortcut by but fits the target in fitToTarget without a second encode.
    auto bytes = encodeAtMost(codec, *current, 1.0, std::max(target, kShortcutBytes - 1));
    if (bytes && bytes->size() < kShortcutBytes) return std::move(*bytes);
    return fitToTarget(current, std::move(bytes), target, codec);
}

void compressFrom(const ImagePtr& image, bool reduce, double maxSize, const ImageBlock& block, const JpegCodec& codec) {
    std::vector<uint8_t> bytes = compressedBytes(image, reduce, maxSize, codec);
    if (!block) return;
    // The block gets both bytes and image or neither. The image is decoded from the final bytes,
    // so it shows the compression's losses and the reduced size.
    if (bytes.empty()) return block({}, nullptr);
    ImagePtr decoded = codec.decode(bytes);
    if (!decoded) return block({}, nullptr);
    block(std::move(bytes), decoded);
}

}  // namespace

void compressImage(const ImagePtr& image, double maxSize, const ImageBlock& block, const JpegCodec& codec) {
    compressFrom(image, true, maxSize, block, codec);
}

std::vector<uint8_t> compressImageData(const ImagePtr& image, double maxSize, const JpegCodec& codec) {
    return compressedBytes(image, true, maxSize, codec);
}

void compressPhoto(const ImagePtr& image, double maxSize, const ImageBlock& block, const JpegCodec& codec) {
    compressFrom(image, false, maxSize, block, codec);
}

namespace {

// Steps 3 and 4 of compressDataImage on the reduced image.
std::vector<uint8_t> compressReduced(const ImagePtr& current, double maxSize, const JpegCodec& codec) {
    if (!current) return {};
    const size_t target = targetBytes(maxSize, 1000000.0);
    return fitToTarget(current, encodeAtMost(codec, *current, 1.0, target), target, codec);
}

}  // namespace

std::vector<uint8_t> compressDataImage(const ImagePtr& image, double maxSize, const JpegCodec& codec) {
    if (!image) return {};
    return compressReduced(reduceLarge(image), maxSize, codec);
}

std::vector<uint8_t> compressDataImage(std::span<const uint8_t> encoded, double maxSize, const JpegCodec& codec) {
    // A plain JPEG is decoded straight to the reduced size; what the direct
    // decoder leaves (other formats, an EXIF turn, CMYK) is decoded whole.
    // Only a JPEG that every decode would read whole (not refused by its
    // size or cost, nor reduced).
    const auto header = coreimage::readPictureHeader(encoded);
    if (header && header->kind == coreimage::PictureKind::Jpeg &&
        coreimage::cappedReadFlags(*header, cv::IMREAD_COLOR) == std::optional<int>(cv::IMREAD_COLOR)) {
        const cv::Size size{int(header->width), int(header->height)};
        // When the direct decoder returns nothing, control falls through to the whole decode
        // below. Both ways use reducedSize, so the picture ends at the same dimensions.
        if (auto reduced = coreimage::native::decodeJpegShrunk(encoded, reducedSize(size)))
            return compressReduced(Image::fromMat(std::move(*reduced)), maxSize, codec);
    }
    return compressDataImage(Image::fromData(encoded), maxSize, codec);
}

// Despite the shared name, this overload follows compressDataImage: units of 1,000,000 bytes and
// no shortcut, unlike the one that takes a block.
ImagePtr compressImage(const ImagePtr& image, double maxSize, const JpegCodec& codec) {
    std::vector<uint8_t> bytes = compressDataImage(image, maxSize, codec);
    if (bytes.empty()) return nullptr;
    return codec.decode(bytes);
}

void compressImageSize(const ImagePtr& image, cv::Size2d size, const ImageBlock& block) {
    if (!block) return;
    // Infinite and NaN sides are refused before the conversion to int, which is undefined for
    // them. Finite ones are truncated and raised to 1: 300.9 x 0.4 becomes 300 x 1.
    if (!image || !std::isfinite(size.width) || !std::isfinite(size.height)) return block({}, nullptr);
    cv::Size target(std::max(1, int(size.width)), std::max(1, int(size.height)));
    cv::Mat out;
    cv::resize(image->mat(), out, target, 0, 0, cv::INTER_AREA);
    ImagePtr stretched = Image::fromMat(std::move(out));
    if (!stretched) return block({}, nullptr);
    std::vector<uint8_t> bytes = stretched->jpegData(1.0);
    if (bytes.empty()) return block({}, nullptr);
    // The image passed on is the stretched bitmap itself, not one decoded from the JPEG, so it
    // carries no compression loss.
    block(std::move(bytes), stretched);
}

int exifOrientation(ImageOrientation o) {
    // Codes and tags run in different orders (Left is code 2 but tag 8), so a cast between them
    // would turn pictures the wrong way.
    switch (o) {
    case ImageOrientation::Up: return 1;
    case ImageOrientation::UpMirrored: return 2;
    case ImageOrientation::Down: return 3;
    case ImageOrientation::DownMirrored: return 4;
    case ImageOrientation::LeftMirrored: return 5;
    case ImageOrientation::Right: return 6;
    case ImageOrientation::RightMirrored: return 7;
    case ImageOrientation::Left: return 8;
    }
    return 1;
}

ImageOrientation orientationFromExif(int tag) {
    // Searches exifOrientation for the tag, which keeps the mapping in one place. The bound must
    // grow with the enum; tags such as 0 or 9 match nothing and give Up.
    for (int i = 0; i < 8; ++i) {
        auto o = static_cast<ImageOrientation>(i);
        if (exifOrientation(o) == tag) return o;
    }
    return ImageOrientation::Up;
}

ImagePtr fixOrientation(const cv::Mat& stored, ImageOrientation orientation) {
    if (stored.empty()) return nullptr;
    cv::Mat out;
    switch (orientation) {
    // Cloned so that the result owns its pixels; a plain assignment would share them with
    // `stored`.
    case ImageOrientation::Up: out = stored.clone(); break;
    case ImageOrientation::Down: cv::rotate(stored, out, cv::ROTATE_180); break;
    case ImageOrientation::Left: cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case ImageOrientation::Right: cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE); break;
    case ImageOrientation::UpMirrored: cv::flip(stored, out, 1); break;
    case ImageOrientation::DownMirrored: cv::flip(stored, out, 0); break;
    case ImageOrientation::LeftMirrored: cv::transpose(stored, out); break;
    case ImageOrientation::RightMirrored:
        cv::transpose(stored, out);
        // Transposing and then flipping both axes mirrors across the other diagonal: rows 1 2 / 3
        // 4 become 1 3 / 2 4, then 4 2 / 3 1.
        cv::flip(out, out, -1);
        break;
    }
    return Image::fromMat(std::move(out));
}

ImagePtr fixOrientation(const ImagePtr& image) {
    if (!image) return nullptr;
    return fixOrientation(image->mat(), ImageOrientation::Up);
}

ImagePtr imageRotation(const ImagePtr& image, int rotation) {
    if (!image) return nullptr;
    cv::Mat out;
    // Codes 0 to 3 agree with ImageOrientation, but the mirrored codes from 4 up are not handled
    // here and give a plain copy.
    switch (rotation) {
    case 1: cv::rotate(image->mat(), out, cv::ROTATE_180); break;
    case 2: cv::rotate(image->mat(), out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 3: cv::rotate(image->mat(), out, cv::ROTATE_90_CLOCKWISE); break;
    default: out = image->mat().clone(); break;
    }
    return Image::fromMat(std::move(out));
}

ImagePtr imageWithColor(const cv::Scalar& rgba) { return imageWithColor(rgba, cv::Size(1, 1)); }

ImagePtr imageWithColor(const cv::Scalar& rgba, cv::Size size) {
    if (size.width < 1 || size.height < 1) return nullptr;
    return Image::fromMat(cv::Mat(size, CV_8UC4, rgba));
}

namespace {

ImagePtr shapeFilledWith(const ImagePtr& image, const cv::Scalar& rgba) {
    if (!image) return nullptr;
    // The colour fills every pixel, transparent ones included; the shape comes only from the alpha
    // channel put in at the end. A coverage of 200 under a colour alpha of 128 becomes 200 x 128 /
    // 255, about 100.
    cv::Mat out(image->size(), CV_8UC4, cv::Scalar(rgba[0], rgba[1], rgba[2], 0));
    cv::Mat alpha;
    if (image->hasAlpha()) cv::extractChannel(image->mat(), alpha, 3);
    else alpha = cv::Mat(image->size(), CV_8UC1, cv::Scalar(255));
    // The colour's own alpha scales the shape's coverage.
    alpha.convertTo(alpha, CV_8U, rgba[3] / 255.0);
    cv::insertChannel(alpha, out, 3);
    return Image::fromMat(std::move(out));
}

}  // namespace

ImagePtr imageWithNewColor(const ImagePtr& image, const cv::Scalar& rgba) { return shapeFilledWith(image, rgba); }

ImagePtr CoverImage(const ImagePtr& icon, Appearance appearance) {
    const double v = appearance == Appearance::Dark ? 255 : 0;
    return shapeFilledWith(icon, cv::Scalar(v, v, v, 255));
}

cv::Rect2d contentSizeWithBounds(cv::Size2d imageSize, const cv::Rect2d& bounds) {
    if (!(imageSize.width > 0) || !(imageSize.height > 0)) return {0, 0, 0, 0};
    // The smaller factor makes both sides fit, and it may enlarge. A 400 x 200 image in a 100 x
    // 100 box takes 0.25 and lands at (0, 25) with size 100 x 50.
    double s = std::min(bounds.width / imageSize.width, bounds.height / imageSize.height);
    double w = imageSize.width * s, h = imageSize.height * s;
    return {(bounds.width - w) / 2.0, (bounds.height - h) / 2.0, w, h};
}

std::optional<std::string> imagePathFromDir(const std::string& name, double screenScale) {
    char scale[32];
    // Rounds to the nearest whole number, so name "icon" at scale 2.0 looks up "icon@2x" with type
    // png.
    std::snprintf(scale, sizeof scale, "%.f", screenScale);
    auto path = foundation::Bundle::main().pathForResource(name + "@" + scale + "x", "png");
    if (!path) return std::nullopt;
    return path->string();
}
