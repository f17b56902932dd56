#include "editing/ImageFilters.h"

#include "platform/foundation/Bundle.h"
#include "store/VQUserDefaults.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

using coreimage::ColorCube;
using coreimage::ColorCubePtr;
using coreimage::Image;
using coreimage::ImagePtr;

const float kBWParameters[5][15] = {
    {1.81f, 4.21f, 3, 1.82f, 10, 6, 0.68f, 3, 4.16f, 1.02f, 2, 10, 2.46f, 1.3f, 1.33f},
    {0.42f, 3.25f, 3, 1.82f, 10, 6, 0.79f, 3, 3.23f, 0.85f, 2, 7, 2.46f, 1.3f, 1.33f},
    // B&W 1: its first brightness sets the darkness the chain keeps black
    // (any point whose unsharp-masked value falls below about 0.18 after
    // the grey toning). At 0.81 only strokes far darker than the paper
    // around them stayed: grey text (luma 0.65 on white), strokes of grey
    // ink and rules of one or two pixels went white. At 0.0 they stay black
    // and the paper, however dim (down to luma 0.13), stays white.
    {0.0f, 4.5f, 3, 1.82f, 10, 6, 0.76f, 3, 3.45f, 0.78f, 2, 7, 2.46f, 1.3f, 1.33f},
    {-1.02f, 4.5f, 3, 1.82f, 10, 6, 0.78f, 3, 5.02f, 0.59f, 2, 10, 2.46f, 1.3f, 1.33f},
    {-0.18f, 6.93f, 3, 1.96f, 10, 6, 1.43f, 3, 4.09f, 0.4f, 2, 10, 2.46f, 1.3f, 1.33f},
};

namespace {

constexpr size_t kPngLimit = 1000000;

enum class SizeRule { Filter, Tune };

// PNG when small enough; else JPEG through the compression. The filters fall
// back to (PNG, result) when the compression gives no image; the tune hands
// no data for a small result.
void deliverWithSizeRule(const ImagePtr& result, SizeRule rule, const FilterBlock& block) {
    if (!block) return;
    if (!result) return block({}, nullptr);
    // The whole PNG is written only when it is kept.
    auto png = result->pngDataWithin(kPngLimit);
    if (png && !png->empty()) {
        if (rule == SizeRule::Tune) return block({}, result);
        return block(std::move(*png), result);
    }
    const double maxSize = rule == SizeRule::Tune ? 1.0 : 1.5;
    compressImage(result, maxSize, [&](std::vector<uint8_t> data, ImagePtr image) {
        if (!image && rule == SizeRule::Filter)
            if (auto whole = result->pngData(); !whole.empty()) return block(std::move(whole), result);
        block(std::move(data), image);
    });
}

// The filters' tables, built once per bundle file: every filter run used to
// decode the table picture and rebuild its cube.
ColorCubePtr loadCube(const std::string& name) {
    auto path = foundation::Bundle::main().pathForResource(name, "png");
    if (!path) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, ColorCubePtr> cubes;
    std::lock_guard lock(mutex);
    ColorCubePtr& cube = cubes[path->string()];
    if (!cube) cube = filterWithLUTImage(Image::fromFile(*path), 64);
    return cube;
}

}  // namespace

ColorCubePtr filterWithLUTImage(const ImagePtr& lut, int n) {
    if (!lut || n < 2) return nullptr;
    const int width = lut->width(), height = lut->height();
    const int columns = width / n, rows = height / n;
    if (width != n * columns || height != n * rows || columns * rows != n) return nullptr;
    auto cube = std::make_shared<ColorCube>();
    cube->dimension = n;
    cube->data.resize(size_t(4) * n * n * n);
    const cv::Mat& m = lut->mat();
    const bool alpha = m.channels() == 4;
    float* out = cube->data.data();
    for (int i = 0; i < rows; ++i) {
        for (int y = 0; y < n; ++y) {
            const uint8_t* line = m.ptr<uint8_t>(i * n + y);
            for (int k = 0; k < columns; ++k) {
                for (int x = 0; x < n; ++x) {
                    const uint8_t* p = line + size_t(k * n + x) * m.channels();
                    // Drawn into a premultiplied bitmap: colour times alpha.
                    const float a = alpha ? p[3] / 255.0f : 1.0f;
                    float* cell = out + 4 * ((size_t(i) * columns + k) * n * n + size_t(y) * n + x);
                    cell[0] = p[0] / 255.0f * a;
                    cell[1] = p[1] / 255.0f * a;
                    cell[2] = p[2] / 255.0f * a;
                    cell[3] = a;
                }
            }
        }
    }
    return cube;
}

