/*
 * Holds the native JPEG and PNG code to what OpenCV gives for the same input, with a tolerance
 * only where libjpeg's scaling is set against an area resize. A native function returns an empty
 * optional for input it does not take, and codecs must then still give OpenCV's answer. The tests
 * therefore check both the cases taken and the cases declined. Test files are written by OpenCV or
 * byte by byte, so the code under test never produces its own reference file.
 */
#include "platform/coreimage/AreaShrink.h"
#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/NativeCodecs.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace coreimage;

namespace {

// A picture with edges and gradients, so that the decoder's scaling and
// colour conversion show in every pixel; odd sizes so the reductions round.
cv::Mat scene(cv::Size size) {
    cv::Mat m(size, CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / m.cols), uchar(y * 255 / m.rows), uchar((x ^ y) & 0xFF));
    cv::circle(m, {m.cols / 2, m.rows / 2}, m.rows / 3, cv::Scalar(20, 200, 90), -1);
    cv::putText(m, "Lumadoc", {10, m.rows - 20}, cv::FONT_HERSHEY_SIMPLEX, 1.5, cv::Scalar(250, 250, 250), 3);
    return m;
}

// The process id in the directory name keeps test runs going on at the same time apart, and the
// directory is made and removed around each test.
struct Files : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("native-codecs-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const cv::Mat& image, const std::vector<int>& params = {}) {
        auto path = (dir / name).string();
        // EXPECT, because ASSERT returns without a value and can't be used in a function that
        // returns a string.
        EXPECT_TRUE(cv::imwrite(path, image, params));
        return path;
    }
};

// All of these ask for 8-bit colour or grey. The files read with them carry no orientation tag, so
// the last flag must be accepted and change nothing.
const int kFlags[] = {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE, cv::IMREAD_REDUCED_COLOR_2, cv::IMREAD_REDUCED_COLOR_4,
                      cv::IMREAD_REDUCED_COLOR_8, cv::IMREAD_REDUCED_GRAYSCALE_2, cv::IMREAD_REDUCED_GRAYSCALE_4,
                      cv::IMREAD_REDUCED_GRAYSCALE_8, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION};

// Size and type are asserted first because cv::norm throws when they differ. A failed assertion
// leaves only this function, so the caller's loop goes on with its next case.
void expectSame(const cv::Mat& a, const cv::Mat& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    ASSERT_EQ(a.type(), b.type()) << what;
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << what;
}

// A JPEG with an EXIF block giving the orientation (6: turned a quarter).
std::vector<std::uint8_t> withOrientation(const std::vector<std::uint8_t>& jpeg, std::uint16_t orientation) {
    // The offset 8 counts from the first "I" of this array, not from the "Exif" prefix put before
    // it.
    const std::uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0,                         // header, IFD at 8
                                 1, 0,                                                 // one entry
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation), 0, 0, 0,  // orientation
                                 0, 0, 0, 0};                                          // no next IFD
    std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
    // 6 bytes of prefix and 26 of TIFF data make 32, plus 2 for the length field itself: 34, high
    // byte first.
    const size_t length = app1.size() + 2;
    // The new block stands ahead of the JPEG's other segments, since the input is copied from
    // behind its own two SOI bytes. When applied twice, the block added last therefore comes
    // first.
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)};
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace

TEST_F(Files, JpegAndPlainPngReadAsOpenCVReadsThemForEveryFlag) {
    const cv::Mat colour = scene({203, 157});
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    const std::string paths[] = {write("colour.jpg", colour), write("grey.jpg", grey), write("colour.png", colour),
                                 write("grey.png", grey)};
    for (const auto& path : paths)
        for (int flags : kFlags) {
            const std::string what = fs::path(path).filename().string() + " flags " + std::to_string(flags);
            cv::Mat expected = cv::imread(path, flags);
            auto native = native::read(path, flags);
            // Colour PNG read as grey is the one plain case left to OpenCV.
            if (!native) {
                // IMREAD_COLOR is a single bit that the reduced colour flags also carry:
                // IMREAD_REDUCED_COLOR_2 is 17 and IMREAD_REDUCED_GRAYSCALE_2 is 16, so the mask
                // picks out the grey reads.
                EXPECT_TRUE(path.find("colour.png") != std::string::npos && (flags & cv::IMREAD_COLOR) == 0) << what;
                continue;
            }
            expectSame(*native, expected, what);
            expectSame(codecs::read(path, flags), expected, what + " through codecs");
        }
}

