/*
 * Checks Image by round trips: pictures go in as matrices or encoded bytes, come out as PNG or
 * JPEG, and are compared with the source or with OpenCV's codecs. Image holds RGB while OpenCV's
 * encoder expects BGR, so reference JPEGs are made from a converted copy. Input that can't become
 * an image has to give a null pointer.
 */
#include "platform/coreimage/Image.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using coreimage::Image;

namespace {

// Inserts an EXIF block holding only the orientation tag after the JPEG's SOI.
std::vector<uint8_t> withExifOrientation(std::vector<uint8_t> jpeg, uint16_t orientation) {
    // "II" makes the TIFF part little-endian, low byte first, unlike the segment length below.
    // Only the orientation's low byte is stored, enough for the values 1 to 8.
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0,
                                    'I', 'I', 0x2A, 0, 8, 0, 0, 0,  // TIFF header, IFD at 8
                                    1, 0,                            // one entry
                                    0x12, 0x01, 3, 0, 1, 0, 0, 0,    // tag 0x0112 SHORT x1
                                    static_cast<uint8_t>(orientation), 0, 0, 0,
                                    0, 0, 0, 0};                     // no next IFD
    // The length counts its own two bytes but not the FF E1 marker: 32 bytes of payload give 34,
    // written as 0x00 0x22.
    uint16_t len = static_cast<uint16_t>(payload.size() + 2);
    std::vector<uint8_t> app1 = {0xFF, 0xE1, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF)};
    app1.insert(app1.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

// 400 x 300 RGB picture with a red top-left quadrant and a blue bottom-right one.
cv::Mat quadrantPicture() {
    cv::Mat m(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    m(cv::Rect(0, 0, 200, 150)).setTo(cv::Scalar(255, 0, 0));
    m(cv::Rect(200, 150, 200, 150)).setTo(cv::Scalar(0, 0, 255));
    return m;
}

}  // namespace

TEST(Image, RgbOrderSurvivesPngAndJpegRoundTrip) {
    auto img = Image::fromMat(quadrantPicture());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 400);
    EXPECT_EQ(img->height(), 300);
    EXPECT_EQ(img->scale(), 1.0);

    auto png = Image::fromData(img->pngData());
    ASSERT_TRUE(png);
    EXPECT_EQ(cv::norm(png->mat(), img->mat(), cv::NORM_INF), 0);

    auto jpg = Image::fromData(img->jpegData(0.95));
    ASSERT_TRUE(jpg);
    // JPEG is lossy, so one pixel well inside the red quadrant is checked with a margin; swapped
    // channels would put the high value in channel 2.
    cv::Vec3b tl = jpg->mat().at<cv::Vec3b>(20, 20);
    EXPECT_GT(tl[0], 230);  // red stays in channel 0
    EXPECT_LT(tl[2], 30);
}

TEST(Image, PhotoWithOrientationRightIsDecodedUpright) {
    // Stored 400 x 300, tagged "right" (EXIF 6): shown turned a quarter clockwise.
    cv::Mat bgr;
    cv::cvtColor(quadrantPicture(), bgr, cv::COLOR_RGB2BGR);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}));
    auto img = Image::fromData(withExifOrientation(jpeg, 6));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 300);
    EXPECT_EQ(img->height(), 400);
    // The stored top-left (red) ends at the top right.
    cv::Vec3b topRight = img->mat().at<cv::Vec3b>(20, 280);
    EXPECT_GT(topRight[0], 230);
    EXPECT_LT(topRight[2], 30);
}

