/*
 * Checks colour and neighbourhood filters on float images, from single pixels with hand-worked
 * values up to random pictures. The reference is worked arithmetic, a plain loop written here, or
 * the chain of float steps that a one-pass function has to equal. Working values stay unclamped
 * until render turns them into bytes, which is why several tests use values outside 0 to 1. Random
 * pictures come from fixed seeds, so a failure repeats.
 */
#include "platform/coreimage/Filters.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>
#include <mutex>

using namespace coreimage;

namespace {

cv::Mat pixel(float r, float g, float b) { return cv::Mat(1, 1, CV_32FC3, cv::Scalar(r, g, b)); }
cv::Vec3f at(const cv::Mat& m) { return m.at<cv::Vec3f>(0, 0); }

// Each cell holds its own coordinates, so a lookup has to return its input. Red varies fastest and
// blue slowest, with four floats a cell: for n = 8, the cell r 1, g 2, b 3 starts at 4 * ((3 * 8 +
// 2) * 8 + 1) = 836. n must be at least 2, because n - 1 is a divisor.
ColorCube identityCube(int n) {
    ColorCube c{n, std::vector<float>(size_t(4) * n * n * n)};
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* cell = c.data.data() + 4 * ((size_t(b) * n + g) * n + r);
                cell[0] = r / float(n - 1);
                cell[1] = g / float(n - 1);
                cell[2] = b / float(n - 1);
                cell[3] = 1;
            }
    return c;
}

}  // namespace

TEST(CoreImageFilters, ToneCurvesAreInversesAndExtendBeyondTheRange) {
    EXPECT_NEAR(at(linearToSRGBToneCurve(pixel(0.5f, 0.0f, 1.0f)))[0], 0.7354f, 1e-4);
    // Negative input mirrors the curve through zero: 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, with
    // the sign put back.
    EXPECT_NEAR(at(linearToSRGBToneCurve(pixel(-0.5f, 0, 0)))[0], -0.7354f, 1e-4);
    // 0.001 falls on sRGB's straight segment near zero, the other values on its power segment.
    for (float v : {-2.0f, 0.001f, 0.3f, 2.0f}) {
        EXPECT_NEAR(at(sRGBToLinearToneCurve(linearToSRGBToneCurve(pixel(v, v, v))))[1], v, 1e-5) << v;
    }
}

TEST(CoreImageFilters, ValuesAreNotClampedBetweenSteps) {
    // Exposure counts in stops: 0.6 * 2^2 = 2.4.
    cv::Mat x = exposureAdjust(pixel(0.6f, 0.6f, 0.6f), 2.0f);
    EXPECT_NEAR(at(x)[0], 2.4f, 1e-5);
    // The way back only works without a clamp: 2.4 + 3 = 5.4, then 2.4 again, then 2.4 / 4 = 0.6.
    // Cutting the first 2.4 to 1 would end at 0.25.
    x = colorControls(x, 3.0f, 1.0f, 1.0f);  // far above 1
    x = colorControls(x, -3.0f, 1.0f, 1.0f);
    x = exposureAdjust(x, -2.0f);
    EXPECT_NEAR(at(x)[0], 0.6f, 1e-5);
    auto img = render(x, false);  // clamped once, here
    EXPECT_EQ(img->mat().at<cv::Vec3b>(0, 0), cv::Vec3b(153, 153, 153));
    EXPECT_EQ(render(pixel(1.7f, -0.4f, 0.5f), false)->mat().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 128));
}

TEST(CoreImageFilters, ColorControlsOrderAndSaturation) {
    // ((0.5 + 0.1) - 0.5) * 2 + 0.5
    EXPECT_NEAR(at(colorControls(pixel(0.5f, 0.5f, 0.5f), 0.1f, 2.0f, 1.0f))[2], 0.7f, 1e-6);
    // Saturation 0 leaves only the luma, which for pure red is the red weight itself, in every
    // channel.
    cv::Vec3f grey = at(colorControls(pixel(1, 0, 0), 0, 1, 0));
    EXPECT_NEAR(grey[0], kLumaR, 1e-6);
    EXPECT_NEAR(grey[1], kLumaR, 1e-6);
    // Saturation 2 doubles each channel's distance from the luma, so the gap of 0.2 becomes 0.4
    // whatever the weights are.
    cv::Vec3f vivid = at(colorControls(pixel(0.6f, 0.4f, 0.4f), 0, 1, 2));
    EXPECT_GT(vivid[0] - vivid[1], 0.39f);
}

