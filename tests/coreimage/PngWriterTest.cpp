// The PNG writer: files any decoder reads back pixel for pixel, about as
// small as zlib's default level makes them.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/coreimage/Image.h"
#include "platform/coreimage/PngWriter.h"

TEST(PngWriterTest, GreyColourAndAlphaRowsComeBackExactly) {
    cv::RNG rng(3);
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        cv::Mat m(37, 53, type);
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);  // smooth, so every filter gets chosen somewhere
        auto png = coreimage::encodePNG(m, 4);
        ASSERT_FALSE(png.empty());
        cv::Mat back = cv::imdecode(png, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(back.type(), type);
        if (type == CV_8UC3) cv::cvtColor(back, back, cv::COLOR_BGR2RGB);
        if (type == CV_8UC4) cv::cvtColor(back, back, cv::COLOR_BGRA2RGBA);
        EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0) << type;
    }
    EXPECT_TRUE(coreimage::encodePNG(cv::Mat(), 4).empty());
    EXPECT_TRUE(coreimage::encodePNG(cv::Mat(4, 4, CV_16UC1), 4).empty());
}

TEST(PngWriterTest, APageIsAtMostAFewPercentLargerThanAtZlibsDefaultLevel) {
    // A black-and-white page: text lines on white, edges softened.
    cv::Mat page(1400, 1000, CV_8UC1, cv::Scalar(255));
    for (int y = 80; y < 1320; y += 40)
        for (int x = 60; x < 940; x += 18) cv::putText(page, "a", {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.8, 0, 2);
    cv::GaussianBlur(page, page, cv::Size(3, 3), 0.6);
    std::vector<uint8_t> zlib6;
    ASSERT_TRUE(cv::imencode(".png", page, zlib6, {cv::IMWRITE_PNG_COMPRESSION, 6}));
    auto ours = coreimage::Image::fromMat(page)->pngData();
    ASSERT_FALSE(ours.empty());
    EXPECT_LE(double(ours.size()), 1.15 * double(zlib6.size()));
}
