#include "Tools/Image/ImageCompression.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using coreimage::Image;
using coreimage::ImagePtr;

namespace {

// A scripted JPEG codec: the byte count is a function of the image and the
// quality; every call is recorded.
struct Script {
    explicit Script(std::function<size_t(const Image&, double)> b) : bytes(std::move(b)) {}
    std::function<size_t(const Image&, double)> bytes;
    std::vector<double> qualities;
    std::vector<cv::Size> sizes;
    // The lambdas hold this, so the Script must outlive the codec and stay where it is. A byte
    // count of 0 yields an empty vector, which stands for a failed encode. Decoding ignores its
    // input and returns a picture of the last encoded size with unset pixels, so tests on a Script
    // may check sizes but not colours, and decoding before any encode would read an empty list.
    JpegCodec codec() {
        return {[this](const Image& img, double q) {
                    qualities.push_back(q);
                    sizes.push_back(img.size());
                    return std::vector<uint8_t>(bytes(img, q), 0xAB);
                },
                [this](const std::vector<uint8_t>&) { return Image::fromMat(cv::Mat(sizes.back(), CV_8UC3)); },
                nullptr};
    }
};

// Takes the width first, while cv::Mat takes rows first, hence the swap.
ImagePtr blank(int w, int h) { return Image::fromMat(cv::Mat(h, w, CV_8UC3, cv::Scalar(9, 9, 9))); }

// The call count adds up over the calls sharing one Delivered, while bytes and image hold only the
// last delivery.
struct Delivered {
    int calls = 0;
    size_t bytes = 0;
    ImagePtr image;
};

// Keeps a reference to d, which must outlive the callback. Only the length of the data is kept.
ImageBlock into(Delivered& d) {
    return [&d](std::vector<uint8_t> data, ImagePtr img) {
        ++d.calls;
        d.bytes = data.size();
        d.image = img;
    };
}

// Computed qualities need not equal literals such as 0.7 to the last bit, so they are rounded to
// one decimal before an exact comparison.
std::vector<double> rounded(const std::vector<double>& q) {
    std::vector<double> out;
    for (double v : q) out.push_back(std::round(v * 10) / 10);
    return out;
}

}  // namespace

TEST(ImageCompression, UnderOneAndAHalfMillionBytesIsHandedBackAsIs) {
    for (size_t first : {size_t(1499999), size_t(1500000)}) {
        Script s{[&](const Image&, double) { return first; }};
        Delivered d;
        compressImage(blank(100, 100), 2.0, into(d), s.codec());
        EXPECT_EQ(d.calls, 1);
        EXPECT_EQ(d.bytes, first);
        // 1,500,000 misses the shortcut but is under the 2,097,152 target.
        EXPECT_EQ(s.qualities, std::vector<double>{1.0});
    }
}

// The first step down is 0.2 and the later ones 0.1. The script switches at 0.55 rather than 0.5,
// so a rounding error in the computed quality cannot move the result. The bytes then equal the
// target exactly, which shows that the limit is inclusive.
TEST(ImageCompression, QualityStepsDownUntilTheTargetFits) {
    // Target 1.5 MiB = 1,572,864 bytes; 0.5 is the first quality that fits.
    Script s{[](const Image&, double q) { return q > 0.55 ? size_t(3000000) : size_t(1572864); }};
    Delivered d;
    compressImage(blank(100, 100), 1.5, into(d), s.codec());
    EXPECT_EQ(rounded(s.qualities), (std::vector<double>{1.0, 0.8, 0.7, 0.6, 0.5}));
    EXPECT_EQ(d.bytes, 1572864u);
    EXPECT_TRUE(d.image);
}

TEST(ImageCompression, ShrinksAfterTheLowestQualityAndStopsWhenBytesStall) {
    // Has to exist before the compression runs, to catch the lines it logs.
    foundation::LogCapture log;
    // Bytes follow the pixel count: 4,000,000 at full size.
    Script s{[](const Image& img, double) { return size_t(4000000.0 * img.width() * img.height() / (1000.0 * 800)); }};
    Delivered d;
    compressImage(blank(1000, 800), 1.0, into(d), s.codec());
    ASSERT_EQ(s.qualities.size(), 10u);  // 1.0, eight qualities, one shrinking pass
    EXPECT_NEAR(s.qualities.back(), 0.1, 1e-9);
    EXPECT_LE(d.bytes, size_t(1048576));
    // The target over the bytes at full size: 1,048,576 / 4,000,000 = 0.262.
    EXPECT_TRUE(log.contains("ratio -- 0.26"));
    EXPECT_TRUE(log.contains("imageData.length - "));

    // Bytes that never change end the shrinking after one pass.
    Script stuck{[](const Image&, double) { return size_t(5000000); }};
    compressImage(blank(1000, 800), 1.0, into(d), stuck.codec());
    EXPECT_EQ(stuck.qualities.size(), 10u);
}

