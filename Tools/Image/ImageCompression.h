#pragma once
// Compression of page images to byte targets, the upright redraw, rotation
// and the small image makers (operations of the app's image extension).

#include "platform/coreimage/Image.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

using ImageBlock = std::function<void(std::vector<uint8_t> data, coreimage::ImagePtr image)>;

// The JPEG codec the compression uses; tests script it.
struct JpegCodec {
    std::function<std::vector<uint8_t>(const coreimage::Image&, double quality)> encode;
    std::function<coreimage::ImagePtr(const std::vector<uint8_t>&)> decode;
    // When given: encode's bytes while they come to at most maxBytes, else
    // nothing (cheaper than the whole encode when only "too many" matters).
    std::function<std::optional<std::vector<uint8_t>>(const coreimage::Image&, double quality, size_t maxBytes)>
        encodeWithin;
    static JpegCodec standard();
};

// JPEG bytes of at most maxSize x 1024 x 1024 bytes where the quality and
// shrinking steps can reach it, and the image decoded from them, handed to
// `block` (when given) before the call returns:
//  1. an image wider or taller than 2000 is first resized to 2/3 of each
//     side, or to 2000 on its longer side when 2/3 would go below that;
//  2. the JPEG at quality 1.0 is handed back as it is when under 1,500,000
//     bytes, whatever maxSize;
//  3. otherwise qualities 0.8, 0.7 ... 0.1 are tried until the bytes fit;
//  4. then the image is shrunk by the square root of target / bytes per pass
//     (at the kept quality, drawn at scale 1, never below 1 x 1 pixel) until
//     it fits, the ratio is above 0.9, or a pass no longer changes the bytes.
// An image that cannot be encoded gives (no data, no image).
void compressImage(const coreimage::ImagePtr& image, double maxSize, const ImageBlock& block,
                   const JpegCodec& codec = JpegCodec::standard());
// compressImage's bytes alone, not decoded again (empty when the image
// cannot be encoded).
std::vector<uint8_t> compressImageData(const coreimage::ImagePtr& image, double maxSize,
                                       const JpegCodec& codec = JpegCodec::standard());
// The same for a camera's photo, without step 1: the photo keeps the
// camera's resolution, so pages cut from it later are as sharp as it is.
void compressPhoto(const coreimage::ImagePtr& image, double maxSize, const ImageBlock& block,
                   const JpegCodec& codec = JpegCodec::standard());

// Steps 1, 3 and 4 with a target of maxSize x 1,000,000 bytes (no 1,500,000
// shortcut): the bytes, or the image decoded from them.
std::vector<uint8_t> compressDataImage(const coreimage::ImagePtr& image, double maxSize,
                                       const JpegCodec& codec = JpegCodec::standard());
// compressDataImage of the picture in a file's bytes: a plain JPEG is decoded
// straight to its reduced size, never whole (the same bytes as decoding it
// first); empty when the bytes cannot be decoded.
std::vector<uint8_t> compressDataImage(std::span<const uint8_t> encoded, double maxSize,
                                       const JpegCodec& codec = JpegCodec::standard());
coreimage::ImagePtr compressImage(const coreimage::ImagePtr& image, double maxSize,
                                  const JpegCodec& codec = JpegCodec::standard());

// The image stretched to exactly `size` (each side truncated, at least 1) as
// JPEG at quality 1.0, and that stretched image.
void compressImageSize(const coreimage::ImagePtr& image, cv::Size2d size, const ImageBlock& block);

// Orientation codes of photos: 0 up, 1 down, 2 left, 3 right, 4 up mirrored,
// 5 down mirrored, 6 left mirrored, 7 right mirrored.
enum class ImageOrientation { Up = 0, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// The EXIF orientation tag (1..8) of a code, and back (unknown tags are Up).
int exifOrientation(ImageOrientation o);
ImageOrientation orientationFromExif(int tag);

// Redraws a stored bitmap (RGB or RGBA) carrying an orientation code so that
// it stands upright; always a new image of scale 1, also for Up. Left and
// right turn the sides: a stored w x h becomes h x w.
coreimage::ImagePtr fixOrientation(const cv::Mat& stored, ImageOrientation orientation);
// App images are decoded upright already; this returns a new copy.
coreimage::ImagePtr fixOrientation(const coreimage::ImagePtr& image);

// Rotation codes: 0 none, 1 half turn, 2 quarter turn counter-clockwise (the
// top edge ends on the left), 3 quarter turn clockwise. Other codes: none.
coreimage::ImagePtr imageRotation(const coreimage::ImagePtr& image, int rotation);

// Colours are red, green, blue, alpha in 0..255.
coreimage::ImagePtr imageWithColor(const cv::Scalar& rgba);
coreimage::ImagePtr imageWithColor(const cv::Scalar& rgba, cv::Size size);
// The image's shape (its alpha; all of it when opaque) filled with the colour.
coreimage::ImagePtr imageWithNewColor(const coreimage::ImagePtr& image, const cv::Scalar& rgba);

enum class Appearance { Unspecified, Light, Dark };
// An icon's shape in white (dark appearance) or black (light or unspecified).
coreimage::ImagePtr CoverImage(const coreimage::ImagePtr& icon, Appearance appearance);

// The rectangle an image of imageSize takes when fitted, centred, inside a
// box of bounds' size, in the box's own coordinates (bounds' origin is not
// applied).
cv::Rect2d contentSizeWithBounds(cv::Size2d imageSize, const cv::Rect2d& bounds);

// Bundle path of "<name>@<scale>x.png", scale printed without decimals.
std::optional<std::string> imagePathFromDir(const std::string& name, double screenScale);
