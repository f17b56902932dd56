#pragma once
// The page filters: the dispatcher, the black-and-white chain, the colour
// looks, grey, the border cut and the manual tune.
//
// Filter numbers: 0 "Original", 1 "B&W 1", 2 "B&W 2", 3 "Color 1",
// 4 "Color 2", 5 "Gray", 6 the filter used last ("FilterLast").
//
// Every filter reports through a block (data, image): data is the bytes to
// write as the page file (PNG when the result's PNG is at most 1,000,000
// bytes, else JPEG from compressImage with maxSize 1.5; empty = no data),
// image the filtered image (nullptr = no image). The block runs on the
// caller's thread before the call returns; the chains share their work out
// to the thread pool and wait for it.

#include "Tools/Image/ImageCompression.h"
#include "platform/coreimage/Filters.h"
#include "platform/coreimage/Image.h"

#include <array>
#include <optional>
#include <string>

using FilterBlock = ImageBlock;

// Dispatches filter `filter` and calls `block` exactly once. An unknown
// number acts as 0. Filter 6 reads "FilterLast" once; when it is missing,
// 6 or not a filter number, it acts as 0.
void imageFilterWithfilter(const coreimage::ImagePtr& image, int filter, const FilterBlock& block);
// The same with the stored "FilterLast" value given (nullopt = missing).
void imageFilterWithfilter(const coreimage::ImagePtr& image, int filter, const FilterBlock& block,
                           std::optional<long long> filterLast);

// The black-and-white chain with parameter row 0..4 (filter 1 uses row 2,
// filter 2 row 4). The result is 10 pixels narrower and lower than the page.
// The chain's neighbourhoods are sized in pixels for print photographed at
// the camera's full resolution, whose letters are about kBWChainTextHeight
// pixels high; a page smaller than kBWChainSide on its long side runs the
// chain enlarged by bwChainScale (the blurs after the unsharp mask otherwise
// thicken small letters into blobs, fill their counters and wipe out strokes
// of one or two pixels) and is brought back to its own size. A page whose
// letters are already kBWChainTextHeight high is enlarged for its thin rules
// only: its blurs are enlarged with it.
// A row outside 0..4, a missing fade table or a page that cannot be read
// gives (no data, no image).
void imageToBW(const coreimage::ImagePtr& image, int row, const FilterBlock& block);
inline constexpr int kBWChainSide = 2700;
inline constexpr double kBWChainTextHeight = 36;
// The most pixels a page enlarged for the chain may have: twice a 12 MP
// camera photo.
inline constexpr double kBWChainMaxPixels = 24e6;
// The median height of the letters on a grey (CV_8UC1) page: marks darker
// than their surroundings, neither wider than twice their height nor
// lying bars. 0 when the page shows fewer than 20 of them (or is not grey).
double bwTextHeight(const cv::Mat& grey);
// How much the chain enlarges a page of this size whose letters are
// `textHeight` pixels high (0: not known): 1 for a page of at least
// kBWChainSide on its long side; else enough to bring its long side to
// kBWChainSide and its letters to kBWChainTextHeight, at most 4 times and
// within kBWChainMaxPixels.
double bwChainScale(cv::Size page, double textHeight);

// Colour look: selector 2 is "colorLUT_qian", every other value
// "colorLUT_shen". A missing or misshapen table gives (no data, no image).
void imageToColor(const coreimage::ImagePtr& image, int selector, const FilterBlock& block);

// 8-bit grey image (luma of red, green, blue); nullptr for no image.
coreimage::ImagePtr grayImage(const coreimage::ImagePtr& image);

// The image cut by 1/f pixels on every side; nullptr when nothing is left.
coreimage::ImagePtr CutImageBorder(const coreimage::ImagePtr& image, double f);

// Manual adjustments from the slider values (brightness, contrast,
// saturation, sharpness): colour controls with brightness b/5, contrast
// c/5 + 2 and saturation s/5 + 1, then an unsharp mask of intensity
// (h/5 + 1) x 0.5. A result of at most 1,000,000 bytes of PNG comes with no
// data; a larger one goes through compressImage with maxSize 1.0.
void ImageTunesChange(const coreimage::ImagePtr& image, const std::array<double, 4>& values, const FilterBlock& block);

// The colour cube of a look-up image laid out as n x n tiles: width =
// n x columns, height = n x rows, columns x rows = n. nullptr otherwise.
coreimage::ColorCubePtr filterWithLUTImage(const coreimage::ImagePtr& lut, int dimension);

// The black-and-white parameter table (rows 0..4, columns p0..p14).
extern const float kBWParameters[5][15];
