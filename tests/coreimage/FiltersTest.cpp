#include "platform/coreimage/Filters.h"

#include <gtest/gtest.h>

using namespace coreimage;

namespace {

cv::Mat pixel(float r, float g, float b) { return cv::Mat(1, 1, CV_32FC3, cv::Scalar(r, g, b)); }
cv::Vec3f at(const cv::Mat& m) { return m.at<cv::Vec3f>(0, 0); }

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
    EXPECT_NEAR(at(linearToSRGBToneCurve(pixel(-0.5f, 0, 0)))[0], -0.7354f, 1e-4);
    for (float v : {-2.0f, 0.001f, 0.3f, 2.0f}) {
        EXPECT_NEAR(at(sRGBToLinearToneCurve(linearToSRGBToneCurve(pixel(v, v, v))))[1], v, 1e-5) << v;
    }
}

TEST(CoreImageFilters, ValuesAreNotClampedBetweenSteps) {
    cv::Mat x = exposureAdjust(pixel(0.6f, 0.6f, 0.6f), 2.0f);
    EXPECT_NEAR(at(x)[0], 2.4f, 1e-5);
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
    cv::Vec3f grey = at(colorControls(pixel(1, 0, 0), 0, 1, 0));
    EXPECT_NEAR(grey[0], kLumaR, 1e-6);
    EXPECT_NEAR(grey[1], kLumaR, 1e-6);
    cv::Vec3f vivid = at(colorControls(pixel(0.6f, 0.4f, 0.4f), 0, 1, 2));
    EXPECT_GT(vivid[0] - vivid[1], 0.39f);
}

TEST(CoreImageFilters, NeutralMonochromeIsAnOverlayOnGrey) {
    cv::Mat m(1, 2, CV_32FC3);
    m.at<cv::Vec3f>(0, 0) = cv::Vec3f(0.25f, 0.25f, 0.25f);
    m.at<cv::Vec3f>(0, 1) = cv::Vec3f(0.75f, 0.75f, 0.75f);
    cv::Mat mono = colorMonochrome(m, cv::Vec3f(0.7f, 0.7f, 0.7f), 1.0f);
    ASSERT_EQ(mono.channels(), 1);
    EXPECT_NEAR(mono.at<float>(0, 0), 0.35f, 1e-6);  // 2 x 0.25 x 0.7
    EXPECT_NEAR(mono.at<float>(0, 1), 0.85f, 1e-6);  // 1 - 2 x 0.25 x 0.3
    auto grey = render(mono, false);
    EXPECT_TRUE(grey->isGrey());
}

TEST(CoreImageFilters, ColourCubeInterpolatesAndHoldsItsEdges) {
    ColorCube identity = identityCube(8);
    cv::Vec3f v = at(colorCube(pixel(0.33f, 0.71f, 0.05f), identity));
    EXPECT_NEAR(v[0], 0.33f, 1e-5);
    EXPECT_NEAR(v[1], 0.71f, 1e-5);
    EXPECT_NEAR(v[2], 0.05f, 1e-5);
    cv::Vec3f edge = at(colorCube(pixel(1.5f, -0.2f, 1.0f), identity));
    EXPECT_EQ(edge, cv::Vec3f(1.0f, 0.0f, 1.0f));
    // A wrong-sized table gives black rather than reading past its end.
    ColorCube broken{8, std::vector<float>(10)};
    EXPECT_EQ(at(colorCube(pixel(0.5f, 0.5f, 0.5f), broken)), cv::Vec3f(0, 0, 0));
}

TEST(CoreImageFilters, BlursKeepFlatAreasAndSharpenersOnlyTouchEdges) {
    cv::Mat flat(20, 20, CV_32FC3, cv::Scalar(0.4, 0.5, 0.6));
    for (const cv::Mat& out : {gaussianBlur(flat, 3), boxBlur(flat, 1.3f), unsharpMask(flat, 10, 6),
                               noiseReduction(flat, 10), sharpenLuminance(flat, 1.33f)}) {
        EXPECT_LT(cv::norm(out, flat, cv::NORM_INF), 1e-5);
    }
    // Noise reduction smooths steps below the noise level and keeps larger ones.
    cv::Mat step(9, 9, CV_32FC1, cv::Scalar(0));
    step.colRange(5, 9).setTo(1.0f);
    cv::Mat smoothed = noiseReduction(step, 2.0f, 0.0f);
    EXPECT_NEAR(smoothed.at<float>(4, 4), 1.0f / 3.0f, 1e-6);  // three of nine neighbours are 1
    EXPECT_NEAR(smoothed.at<float>(4, 5), 2.0f / 3.0f, 1e-6);
    EXPECT_EQ(cv::norm(noiseReduction(step, 0.5f, 0.0f), step, cv::NORM_INF), 0);
}