// Adding the width to the count makes each narrower picture differ by a few bytes, so the stop on
// unchanged bytes does not end the shrinking early. With a ratio of about 1,048,576 / 50,000,040 =
// 0.02, a 40 x 3 picture would soon round down to nothing; each side has to stop at 1.
TEST(ImageCompression, ShrinkingNeverReachesZeroPixels) {
    // Bytes do not depend on the size: the ratio stays tiny pass after pass.
    Script s{[](const Image& img, double) { return size_t(50000000 + img.width()); }};
    Delivered d;
    compressImage(blank(40, 3), 1.0, into(d), s.codec());
    ASSERT_EQ(d.calls, 1);
    for (const auto& size : s.sizes) {
        EXPECT_GE(size.width, 1);
        EXPECT_GE(size.height, 1);
    }
    EXPECT_EQ(s.sizes.back(), cv::Size(1, 1));
}

// Ten bytes fit at once, so each call encodes a single time and the last recorded size is the one
// that call chose. Two thirds of 3000 x 1000 is 2000 x 666, the fraction dropped. For 1200 x 2400
// two thirds would leave 1600 on the longer side, so the scale is 2000 / 2400 instead, giving 1000
// x 2000.
TEST(ImageCompression, LargeImagesAreFirstReducedToTwoThirdsButNotBelow2000) {
    Script s{[](const Image&, double) { return size_t(10); }};
    Delivered d;
    compressImage(blank(3000, 1000), 1.5, into(d), s.codec());
    EXPECT_EQ(s.sizes.front(), cv::Size(2000, 666));
    compressImage(blank(2000, 2000), 1.5, into(d), s.codec());
    EXPECT_EQ(s.sizes.back(), cv::Size(2000, 2000));
    compressImage(blank(4500, 900), 1.5, into(d), s.codec());
    EXPECT_EQ(s.sizes.back(), cv::Size(3000, 600));
    // Just over 2000: down to 2000, not to 2/3 (a page of 2400 would end
    // smaller than one of 2000).
    compressImage(blank(1200, 2400), 1.5, into(d), s.codec());
    EXPECT_EQ(s.sizes.back(), cv::Size(1000, 2000));
    // A camera's photo keeps its resolution.
    compressPhoto(blank(3000, 1000), 1.5, into(d), s.codec());
    EXPECT_EQ(s.sizes.back(), cv::Size(3000, 1000));
}

TEST(ImageCompression, VariantsWithoutBlockUseMillionsAndNoShortcut) {
    // The script gives 1,200,000 bytes at 1.0 and 0.8, and 900,000 from 0.7 on. The variant with a
    // block would return the first encode, being under 1,500,000.
    Script s{[](const Image&, double q) { return q > 0.75 ? size_t(1200000) : size_t(900000); }};
    // maxSize 1.0 is 1,000,000 bytes here; 1,200,000 is not handed back.
    auto bytes = compressDataImage(blank(100, 100), 1.0, s.codec());
    EXPECT_EQ(bytes.size(), 900000u);
    EXPECT_EQ(rounded(s.qualities), (std::vector<double>{1.0, 0.8, 0.7}));
    EXPECT_TRUE(compressImage(blank(100, 100), 1.0, s.codec()));
}

// The callback must come even without a result, or a caller waiting for it would hang. This holds
// for an encoder that returns no bytes and for a null image.
TEST(ImageCompression, EncodingFailureGivesNothingButStillCallsBack) {
    Script s{[](const Image&, double) { return size_t(0); }};
    Delivered d;
    compressImage(blank(10, 10), 1.5, into(d), s.codec());
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.bytes, 0u);
    EXPECT_EQ(d.image, nullptr);
    compressImage(nullptr, 1.5, into(d));
    EXPECT_EQ(d.calls, 2);
}

TEST(ImageCompression, RealCodecReachesTheTarget) {
    // Noise compresses badly, so the target is not met for free. The longer side goes from 2400 to
    // 2000, as two thirds of it would be 1600.
    cv::Mat m(1800, 2400, CV_8UC3);
    cv::RNG(5).fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(3, 3), 0.6);
    Delivered d;
    compressImage(Image::fromMat(m), 1.5, into(d));
    ASSERT_TRUE(d.image);
    EXPECT_LE(d.bytes, size_t(1.5 * 1024 * 1024 / 0.9));  // the last pass may stop within a ninth
    EXPECT_LE(d.image->width(), 2000);                    // reduced to 2000 on its longer side first
    Delivered thumb;
    compressImageSize(Image::fromMat(m), cv::Size2d(100, 75.5), into(thumb));
    ASSERT_TRUE(thumb.image);
    // The fractional height of 75.5 is cut to 75, not rounded up.
    EXPECT_EQ(thumb.image->size(), cv::Size(100, 75));
}