namespace {

// The part of an image of `size` that CutImageBorder keeps; none when
// nothing is left.
std::optional<cv::Rect> borderCut(cv::Size size, double f) {
    if (!(f > 0) || !std::isfinite(f)) return std::nullopt;
    const double inset = 1.0 / f;
    // The cut rectangle is made integral outwards (origin down, far edge up),
    // as bitmap cropping does, and kept inside the image.
    int x0 = int(std::floor(inset)), y0 = int(std::floor(inset));
    int x1 = int(std::ceil(size.width - inset)), y1 = int(std::ceil(size.height - inset));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, size.width);
    y1 = std::min(y1, size.height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

ImagePtr CutImageBorder(const ImagePtr& image, double f) {
    if (!image) return nullptr;
    std::optional<cv::Rect> rect = borderCut(image->size(), f);
    if (!rect) return nullptr;
    cv::Mat cut = image->mat()(*rect).clone();
    if (image->isGrey()) cv::extractChannel(cut, cut, 0);
    return Image::fromMat(std::move(cut));
}

namespace {

// The image's grey values in one channel.
cv::Mat greyPixels(const Image& image) {
    cv::Mat grey;
    if (image.isGrey()) cv::extractChannel(image.mat(), grey, 0);
    else cv::cvtColor(image.mat(), grey, image.hasAlpha() ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    return grey;
}

}  // namespace

ImagePtr grayImage(const ImagePtr& image) {
    if (!image) return nullptr;
    if (image->isGrey()) return image;
    return Image::fromMat(greyPixels(*image));
}

namespace {

// The black-and-white chain with parameters p on `image`, the rows and
// columns of `cut` rendered through the fade into a grey page.
cv::Mat bwChain(const Image& image, const float* p, const cv::Rect& cut, const ColorCube& fade) {
    using namespace coreimage;
    const int reach = unsharpMaskReach(p[4]) + gaussianReach(p[6]) + noiseReductionReach() + boxReach(p[13]) +
                      sharpenLuminanceReach(kSharpenLuminanceRadius);
    // The chain runs band by band of rows, each band reading `reach` rows
    // beyond its own, and each band renders its rows of the cut page.
    // The chain is monochrome and the fade's table leaves its three channels
    // at most one level apart: the page is kept as the grey image it is,
    // which also makes its PNG a third of the pixels.
    cv::Mat page(cut.size(), CV_8UC1);
    forEachBand(image.height(), reach, [&](const Band& band) {
        const int y0 = std::max(band.keep.start, cut.y), y1 = std::min(band.keep.end, cut.y + cut.height);
        if (y0 >= y1) return;
        cv::Mat x, y;
        // The page enters a linear working space and the first step turns
        // it back with the linear-to-sRGB tone curve; the two are inverses,
        // so the chain starts from the page's own encoded values. A neutral
        // monochrome leaves one grey channel.
        workingLuma(image, band.read, x);
        colorMonochrome(x, x, cv::Vec3f(0.7f, 0.7f, 0.7f), 1.0f);
        colorControls(x, x, p[0], p[1], p[2]);
        exposureAdjust(x, x, p[3]);
        unsharpMask(x, y, p[4], p[5]);
        gaussianBlur(y, x, p[6]);
        colorControls(x, x, p[8], p[9], p[7]);
        exposureAdjust(x, x, p[10]);
        noiseReduction(x, y, p[11], kNoiseReductionSharpness);
        boxBlur(y, x, p[13]);
        sharpenLuminance(x, y, p[14], kSharpenLuminanceRadius);
        const cv::Mat kept = y(cv::Range(y0 - band.read.start, y1 - band.read.start),
                               cv::Range(cut.x, cut.x + cut.width));
        cv::Mat rows = page.rowRange(y0 - cut.y, y1 - cut.y);
        renderFadeGrey(kept, fade, rows);
    });
    return page;
}

}  // namespace

void imageToBW(const ImagePtr& image, int row, const FilterBlock& block) {
    if (!block) return;
    ColorCubePtr fade = loadCube("colorLUT_fade");
    if (!image || row < 0 || row > 4 || !fade) return block({}, nullptr);
    // The page is cut by 5 pixels on every side after the chain; nothing
    // left means no image.
    const std::optional<cv::Rect> cut = borderCut(image->size(), 0.2);
    if (!cut) return deliverWithSizeRule(nullptr, SizeRule::Filter, block);
    const float* table = kBWParameters[row];
    // The height of the page's letters is measured only on a page the chain
    // may enlarge.
    double scale = 1.0, textHeight = 0;
    if (std::max(image->width(), image->height()) < kBWChainSide) {
        textHeight = bwTextHeight(greyPixels(*image));
        scale = bwChainScale(image->size(), textHeight);
    }
    if (scale == 1.0) {
        return deliverWithSizeRule(Image::fromMat(bwChain(*image, table, *cut, *fade)), SizeRule::Filter, block);
    }
    // A small page runs the chain enlarged, its unsharp mask still reaching
    // as far across the page's own pixels, and comes back to its size.
    float p[15];
    std::copy(table, table + 15, p);
    p[4] *= float(scale);
    // Letters already as high as the chain's neighbourhoods are made for
    // are enlarged only for the page's thin rules: the blurs after the mask
    // then reach as far across the page's own pixels too. Unscaled, they
    // leave the dot gaps and breaks of printed strokes (a receipt's dot
    // matrix letters) white, and the letters come out as rows of specks.
    if (textHeight >= kBWChainTextHeight) {
        p[6] *= float(scale);
        p[13] *= float(scale);
    }
    cv::Mat big, page;
    cv::resize(image->mat(), big, cv::Size(), scale, scale, cv::INTER_CUBIC);
    const ImagePtr enlarged = Image::fromMat(std::move(big));
    cv::resize(bwChain(*enlarged, p, cv::Rect(cv::Point(), enlarged->size()), *fade), page, image->size(), 0, 0,
               cv::INTER_AREA);
    deliverWithSizeRule(Image::fromMat(page(*cut).clone()), SizeRule::Filter, block);
}

double bwTextHeight(const cv::Mat& grey) {
    if (grey.empty() || grey.type() != CV_8UC1) return 0;
    const int side = std::max(grey.cols, grey.rows);
    // Ink: marks at least 10 levels darker than the mean of their
    // neighbourhood (a square a thirtieth of the page's side), however the
    // light falls across the page.
    cv::Mat ink, labels, stats, centroids;
    cv::adaptiveThreshold(grey, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                          std::max(15, side / 30) | 1, 10);
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<int> heights;
    for (int c = 1; c < n; ++c) {
        const int w = stats.at<int>(c, cv::CC_STAT_WIDTH), h = stats.at<int>(c, cv::CC_STAT_HEIGHT);
        const long area = stats.at<int>(c, cv::CC_STAT_AREA);
        // Letters: at least 5 pixels high, no wider than twice their height
        // (a rule, a picture's outline are), and not a filled bar lying on
        // its side (the dashes of a separator, hyphens).
        const bool bar = w > h && area * 10 > 7L * w * h;
        if (h >= 5 && h <= side / 10 && w >= 2 && w <= 2 * h && !bar) heights.push_back(h);
    }
    if (heights.size() < 20) return 0;
    auto mid = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), mid, heights.end());
    return *mid;
}

double bwChainScale(cv::Size page, double textHeight) {
    const int side = std::max(page.width, page.height);
    if (side <= 0 || side >= kBWChainSide) return 1.0;
    // Up to kBWChainSide, as thin rules and strokes of one or two pixels
    // need, and further for small print.
    double scale = double(kBWChainSide) / side;
    if (textHeight > 0) scale = std::max(scale, kBWChainTextHeight / textHeight);
    scale = std::min(scale, std::sqrt(kBWChainMaxPixels / (double(page.width) * page.height)));
    return std::clamp(scale, 1.0, 4.0);
}

void imageToColor(const ImagePtr& image, int selector, const FilterBlock& block) {
    if (!block) return;
    ColorCubePtr cube = loadCube(selector == 2 ? "colorLUT_qian" : "colorLUT_shen");
    if (!image || !cube) return block({}, nullptr);
    // Device RGB working space: the table sees the page's encoded values.
    deliverWithSizeRule(coreimage::renderColorCube(*image, *cube), SizeRule::Filter, block);
}

void ImageTunesChange(const ImagePtr& image, const std::array<double, 4>& values, const FilterBlock& block) {
    if (!block) return;
    if (!image) return block({}, nullptr);
    const float b = float(values[0]), c = float(values[1]), s = float(values[2]), h = float(values[3]);
    using namespace coreimage;
    constexpr float kRadius = 2.5f;
    cv::Mat out(image->size(), CV_8UC(image->isGrey() ? 1 : 3));
    forEachBand(image->height(), unsharpMaskReach(kRadius), [&](const Band& band) {
        cv::Mat x, y;
        toWorking(*image, true, band.read, x);  // linear working space
        colorControls(x, x, b / 5.0f, c / 5.0f + 2.0f, s / 5.0f + 1.0f);
        unsharpMask(x, y, kRadius, (h / 5.0f + 1.0f) * 0.5f);
        const int from = band.keep.start - band.read.start;
        cv::Mat rows = out.rowRange(band.keep);
        render(y.rowRange(from, from + band.keep.size()), true, rows);
    });
    deliverWithSizeRule(Image::fromMat(std::move(out)), SizeRule::Tune, block);
}

void imageFilterWithfilter(const ImagePtr& image, int filter, const FilterBlock& block,
                           std::optional<long long> filterLast) {
    if (!block) return;
    if (filter == 6) {
        long long last = filterLast.value_or(0);
        filter = (last >= 0 && last <= 5) ? int(last) : 0;
    }
    switch (filter) {
    case 1: return imageToBW(image, 2, block);
    case 2: return imageToBW(image, 4, block);
    case 3: return imageToColor(image, 2, block);
    case 4: return imageToColor(image, 4, block);
    case 5: return deliverWithSizeRule(grayImage(image), SizeRule::Filter, block);
    default: return deliverWithSizeRule(image, SizeRule::Filter, block);
    }
}

void imageFilterWithfilter(const ImagePtr& image, int filter, const FilterBlock& block) {
    std::optional<long long> last;
    if (filter == 6 && block) {
        foundation::Value v = VQUserDefaults::GetDataforKey("FilterLast");
        if (!v.isNil()) last = v.asInt();
    }
    imageFilterWithfilter(image, filter, block, last);
}