TEST(CoreImageFilters, NeutralMonochromeIsAnOverlayOnGrey) {
    cv::Mat m(1, 2, CV_32FC3);
    m.at<cv::Vec3f>(0, 0) = cv::Vec3f(0.25f, 0.25f, 0.25f);
    m.at<cv::Vec3f>(0, 1) = cv::Vec3f(0.75f, 0.75f, 0.75f);
    // The picture's value picks the overlay branch, not the tint: if 0.7 decided, 0.25 would give
    // 1 - 2 x 0.75 x 0.3 = 0.55 instead of 0.35.
    cv::Mat mono = colorMonochrome(m, cv::Vec3f(0.7f, 0.7f, 0.7f), 1.0f);
    ASSERT_EQ(mono.channels(), 1);
    EXPECT_NEAR(mono.at<float>(0, 0), 0.35f, 1e-6);  // 2 x 0.25 x 0.7
    EXPECT_NEAR(mono.at<float>(0, 1), 0.85f, 1e-6);  // 1 - 2 x 0.25 x 0.3
    auto grey = render(mono, false);
    EXPECT_TRUE(grey->isGrey());
}

TEST(CoreImageFilters, ColourCubeInterpolatesAndHoldsItsEdges) {
    ColorCube identity = identityCube(8);
    // No channel lands on a grid point, so all three axes interpolate: 0.33 * 7 = 2.31 lies
    // between cells 2 and 3.
    cv::Vec3f v = at(colorCube(pixel(0.33f, 0.71f, 0.05f), identity));
    EXPECT_NEAR(v[0], 0.33f, 1e-5);
    EXPECT_NEAR(v[1], 0.71f, 1e-5);
    EXPECT_NEAR(v[2], 0.05f, 1e-5);
    // Values outside the table are held at its end cells, not extrapolated; 1.0 lands on the last
    // cell, which has no upper neighbour.
    cv::Vec3f edge = at(colorCube(pixel(1.5f, -0.2f, 1.0f), identity));
    EXPECT_EQ(edge, cv::Vec3f(1.0f, 0.0f, 1.0f));
    // A wrong-sized table gives black rather than reading past its end.
    ColorCube broken{8, std::vector<float>(10)};
    EXPECT_EQ(at(colorCube(pixel(0.5f, 0.5f, 0.5f), broken)), cv::Vec3f(0, 0, 0));
}

TEST(CoreImageFilters, BlursKeepFlatAreasAndSharpenersOnlyTouchEdges) {
    cv::Mat flat(20, 20, CV_32FC3, cv::Scalar(0.4, 0.5, 0.6));
    // On a flat picture a mean gives the value back and a sharpener finds no difference to add, so
    // drift would point to weights not summing to 1 or to badly filled borders.
    for (const cv::Mat& out : {gaussianBlur(flat, 3), boxBlur(flat, 1.3f), unsharpMask(flat, 10, 6),
                               noiseReduction(flat, 10), sharpenLuminance(flat, 1.33f)}) {
        EXPECT_LT(cv::norm(out, flat, cv::NORM_INF), 1e-5);
    }
    // Noise reduction smooths steps below the noise level and keeps larger ones.
    cv::Mat step(9, 9, CV_32FC1, cv::Scalar(0));
    step.colRange(5, 9).setTo(1.0f);
    cv::Mat smoothed = noiseReduction(step, 2.0f, 0.0f);
    EXPECT_NEAR(smoothed.at<float>(4, 4), 1.0f / 3.0f, 1e-6);  // three of nine neighbours are 1
    // Column 5's window covers columns 4 to 6, two of which are 1: six of nine.
    EXPECT_NEAR(smoothed.at<float>(4, 5), 2.0f / 3.0f, 1e-6);
    // The step of 1 is not below 0.5, so pixels across it are left out and each side averages its
    // own equal values.
    EXPECT_EQ(cv::norm(noiseReduction(step, 0.5f, 0.0f), step, cv::NORM_INF), 0);
}

namespace {

cv::Mat randomImage(cv::Size size, int channels, uint64_t seed) {
    cv::Mat m(size, CV_32FC(channels));
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, -0.2, 1.2);
    return m;
}