// Each orientation is applied twice to the same JPEG, once by the decoder reading an EXIF tag and
// once by fixOrientation. Four different quadrants make every turn and mirroring distinguishable,
// and since both sides decode the same bytes, JPEG loss cancels out and the difference must be
// exactly 0.
TEST(ImageOrientation, EveryCodeMatchesTheCodecsExifHandling) {
    // A stored picture with a distinct colour in each quadrant.
    cv::Mat stored(60, 90, CV_8UC3, cv::Scalar(255, 255, 255));
    stored(cv::Rect(0, 0, 45, 30)).setTo(cv::Scalar(255, 0, 0));
    stored(cv::Rect(45, 0, 45, 30)).setTo(cv::Scalar(0, 255, 0));
    stored(cv::Rect(0, 30, 45, 30)).setTo(cv::Scalar(0, 0, 255));
    cv::Mat bgr;
    cv::cvtColor(stored, bgr, cv::COLOR_RGB2BGR);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 100}));
    for (int code = 0; code < 8; ++code) {
        auto o = static_cast<ImageOrientation>(code);
        const uint8_t tag = uint8_t(exifOrientation(o));
        EXPECT_EQ(orientationFromExif(tag), o);
        // A minimal little-endian EXIF block: one directory entry, tag 0x0112 (orientation), a
        // single 16-bit value.
        std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0,
                                        0x12, 0x01, 3, 0, 1, 0, 0, 0, tag, 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> tagged = jpeg;
        // The segment length counts its own two bytes but not the marker: 32 + 2 = 34.
        std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, uint8_t(payload.size() + 2)};
        app1.insert(app1.end(), payload.begin(), payload.end());
        // Right after the two-byte start-of-image marker, where the EXIF segment belongs.
        tagged.insert(tagged.begin() + 2, app1.begin(), app1.end());
        auto byCodec = Image::fromData(tagged);
        auto byTable = fixOrientation(Image::fromData(jpeg)->mat(), o);
        ASSERT_TRUE(byCodec && byTable);
        ASSERT_EQ(byCodec->size(), byTable->size()) << code;
        EXPECT_EQ(cv::norm(byCodec->mat(), byTable->mat(), cv::NORM_INF), 0) << code;
    }
    auto up = Image::fromMat(stored);
    auto redrawn = fixOrientation(up);
    // Even an upright picture comes back as a new object, not the one passed in.
    EXPECT_NE(redrawn, up);
    EXPECT_EQ(redrawn->scale(), 1.0);
}

// Code 1 is a half turn, 2 a quarter turn counter-clockwise, 3 clockwise; other codes leave the
// pixels as they are. Positions are given as row, column, so the clockwise turn takes the top left
// pixel to (0, 49) in a picture 50 wide.
TEST(ImageOrientation, RotationCodes) {
    cv::Mat m(50, 100, CV_8UC3);
    cv::RNG(1).fill(m, cv::RNG::UNIFORM, 0, 256);
    auto img = Image::fromMat(m);
    auto ccw = imageRotation(img, 2);
    ASSERT_EQ(ccw->size(), cv::Size(50, 100));
    for (int i = 0; i < 100; ++i) {  // the left column is the old top row, read upwards
        ASSERT_EQ(ccw->mat().at<cv::Vec3b>(99 - i, 0), m.at<cv::Vec3b>(0, i));
    }
    auto cw = imageRotation(img, 3);
    EXPECT_EQ(cw->mat().at<cv::Vec3b>(0, 49), m.at<cv::Vec3b>(0, 0));  // top edge ends on the right
    auto half = imageRotation(img, 1);
    EXPECT_EQ(half->mat().at<cv::Vec3b>(49, 99), m.at<cv::Vec3b>(0, 0));
    for (int code : {0, 4, -1}) EXPECT_EQ(cv::norm(imageRotation(img, code)->mat(), m, cv::NORM_INF), 0);
}