TEST_F(Files, WhatOnlyOpenCVReadsRightIsLeftToItAndStillReads) {
    const cv::Mat colour = scene({120, 90});
    cv::Mat rgba, deep;
    cv::cvtColor(colour, rgba, cv::COLOR_BGR2BGRA);
    // cvtColor fills alpha with 255; this column gives the file an alpha channel that is not
    // constant.
    rgba.col(3).setTo(cv::Scalar(10, 20, 30, 40));
    // 257 spreads 8 bits over the full 16: 255 * 257 = 65535.
    colour.convertTo(deep, CV_16UC3, 257.0);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", colour, jpeg);
    const auto turned = (dir / "turned.jpg").string();
    auto bytes = withOrientation(jpeg, 6);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before anything reads it.
    std::ofstream(turned, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string paths[] = {write("alpha.png", rgba), write("deep.png", deep), write("picture.bmp", colour), turned};
    for (const auto& path : paths) {
        // Declined here and matched through codecs just below: together the two checks show that
        // the fallback runs.
        EXPECT_FALSE(native::read(path, cv::IMREAD_COLOR)) << path;
        cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
        expectSame(codecs::read(path, cv::IMREAD_COLOR), expected, path);
    }
    EXPECT_EQ(codecs::read(turned, cv::IMREAD_COLOR).size(), cv::Size(90, 120));  // upright
    // The orientation does not matter when it is to be ignored; an upright
    // EXIF block reads here too.
    EXPECT_TRUE(native::read(turned, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION));
    // Orientation 1 means shown as stored, so there is nothing to turn and the native reader takes
    // the file.
    bytes = withOrientation(jpeg, 1);
    std::ofstream(turned, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_TRUE(native::read(turned, cv::IMREAD_COLOR));
    // Flags asking for more than 8-bit colour or grey are OpenCV's.
    EXPECT_FALSE(native::read(write("plain.jpg", colour), cv::IMREAD_UNCHANGED));
}

TEST_F(Files, BrokenFilesGiveNothing) {
    const auto garbage = (dir / "garbage.jpg").string();
    // The first bytes pass for a JPEG, but the text after the marker is then read as a segment
    // length: 0x20 0x74 is 8308, far more than the file holds.
    std::ofstream(garbage, std::ios::binary) << "\xFF\xD8\xFF\xE0 this is not a picture at all";
    const auto noPng = (dir / "broken.png").string();
    std::ofstream(noPng, std::ios::binary) << "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR";
    for (const auto& path : {garbage, noPng, (dir / "missing.jpg").string()}) {
        EXPECT_FALSE(native::read(path, cv::IMREAD_COLOR)) << path;
        EXPECT_TRUE(codecs::read(path, cv::IMREAD_COLOR).empty()) << path;
    }
}

TEST(NativeCodecs, JpegBytesAreOpenCVsForTheQualityParameter) {
    const cv::Mat colour = scene({241, 173});
    // view is a window into colour, so its rows are not adjacent in memory; an encoder that
    // ignored the row step would write the wrong pixels.
    cv::Mat grey, view = colour(cv::Rect(7, 5, 100, 80));
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    for (const cv::Mat& image : {colour, grey, view})
        for (const std::vector<int>& params : {std::vector<int>{}, {cv::IMWRITE_JPEG_QUALITY, 90}, {cv::IMWRITE_JPEG_QUALITY, 7}}) {
            std::vector<std::uint8_t> expected;
            ASSERT_TRUE(cv::imencode(".jpg", image, expected, params));
            auto ours = native::encodeJpeg(image, params);
            ASSERT_TRUE(ours);
            EXPECT_EQ(*ours, expected) << image.channels() << " channels, " << params.size() << " params";
            std::vector<std::uint8_t> through;
            ASSERT_TRUE(codecs::encode(".jpg", image, through, params));
            EXPECT_EQ(through, expected);
        }
    // Other parameters and images are OpenCV's.
    EXPECT_FALSE(native::encodeJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    cv::Mat rgba;
    cv::cvtColor(colour, rgba, cv::COLOR_BGR2BGRA);
    EXPECT_FALSE(native::encodeJpeg(rgba, {}));
    std::vector<std::uint8_t> progressive;
    EXPECT_TRUE(codecs::encode(".jpg", colour, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
}

// libjpeg's scaling at any eighths: each side rounded up, the picture the
// whole decode shrunk to that size would give (within a few levels), the
// eighth the same as the reduced read; an orientation tag or other bytes
// leave it to the other readers.
TEST(NativeCodecs, JpegDecodedAtEighthsIsTheWholePictureShrunk) {
    const cv::Mat colour = scene({401, 301});
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", colour, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}));
    const cv::Mat whole = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    // OpenCV has no reduced read for these eighths, so the reference is the whole decode shrunk by
    // area, which comes close but not equal. The 1 and 8 below have exact counterparts and are
    // compared without tolerance.
    for (int k : {3, 5, 7}) {
        auto scaled = native::decodeJpegScaled(jpeg, k);
        ASSERT_TRUE(scaled) << k;
        // Adding 7 before the division rounds up: for k = 3, 401 * 3 = 1203 gives 1210 / 8 = 151,
        // and 301 * 3 = 903 gives 910 / 8 = 113.
        ASSERT_EQ(scaled->size(), cv::Size((401 * k + 7) / 8, (301 * k + 7) / 8)) << k;
        cv::Mat shrunk;
        cv::resize(whole, shrunk, scaled->size(), 0, 0, cv::INTER_AREA);
        // This bounds an average over the first channel, so single pixels may differ by more.
        EXPECT_LT(cv::mean(cv::abs(shrunk - *scaled) + cv::abs(*scaled - shrunk))[0], 6.0) << k;
    }
    expectSame(*native::decodeJpegScaled(jpeg, 1), cv::imdecode(jpeg, cv::IMREAD_REDUCED_COLOR_8), "an eighth");
    expectSame(*native::decodeJpegScaled(jpeg, 8), whole, "whole");
    EXPECT_FALSE(native::decodeJpegScaled(jpeg, 0));
    EXPECT_FALSE(native::decodeJpegScaled(withOrientation(jpeg, 6), 4));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", colour, png));
    EXPECT_FALSE(native::decodeJpegScaled(png, 4));
}

// Scaled and shrunk in one pass: the scaled decode shrunk by area, in RGB
// order; a picture with an EXIF turn is decoded as stored, its orientation
// reported, only when the caller asks for it.
TEST(NativeCodecs, JpegScaledThenShrunkIsTheScaledPictureShrunk) {
    const cv::Mat colour = scene({401, 301});
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", colour, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}));
    // Two cases ask for exactly the scaled size, where nothing is left to shrink: 401 x 301 at 2/8
    // is 101 x 76, and at 1/8 it is 51 x 38, both rounded up.
    const struct {
        int eighths;
        cv::Size to;
    } cases[] = {{8, {250, 190}}, {4, {150, 120}}, {2, {101, 76}}, {1, {51, 38}}, {1, {20, 30}}, {3, {130, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eighths << "/8 to " << c.to);
        // 0 is not an EXIF orientation, so finding 1 afterwards proves that the function wrote it,
        // even for a JPEG without a tag.
        int orientation = 0;
        auto ours = native::decodeJpegScaledShrunk(jpeg, c.eighths, c.to, &orientation);
        ASSERT_TRUE(ours);
        EXPECT_EQ(orientation, 1);
        cv::Mat rgb;
        cv::cvtColor(*native::decodeJpegScaled(jpeg, c.eighths), rgb, cv::COLOR_BGR2RGB);
        expectSame(*ours, areaShrink(rgb, c.to), "scaled, then shrunk");
    }
    // Larger than the scaled picture, or no eighths: nothing.
    EXPECT_FALSE(native::decodeJpegScaledShrunk(jpeg, 2, {102, 76}, nullptr));
    EXPECT_FALSE(native::decodeJpegScaledShrunk(jpeg, 0, {10, 10}, nullptr));
    EXPECT_FALSE(native::decodeJpegScaledShrunk(jpeg, 9, {10, 10}, nullptr));

    for (std::uint16_t tag : {1, 3, 6, 8}) {
        SCOPED_TRACE(testing::Message() << "orientation " << tag);
        const auto turned = withOrientation(jpeg, tag);
        int orientation = 0;
        auto stored = native::decodeJpegScaledShrunk(turned, 4, {150, 120}, &orientation);
        ASSERT_TRUE(stored);
        EXPECT_EQ(orientation, tag);
        EXPECT_EQ(stored->size(), cv::Size(150, 120));  // as stored: the caller turns it
        // Without the pointer the caller could not learn that a turn is due, so a picture that
        // needs one is refused and only orientation 1 passes.
        EXPECT_EQ(native::decodeJpegScaledShrunk(turned, 4, {150, 120}, nullptr).has_value(), tag == 1);
    }
}

TEST(NativeCodecs, JpegOrientationIsTheFirstExifBlocksBeforeTheFrame) {
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", scene({40, 30}), jpeg));
    for (std::uint16_t tag = 1; tag <= 8; ++tag) EXPECT_EQ(native::jpegOrientation(withOrientation(jpeg, tag)), tag);
    // The second of two blocks is not read, nor a value outside 1-8.
    EXPECT_EQ(native::jpegOrientation(withOrientation(withOrientation(jpeg, 6), 3)), 3);
    // 9 fits the field but names no orientation, so the answer is the same as for an untagged
    // file.
    EXPECT_EQ(native::jpegOrientation(withOrientation(jpeg, 9)), 1);
    // 1 also stands for "no tag found", so a caller can't tell an untagged picture from one tagged
    // upright.
    EXPECT_EQ(native::jpegOrientation(jpeg), 1);
    // A block cut short, other bytes, nothing.
    auto cut = withOrientation(jpeg, 6);
    // 20 bytes end right behind the TIFF header: SOI 2, marker 2, length 2, prefix 6, header 8.
    // The length field still promises 34 bytes, so a parser that trusted it would read past the
    // end.
    cut.resize(20);
    EXPECT_EQ(native::jpegOrientation(cut), 1);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", scene({40, 30}), png));
    EXPECT_EQ(native::jpegOrientation(png), 1);
    EXPECT_EQ(native::jpegOrientation({}), 1);
}
