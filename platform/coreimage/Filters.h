#pragma once
// Float image operations of the filter chains.
//
// A working image is a CV_32FC3 matrix (red, green, blue) or a CV_32FC1
// matrix standing for a grey image whose three channels are equal. Values are
// not clamped between operations: they may leave 0..1 freely, and only
// render() clamps, once, when the 8-bit image is made.
//
// Where the platform's exact formula is not public, each operation follows
// the documented behaviour of the operation of the same name; the choice is
// written beside it.

#include "platform/coreimage/Image.h"

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace coreimage {

// Rec. 709 luma weights (the weights of linear sRGB).
inline constexpr float kLumaR = 0.2125f, kLumaG = 0.7154f, kLumaB = 0.0721f;

// The 8-bit image as a working image of values / 255 (alpha is dropped: the
// chains work on opaque pages). With `linear`, the sRGB values are first
// decoded to linear light, as a linear working space reads them.
cv::Mat toWorking(const Image& image, bool linear);

// sRGB encoding of linear values (the linear-to-sRGB tone curve), extended
// to values outside 0..1 by symmetry about 0 and by the same power law above 1.
cv::Mat linearToSRGBToneCurve(const cv::Mat& src);
// Its inverse, sRGB-encoded values to linear light.
cv::Mat sRGBToLinearToneCurve(const cv::Mat& src);

// Grey by luminance, with the colour laid over it by an overlay blend,
// mixed with the input by `intensity`. A neutral colour (r = g = b) at
// intensity 1 gives a grey (one-channel) result.
cv::Mat colorMonochrome(const cv::Mat& src, cv::Vec3f color, float intensity);

// Saturation (mix between the luma grey and the colour), then brightness
// (added), then contrast (scaled about 0.5), in that order.
cv::Mat colorControls(const cv::Mat& src, float brightness, float contrast, float saturation);

// Multiplies by 2^ev.
cv::Mat exposureAdjust(const cv::Mat& src, float ev);

// Gaussian blur with standard deviation `sigma`; the edge is extended by
// repeating the border pixels.
cv::Mat gaussianBlur(const cv::Mat& src, float sigma);

// src + intensity * (src - gaussianBlur(src, radius)). Defaults 2.5 and 0.5.
cv::Mat unsharpMask(const cv::Mat& src, float radius = 2.5f, float intensity = 0.5f);

// Noise reduction: each pixel becomes the mean of itself and those of its
// eight neighbours whose luminance differs from it by less than
// `noiseLevel` (so steps larger than the noise level survive), and the
// result's luminance is then sharpened by `sharpness` as sharpenLuminance
// does with radius 1. Defaults 0.02 and 0.4.
inline constexpr float kNoiseReductionSharpness = 0.4f;
cv::Mat noiseReduction(const cv::Mat& src, float noiseLevel = 0.02f, float sharpness = kNoiseReductionSharpness);

// Mean over a square of side 2 * round(radius) + 1 (at least 1). Default 10.
cv::Mat boxBlur(const cv::Mat& src, float radius = 10.0f);

// Sharpens luminance only: the luma's difference from its Gaussian blur
// (sigma `radius`) times `sharpness` is added to every channel.
// Defaults 0.4 and 1.69.
inline constexpr float kSharpenLuminanceRadius = 1.69f;
cv::Mat sharpenLuminance(const cv::Mat& src, float sharpness = 0.4f, float radius = kSharpenLuminanceRadius);

// A colour cube: n^3 cells of red, green, blue, alpha floats, red varying
// fastest, then green, then blue.
struct ColorCube {
    int dimension = 0;
    std::vector<float> data;  // 4 * n^3 values
};
using ColorCubePtr = std::shared_ptr<const ColorCube>;

// Looks every pixel up in the cube with trilinear interpolation. Values
// outside 0..1 take the cube's edge (a table has nothing beyond it).
// Returns a three-channel image; alpha of the cube is not used.
cv::Mat colorCube(const cv::Mat& src, const ColorCube& cube);

// The fade look: the fade table applied to the display (sRGB-encoded)
// values of the linear working image. Its result is display values, so the
// image is then rendered without further encoding.
cv::Mat photoEffectFade(const cv::Mat& linearSrc, const ColorCube& fadeTable);

// Makes the 8-bit RGB image: optionally sRGB-encodes (for a linear working
// image), then clamps to 0..1, once. A one-channel working image gives a
// grey image.
ImagePtr render(const cv::Mat& working, bool encodeSRGB);

// The colour cube on the image's own encoded values, rendered:
// render(colorCube(toWorking(image, false), cube), false) in one pass, so
// black for a misshapen cube. nullptr for an empty image.
ImagePtr renderColorCube(const Image& image, const ColorCube& cube);

// ---------------------------------------------------------------------------
// The same operations writing into `dst`, for chains that keep their own
// buffers. dst is (re)created with the result's size and type unless it
// already has them, so a view into a larger buffer is written in place.
// Point operations may run in place (dst the same matrix as src);
// neighbourhood operations need a dst apart from src. The edges of src are
// the image's edges (a view is not read beyond its own rows and columns).

// Rows `rows` of toWorking(image, linear).
void toWorking(const Image& image, bool linear, cv::Range rows, cv::Mat& dst);
// Rows `rows` of the luma of toWorking(image, false), one channel: the grey
// that colorMonochrome starts from.
void workingLuma(const Image& image, cv::Range rows, cv::Mat& dst);
void colorMonochrome(const cv::Mat& src, cv::Mat& dst, cv::Vec3f color, float intensity);
void colorControls(const cv::Mat& src, cv::Mat& dst, float brightness, float contrast, float saturation);
void exposureAdjust(const cv::Mat& src, cv::Mat& dst, float ev);
void gaussianBlur(const cv::Mat& src, cv::Mat& dst, float sigma);
void unsharpMask(const cv::Mat& src, cv::Mat& dst, float radius, float intensity);
void noiseReduction(const cv::Mat& src, cv::Mat& dst, float noiseLevel, float sharpness);
void boxBlur(const cv::Mat& src, cv::Mat& dst, float radius);
void sharpenLuminance(const cv::Mat& src, cv::Mat& dst, float sharpness, float radius);
void photoEffectFade(const cv::Mat& linearSrc, cv::Mat& dst, const ColorCube& fadeTable);
// The 8-bit pixels of render(working, encodeSRGB), written into out8
// (CV_8U with working's channel count) as into dst above.
void render(const cv::Mat& working, bool encodeSRGB, cv::Mat& out8);
// The grey of the rendered fade look of a one-channel linear image: the same
// pixels as the RGB-to-grey conversion of render(photoEffectFade(linearSrc,
// fadeTable), false), in one pass and without the three-channel images.
// grey8 is CV_8UC1, written as dst above.
void renderFadeGrey(const cv::Mat& linearSrc, const ColorCube& fadeTable, cv::Mat& grey8);

// How many rows (and columns) away from a pixel each neighbourhood operation
// reads.
int gaussianReach(float sigma);
int boxReach(float radius);
inline int unsharpMaskReach(float radius) { return gaussianReach(radius); }
inline int sharpenLuminanceReach(float radius) { return gaussianReach(radius); }
// The 3 x 3 neighbourhood and the radius-1 sharpening after it.
int noiseReductionReach();

// Rows of a band of work: the band produces the rows `keep` and reads the
// rows `read`, which are `keep` widened by the chain's reach on either side
// and kept inside the image.
struct Band {
    cv::Range read;
    cv::Range keep;
};

// Runs `work` on bands of an image of `rows` rows, side by side on the
// thread pool. A chain of neighbourhood operations that together reach
// `reach` rows, run on the rows `read` as if they were the whole image,
// gives the whole image's values on the rows `keep`: the rows it gets wrong
// next to a cut lie within `reach` of the cut, outside `keep`. Bands are
// `bandRows` high (0: chosen from the image height and the thread count,
// never under four times the reach). Small buffers per band keep the work in
// the caches and spare the large allocations of whole-image steps.
void forEachBand(int rows, int reach, const std::function<void(const Band&)>& work, int bandRows = 0);

}  // namespace coreimage
