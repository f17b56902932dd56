// The PNG writer: files any decoder reads back pixel for pixel, about as
// small as zlib's default level makes them.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/coreimage/Image.h"
#include "platform/coreimage/PngWriter.h"

TEST(PngWriterTest, GreyColourAndAlphaRowsComeBackExactly) {
    // Small pictures fit in one deflate band; the tall ones span several,
    // joined at seams inside the picture, and in a very wide one every row
    // or two make a band.
    cv::RNG rng(3);
    for (cv::Size size : {cv::Size(53, 37), cv::Size(531, 1700), cv::Size(350000, 4)})
        for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
            SCOPED_TRACE(testing::Message() << size << " type " << type);
            cv::Mat m(size, type);
            rng.fill(m, cv::RNG::UNIFORM, 0, 256);
            cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);  // smooth, so every filter gets chosen somewhere
            auto png = coreimage::encodePNG(m, 4);
            ASSERT_FALSE(png.empty());
            cv::Mat back = cv::imdecode(png, cv::IMREAD_UNCHANGED);
            ASSERT_EQ(back.type(), type);
            if (type == CV_8UC3) cv::cvtColor(back, back, cv::COLOR_BGR2RGB);
            if (type == CV_8UC4) cv::cvtColor(back, back, cv::COLOR_BGRA2RGBA);
            EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0);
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

TEST(PngWriterTest, ALimitGivesTheSameAnswerAsTheWholePngsSize) {
    // Pictures whose PNGs come near the import's limit of 999,999 bytes:
    // a page with text, photo-like noise of a few strengths and sizes, a
    // flat picture and one with alpha. At the exact size the bytes come
    // back, one byte less tells "over", and so does every limit below.
    struct Case {
        const char* name;
        cv::Mat pixels;
    };
    cv::RNG rng(11);
    auto noise = [&](int w, int h, int type, double blur) {
        cv::Mat m(h, w, type);
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        if (blur > 0) cv::GaussianBlur(m, m, cv::Size(0, 0), blur);
        return m;
    };
    cv::Mat text(1800, 1300, CV_8UC3, cv::Scalar(250, 250, 245));
    for (int y = 60; y < 1780; y += 30)
        for (int x = 40; x < 1260; x += 15) cv::putText(text, "e", {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.6, {20, 20, 20}, 1);
    // Flat above, noise in the last bands: the bands are deflated out of order.
    cv::Mat foot(1600, 1200, CV_8UC3, cv::Scalar(200, 210, 220));
    noise(1200, 500, CV_8UC3, 1.0).copyTo(foot.rowRange(1100, 1600));
    const Case cases[] = {
        {"detail at the foot", foot},
        {"text page", text},
        {"soft noise", noise(900, 1100, CV_8UC3, 2.0)},
        {"softer noise", noise(1300, 1700, CV_8UC3, 3.5)},
        {"sharp noise, small", noise(580, 580, CV_8UC3, 0)},
        {"grey noise", noise(1000, 1000, CV_8UC1, 0)},
        {"alpha noise", noise(500, 500, CV_8UC4, 0)},
        {"flat", cv::Mat(400, 300, CV_8UC3, cv::Scalar(1, 2, 3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = coreimage::encodePNG(c.pixels, 6);
        ASSERT_FALSE(whole.empty());
        // The bands run on however many threads there are: one gives the same bytes.
        EXPECT_TRUE(coreimage::encodePNGWithin(c.pixels, 6, SIZE_MAX, 1) == whole);
        const std::size_t size = whole.size();
        // The limits at the edge are told on one thread and on several.
        const std::pair<std::size_t, int> limits[] = {{size, 0},         {size, 1},   {size + 1, 0},
                                                      {999'999, 0},      {size - 1, 0}, {size - 1, 1},
                                                      {size / 2, 0},     {60, 0}};
        for (auto [limit, threads] : limits) {
            SCOPED_TRACE(testing::Message() << limit << " on threads " << threads);
            auto within = coreimage::encodePNGWithin(c.pixels, 6, limit, threads);
            ASSERT_EQ(within.has_value(), size <= limit);
            if (within) {
                EXPECT_TRUE(*within == whole);
            }
        }
    }
    // A failure is not "over".
    auto failed = coreimage::encodePNGWithin(cv::Mat(4, 4, CV_16UC1), 6, 10);
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->empty());
}