// The noise reduction's mean written the plain way: every pixel, every
// neighbour, edges repeated.
cv::Mat plainMeanOfSimilarNeighbours(const cv::Mat& src, float level) {
    cv::Mat l;
    // Similarity is judged on one luma value per pixel while the mean runs over every channel; a
    // one-channel source serves as its own luma.
    if (src.channels() == 1) l = src;
    else cv::transform(src, l, cv::Matx13f(kLumaR, kLumaG, kLumaB));
    const int ch = src.channels();
    cv::Mat out(src.size(), src.type());
    for (int y = 0; y < src.rows; ++y) {
        for (int x = 0; x < src.cols; ++x) {
            float sum[3] = {0, 0, 0};
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // Repeated edges count more than once: at the corner (0, 0) the pixel itself
                    // comes up four times among the nine.
                    const int yy = std::clamp(y + dy, 0, src.rows - 1), xx = std::clamp(x + dx, 0, src.cols - 1);
                    // The centre is let in without the comparison, so count is at least 1 and the
                    // division below holds even for a level of 0.
                    if ((dy == 0 && dx == 0) || std::fabs(l.at<float>(yy, xx) - l.at<float>(y, x)) < level) {
                        for (int c = 0; c < ch; ++c) sum[c] += src.ptr<float>(yy)[xx * ch + c];
                        ++count;
                    }
                }
            }
            for (int c = 0; c < ch; ++c) out.ptr<float>(y)[x * ch + c] = sum[c] / float(count);
        }
    }
    return out;
}

}  // namespace

TEST(CoreImageFilters, NoiseReductionMatchesThePlainNeighbourLoop) {
    // Sharpness 0 leaves the mean alone. Narrow images put every column on
    // an edge.
    for (cv::Size size : {cv::Size(37, 23), cv::Size(1, 5), cv::Size(2, 4), cv::Size(6, 1)}) {
        for (int channels : {1, 3}) {
            cv::Mat src = randomImage(size, channels, 11 + size.area());
            cv::Mat expected = plainMeanOfSimilarNeighbours(src, 0.3f);
            EXPECT_LE(cv::norm(noiseReduction(src, 0.3f, 0.0f), expected, cv::NORM_INF), 1e-6)
                << size << " x" << channels;
        }
    }
}

TEST(CoreImageFilters, BandsGiveTheWholeImageResult) {
    // A chain of every neighbourhood operation, on the whole image and band
    // by band with bands far thinner than a real run uses.
    const cv::Mat src = randomImage({53, 71}, 1, 5);
    // a and b take turns as source and target, so no filter writes into the matrix it reads.
    auto chain = [](const cv::Mat& in, cv::Mat& out) {
        cv::Mat a, b;
        unsharpMask(in, a, 3.0f, 2.0f);
        gaussianBlur(a, b, 0.8f);
        noiseReduction(b, a, 0.25f, 0.4f);
        boxBlur(a, b, 1.3f);
        sharpenLuminance(b, out, 1.33f, 1.69f);
    };
    // Reaches add up, because each step needs correct neighbours from the step before it. A filter
    // or radius changed in the chain has to change here too, or rows near the band joints come out
    // wrong.
    const int reach = unsharpMaskReach(3.0f) + gaussianReach(0.8f) + noiseReductionReach() + boxReach(1.3f) +
                      sharpenLuminanceReach(1.69f);
    cv::Mat whole;
    chain(src, whole);
    for (int bandRows : {1, 7, 30, 0}) {
        // A row that no band writes stays at -99, far from any filter result, and fails the
        // comparison.
        cv::Mat banded(src.size(), CV_32F, cv::Scalar(-99));
        std::mutex lock;
        std::vector<int> produced(src.rows, 0);
        forEachBand(src.rows, reach, [&](const Band& band) {
            EXPECT_LE(band.read.start, band.keep.start);
            EXPECT_GE(band.read.end, band.keep.end);
            // Away from the top, a band reads exactly reach rows early, so the edge repeating at
            // its cut touches only rows that are thrown away.
            EXPECT_TRUE(band.read.start == 0 || band.keep.start - band.read.start == reach);
            cv::Mat out;
            chain(src.rowRange(band.read), out);
            // out counts its rows from read.start: with a read from 20 and a keep of 30 to 37,
            // rows 10 to 17 of out are copied.
            out.rowRange(band.keep.start - band.read.start, band.keep.end - band.read.start).copyTo(banded.rowRange(band.keep));
            // Bands may run at the same time, so the shared tally is locked. A row kept twice
            // counts 2 and a missed one 0; the check below wants exactly 1.
            std::lock_guard<std::mutex> hold(lock);
            for (int y = band.keep.start; y < band.keep.end; ++y) ++produced[y];
        }, bandRows);
        EXPECT_EQ(std::count(produced.begin(), produced.end(), 1), src.rows) << "bands of " << bandRows;
        EXPECT_LE(cv::norm(banded, whole, cv::NORM_INF), 1e-5) << "bands of " << bandRows;
    }
}

