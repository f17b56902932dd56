// Area shrinking fed row by row, against OpenCV's area resize, and JPEGs
// decoded straight to a smaller size.
#include "platform/coreimage/AreaShrink.h"
#include "platform/coreimage/NativeCodecs.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace coreimage;

namespace {

// Noise over gradients: every pixel differs from its neighbours, so a wrong
// weight or a row added to the wrong output shows.
cv::Mat busy(cv::Size size, int channels) {
    cv::Mat m(size, CV_8UC(channels));
    cv::RNG(size.area()).fill(m, cv::RNG::UNIFORM, 0, 256);
    for (int y = 0; y < m.rows; ++y) m.row(y) = m.row(y) * 0.5 + cv::Scalar::all(y * 127.0 / m.rows);
    return m;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF);
}

}  // namespace

TEST(AreaShrink, WithinOneLevelOfOpenCVsAreaResize) {
    struct Case {
        cv::Size from, to;
    };
    const Case cases[] = {
        {{300, 400}, {200, 266}},  // two thirds, the height not a whole multiple
        {{301, 397}, {100, 99}},   // a third and about a quarter
        {{97, 61}, {13, 60}},      // very unequal sides
        {{64, 48}, {64, 48}},      // same size: the pixels as they are
        {{50, 70}, {1, 1}},        // everything into one pixel
        {{2001, 3}, {1334, 2}},
    };
    for (int channels : {1, 3, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << channels << " channels");
            const cv::Mat in = busy(c.from, channels);
            cv::Mat expected;
            cv::resize(in, expected, c.to, 0, 0, cv::INTER_AREA);
            const cv::Mat ours = areaShrink(in, c.to);
            ASSERT_EQ(ours.size(), c.to);
            ASSERT_EQ(ours.type(), in.type());
            EXPECT_LE(largestDifference(ours, expected), 1);
            if (c.from == c.to) { EXPECT_EQ(largestDifference(ours, in), 0); }
        }
}

TEST(AreaShrink, JpegDecodedStraightToASmallerSize) {
    const cv::Mat picture = busy({360, 481}, 3);
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90}));
    cv::Mat whole = cv::imdecode(jpeg, cv::IMREAD_COLOR), rgb;
    cv::cvtColor(whole, rgb, cv::COLOR_BGR2RGB);
    for (cv::Size to : {cv::Size(240, 320), cv::Size(360, 481), cv::Size(7, 400)}) {
        auto shrunk = native::decodeJpegShrunk(jpeg, to);
        ASSERT_TRUE(shrunk) << to;
        EXPECT_EQ(largestDifference(*shrunk, areaShrink(rgb, to)), 0) << to;  // the same pixels, in RGB order
    }
    // A grey JPEG comes as colour, like any decode of a page.
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    std::vector<std::uint8_t> greyJpeg;
    ASSERT_TRUE(cv::imencode(".jpg", grey, greyJpeg));
    auto greyShrunk = native::decodeJpegShrunk(greyJpeg, {120, 160});
    ASSERT_TRUE(greyShrunk);
    EXPECT_EQ(greyShrunk->type(), CV_8UC3);

    // Larger than the picture, an empty size, or bytes without a JPEG's header: nothing.
    EXPECT_FALSE(native::decodeJpegShrunk(jpeg, {361, 481}));
    EXPECT_FALSE(native::decodeJpegShrunk(jpeg, {0, 10}));
    EXPECT_FALSE(native::decodeJpegShrunk(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}, {1, 1}));
}

TEST(AreaShrink, EncoderTakesTheAppsChannelOrderAsItIs) {
    // RGB and RGBA (alpha left out) give the bytes of the same picture in OpenCV's order.
    const cv::Mat bgr = busy({123, 77}, 3);
    cv::Mat rgb, rgba;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    rgba.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 17; });
    const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, 80};
    auto expected = native::encodeJpeg(bgr, params);
    ASSERT_TRUE(expected);
    EXPECT_EQ(native::encodeJpeg(rgb, params, native::ChannelOrder::Rgb), expected);
    EXPECT_EQ(native::encodeJpeg(rgba, params, native::ChannelOrder::Rgb), expected);
    EXPECT_FALSE(native::encodeJpeg(rgba, params));  // four channels only in the app's order
}