TEST(ImageMakers, ColoursTintsAndFittedFrames) {
    auto dot = imageWithColor(cv::Scalar(1, 2, 3, 255));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->size(), cv::Size(1, 1));
    EXPECT_EQ(imageWithColor(cv::Scalar(0, 0, 0, 255), cv::Size(4, 3))->size(), cv::Size(4, 3));

    // Transparent around an opaque square: tinting must replace the colour and keep the alpha.
    cv::Mat icon(8, 8, CV_8UC4, cv::Scalar(120, 30, 200, 0));
    icon(cv::Rect(2, 2, 4, 4)).setTo(cv::Scalar(120, 30, 200, 255));
    auto dark = CoverImage(Image::fromMat(icon), Appearance::Dark);
    auto light = CoverImage(Image::fromMat(icon), Appearance::Light);
    EXPECT_EQ(dark->mat().at<cv::Vec4b>(3, 3), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(light->mat().at<cv::Vec4b>(3, 3), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(dark->mat().at<cv::Vec4b>(0, 0)[3], 0);
    auto tinted = imageWithNewColor(Image::fromMat(icon), cv::Scalar(0, 128, 0, 255));
    EXPECT_EQ(tinted->mat().at<cv::Vec4b>(3, 3), cv::Vec4b(0, 128, 0, 255));

    // 200 x 100 is scaled by 0.5 to 100 x 50 and centred, (100 - 50) / 2 = 25. The origin of the
    // bounds, 10 and 20, is not added.
    cv::Rect2d fitted = contentSizeWithBounds({200, 100}, {10, 20, 100, 100});
    EXPECT_EQ(fitted, cv::Rect2d(0, 25, 100, 50));
}

TEST(ImageCompression, StoppingEncodesAtTheTargetChangesNoResult) {
    // The standard codec stops an encode once it passes the target; the same
    // codec without that must give the same bytes for every path: handed
    // back at 1.0, a quality step, and shrinking.
    JpegCodec whole = JpegCodec::standard();
    whole.encodeWithin = nullptr;
    cv::Mat noisy(1500, 1100, CV_8UC3);
    cv::RNG(8).fill(noisy, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noisy, noisy, cv::Size(3, 3), 0.8);
    cv::Mat soft;
    cv::GaussianBlur(noisy, soft, cv::Size(0, 0), 6);
    for (const cv::Mat& m : {noisy, soft}) {
        auto image = Image::fromMat(m);
        for (double maxSize : {2.0, 0.9, 0.3, 0.05}) {
            SCOPED_TRACE(maxSize);
            EXPECT_TRUE(compressDataImage(image, maxSize) == compressDataImage(image, maxSize, whole));
            std::vector<uint8_t> a, b;
            compressImage(image, maxSize, [&](std::vector<uint8_t> d, ImagePtr) { a = std::move(d); });
            compressImage(image, maxSize, [&](std::vector<uint8_t> d, ImagePtr) { b = std::move(d); }, whole);
            // Two empty results would also compare equal, so emptiness is ruled out first.
            EXPECT_FALSE(a.empty());
            EXPECT_TRUE(a == b);
        }
    }
}

TEST(ImageCompression, FileBytesGiveTheBytesOfTheirDecodedPicture) {
    // A JPEG is decoded straight to its reduced size; anything else whole.
    // Either way the result is that of the picture decoded first.
    cv::Mat page(2700, 2100, CV_8UC3);
    cv::RNG(11).fill(page, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 2);
    cv::Mat small, grey;
    cv::resize(page, small, cv::Size(700, 900), 0, 0, cv::INTER_AREA);
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    auto encoded = [](const std::string& ext, const cv::Mat& m) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(cv::imencode(ext, m, bytes, {cv::IMWRITE_JPEG_QUALITY, 92}));
        return bytes;
    };
    // The EXIF orientation 6 (a quarter turn) after the SOI: decoded whole and turned.
    std::vector<uint8_t> turned = encoded(".jpg", small);
    // The length byte 34 covers itself and the 32 bytes of EXIF data after it.
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
                                       1,    0,    0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    turned.insert(turned.begin() + 2, app1.begin(), app1.end());
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } files[] = {{"large JPEG", encoded(".jpg", page)},
                 {"small JPEG", encoded(".jpg", small)},
                 {"grey JPEG", encoded(".jpg", grey)},
                 {"turned JPEG", turned},
                 {"PNG", encoded(".png", small)}};
    for (const auto& f : files)
        for (double maxSize : {4.0, 0.3}) {
            SCOPED_TRACE(testing::Message() << f.what << " at " << maxSize);
            const auto picture = Image::fromData(f.bytes);
            ASSERT_TRUE(picture);
            const auto fromBytes = compressDataImage(std::span<const uint8_t>(f.bytes), maxSize);
            EXPECT_FALSE(fromBytes.empty());
            EXPECT_TRUE(fromBytes == compressDataImage(picture, maxSize));
        }
    // Only the opening markers of a JPEG: undecodable bytes must give an empty result.
    EXPECT_TRUE(compressDataImage(std::span<const uint8_t>(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}), 1.0).empty());
}