TEST(CoreImageFilters, OnePassColourLookEqualsTheFloatSteps) {
    ColorCube cube{5, std::vector<float>(4 * 5 * 5 * 5)};
    // The matrix only wraps the vector's memory, so the random values go straight into the table;
    // some lie outside 0 to 1 and make the final clamp matter.
    cv::RNG(9).fill(cv::Mat(1, int(cube.data.size()), CV_32F, cube.data.data()), cv::RNG::UNIFORM, -0.1, 1.1);
    cv::Mat rgba(19, 23, CV_8UC4);
    cv::RNG(10).fill(rgba, cv::RNG::UNIFORM, 0, 256);
    cv::Mat rgb, grey;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    for (const cv::Mat& m : {rgba, rgb, grey}) {
        auto image = Image::fromMat(m);
        auto fast = renderColorCube(*image, cube);
        auto steps = render(colorCube(toWorking(*image, false), cube), false);
        ASSERT_TRUE(fast && steps);
        EXPECT_EQ(cv::norm(fast->mat(), steps->mat(), cv::NORM_INF), 0) << m.channels() << " channels";
    }
    // A misshapen cube is black, as the float steps give.
    auto black = renderColorCube(*Image::fromMat(rgb), ColorCube{5, std::vector<float>(7)});
    EXPECT_EQ(cv::countNonZero(black->mat().reshape(1)), 0);
}

TEST(CoreImageFilters, OnePassFadeGreyEqualsTheFloatStepsAndTheGreyConversion) {
    ColorCube cube{7, std::vector<float>(4 * 7 * 7 * 7)};
    cv::RNG(11).fill(cv::Mat(1, int(cube.data.size()), CV_32F, cube.data.data()), cv::RNG::UNIFORM, -0.1, 1.1);
    // A fine ramp over the whole range and beyond, random values, and the
    // values the steps treat apart (NaN, below 0, above 1).
    cv::Mat linear(64, 1000, CV_32FC1);
    // One index runs through the rows of this continuous matrix: 32000 values fill the first 32
    // rows of 1000, from -0.05 to just under 1.05.
    for (int i = 0; i < 32000; ++i) linear.at<float>(i) = -0.05f + 1.1f * float(i) / 32000.0f;
    cv::RNG(12).fill(linear.rowRange(32, 64), cv::RNG::UNIFORM, -0.2, 1.2);
    // Set after the random fill, which covers row 63 and would overwrite them.
    linear.at<float>(63, 0) = std::numeric_limits<float>::quiet_NaN();
    linear.at<float>(63, 1) = -3.0f;
    linear.at<float>(63, 2) = 7.0f;
    cv::Mat expected, fused;
    cv::cvtColor(render(photoEffectFade(linear, cube), false)->mat(), expected, cv::COLOR_RGB2GRAY);
    renderFadeGrey(linear, cube, fused);
    ASSERT_EQ(fused.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(fused, expected, cv::NORM_INF), 0);
    // Written into a view of a larger page, as the bands do.
    cv::Mat page(80, 1000, CV_8UC1, cv::Scalar(7));
    // The view already has the result's size and type. If a new buffer were allocated instead,
    // page would still hold 7 there and the comparison would fail.
    cv::Mat rows = page.rowRange(10, 74);
    renderFadeGrey(linear, cube, rows);
    EXPECT_EQ(cv::norm(page.rowRange(10, 74), expected, cv::NORM_INF), 0);
    EXPECT_EQ(page.at<uint8_t>(0, 0), 7);
}