TEST(Image, PngKeepsRealAlphaAndDropsOpaqueAlpha) {
    cv::Mat rgba(10, 10, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    // The clone keeps this image apart from the alpha edit below, whether or not fromMat shares
    // the matrix's memory.
    auto opaque = Image::fromMat(rgba.clone());
    cv::Mat decoded = cv::imdecode(opaque->pngData(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(decoded.channels(), 3);

    // One transparent pixel in a hundred is enough for the alpha channel to be kept.
    rgba.at<cv::Vec4b>(0, 0)[3] = 0;
    auto clear = Image::fromMat(rgba);
    auto back = Image::fromData(clear->pngData());
    ASSERT_TRUE(back && back->hasAlpha());
    EXPECT_EQ(back->mat().at<cv::Vec4b>(0, 0)[3], 0);
    EXPECT_EQ(back->mat().at<cv::Vec4b>(1, 1), cv::Vec4b(10, 20, 30, 255));
}

TEST(Image, GreyImageIsRgbInsideAndOneChannelInPng) {
    cv::Mat grey(8, 8, CV_8UC1, cv::Scalar(77));
    auto img = Image::fromMat(grey);
    ASSERT_TRUE(img);
    // The picture is held as three channels but stays known as grey, and its PNG goes back to one.
    EXPECT_TRUE(img->isGrey());
    EXPECT_EQ(img->mat().type(), CV_8UC3);
    cv::Mat decoded = cv::imdecode(img->pngData(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(decoded.channels(), 1);
    EXPECT_EQ(decoded.at<uint8_t>(3, 3), 77);
}

TEST(Image, JpegQualityIsRoundedPercent) {
    cv::Mat noise(64, 64, CV_8UC3);
    cv::randu(noise, 0, 255);
    auto img = Image::fromMat(noise);
    cv::Mat bgr;
    cv::cvtColor(noise, bgr, cv::COLOR_RGB2BGR);
    std::vector<uint8_t> ref;
    // Equal bytes ask for more than equal quality: the other encoder settings have to match
    // OpenCV's defaults too.
    cv::imencode(".jpg", bgr, ref, {cv::IMWRITE_JPEG_QUALITY, 70});
    EXPECT_EQ(img->jpegData(0.7), ref);  // 0.7 x 100 is 69.999..., rounded to 70
}

TEST(Image, BadInputGivesNoImage) {
    EXPECT_EQ(Image::fromData({}), nullptr);
    std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
    EXPECT_EQ(Image::fromData(junk), nullptr);
    EXPECT_EQ(Image::fromFile("/nonexistent/photo.jpg"), nullptr);
    // Refused for its type: the matrix has pixels, but as floats instead of bytes.
    EXPECT_EQ(Image::fromMat(cv::Mat(4, 4, CV_32FC3)), nullptr);
    EXPECT_EQ(Image::fromMat(cv::Mat()), nullptr);
}

TEST(Image, JpegWithinALimitIsTheWholeJpegOrTellsItPassesTheLimit) {
    // Colour, grey and alpha pictures at a few qualities: at the exact size
    // the bytes come back, one byte less (or a limit inside the first
    // buffer) tells "over".
    cv::RNG rng(4);
    cv::Mat colour(700, 500, CV_8UC3), grey(300, 400, CV_8UC1), alpha(200, 260, CV_8UC4);
    for (cv::Mat* m : {&colour, &grey, &alpha}) {
        rng.fill(*m, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(*m, *m, cv::Size(5, 5), 1.0);
    }
    for (const cv::Mat& m : {colour, grey, alpha}) {
        auto image = Image::fromMat(m);
        for (double q : {1.0, 0.8, 0.1}) {
            SCOPED_TRACE(std::to_string(m.channels()) + " channels, quality " + std::to_string(q));
            const auto whole = image->jpegData(q);
            // An empty result would also make whole.size() - 1 below wrap round to the largest
            // size_t.
            ASSERT_FALSE(whole.empty());
            for (std::size_t limit : {whole.size(), whole.size() + 100, whole.size() - 1, std::size_t(1000)}) {
                auto within = image->jpegDataWithin(q, limit);
                // The expected answer comes from the whole size, so the limit of 1000 assumes
                // nothing about the picture: a JPEG that fits in it has to come back.
                ASSERT_EQ(within.has_value(), whole.size() <= limit) << limit;
                if (within) {
                    EXPECT_TRUE(*within == whole);
                }
            }
        }
    }
}
