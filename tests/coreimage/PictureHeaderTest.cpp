#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/PictureHeader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace coreimage;
using Bytes = std::vector<std::uint8_t>;

namespace {

void putBE(Bytes& b, std::size_t at, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + std::size_t(i)] = std::uint8_t(v & 0xFF);
}

// A PNG of 74 bytes whose header claims width x height: signature, IHDR,
// an empty IDAT and IEND (checksums left as zero).
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    b.resize(b.size() + 13 + 4);
    putBE(b, 16, width, 4);
    putBE(b, 20, height, 4);
    b[24] = 8;  // depth
    b[25] = 2;  // RGB
    const std::uint8_t tail[] = {0, 0, 0, 13, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1,
                                 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    b.insert(b.end(), std::begin(tail), std::end(tail));
    b.resize(74, 0);
    return b;
}

// A real small JPEG (baseline, or progressive) whose frame header is
// rewritten to claim width x height.
Bytes jpegClaiming(std::uint16_t width, std::uint16_t height, bool progressive = false) {
    Bytes b;
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(40, 90, 200)), b,
                 {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0});
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            putBE(b, i + 5, height, 2);
            putBE(b, i + 7, width, 2);
            break;
        }
    return b;
}

struct Pictures : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("picture-header-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const Bytes& bytes) {
        auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

}  // namespace

TEST(PictureHeader, ReadsTheDeclaredSizeOfEveryKindDecoded) {
    const cv::Mat picture(23, 37, CV_8UC3, cv::Scalar(1, 2, 3));
    const std::pair<const char*, PictureKind> kinds[] = {{".jpg", PictureKind::Jpeg}, {".png", PictureKind::Png},
                                                         {".webp", PictureKind::WebP}, {".bmp", PictureKind::Bmp},
                                                         {".tiff", PictureKind::Tiff}};
    for (const auto& [ext, kind] : kinds) {
        Bytes b;
        ASSERT_TRUE(cv::imencode(ext, picture, b)) << ext;
        auto header = readPictureHeader(b);
        ASSERT_TRUE(header) << ext;
        EXPECT_EQ(header->kind, kind) << ext;
        EXPECT_EQ(header->width, 37) << ext;
        EXPECT_EQ(header->height, 23) << ext;
        // Cut short inside the header: nothing, never a read past the end.
        EXPECT_FALSE(readPictureHeader(std::span(b).first(std::min<std::size_t>(b.size(), 12)))) << ext;
    }
    for (const Bytes& other : {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, pngClaiming(0, 10)})
        EXPECT_FALSE(readPictureHeader(other));
}

// Small files claiming huge pictures never allocate the claim: a picture
// beyond the cap reads as nothing (the caller shows its placeholder), the
// same through every entry point.
TEST_F(Pictures, HugeClaimsAreRefusedBeforeAnyPixelIsAllocated) {
    const std::pair<const char*, Bytes> claims[] = {
        {"png 100000 x 100000", pngClaiming(100000, 100000)},
        {"png 9000 x 9000", pngClaiming(9000, 9000)},  // above the cap for a picture that cannot be reduced
        {"jpeg 65500 x 65500", jpegClaiming(65500, 65500)},
    };
    for (const auto& [what, bytes] : claims) {
        SCOPED_TRACE(what);
        const auto path = write("page.jpg", bytes);
        for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_UNCHANGED, cv::IMREAD_REDUCED_COLOR_8, cv::IMREAD_GRAYSCALE})
            EXPECT_TRUE(codecs::read(path, flags).empty()) << flags;
        EXPECT_TRUE(codecs::decode(cv::Mat(bytes, false), cv::IMREAD_COLOR).empty());
        EXPECT_FALSE(Image::fromFile(path));
        EXPECT_FALSE(Image::fromData(bytes));
    }
}

// A page file far larger than any picture (a sparse terabyte behind an
// honest JPEG's first bytes) is not read at all, rather than asked of the
// allocator whole.
TEST_F(Pictures, AFileLargerThanAnyPictureIsNotRead) {
    const auto path = write("page.jpg", jpegClaiming(400, 300));
    ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 40), 0);
    EXPECT_TRUE(codecs::read(path, cv::IMREAD_COLOR).empty());
    EXPECT_FALSE(codecs::isReadablePicture(path));
    EXPECT_FALSE(Image::fromFile(path));
}

// A few hundred bytes claiming a picture of hundreds of megapixels that
// libjpeg would decode reduced, but only after decoding (and, progressive,
// keeping the coefficients of) every block claimed: seconds and gigabytes.
// Refused from its headers, through every entry point; honest pictures of
// those sizes still load.
TEST_F(Pictures, AJpegWhoseDecodeCostsFarMoreThanItsDataIsRefused) {
    const std::pair<const char*, Bytes> claims[] = {
        {"progressive 17784 x 26982", jpegClaiming(17784, 26982, true)},
        {"baseline 17784 x 26982", jpegClaiming(17784, 26982)},
        {"baseline 9000 x 9000", jpegClaiming(9000, 9000)},
    };
    for (const auto& [what, bytes] : claims) {
        SCOPED_TRACE(what);
        ASSERT_LT(bytes.size(), 1000u);
        const auto header = readPictureHeader(bytes);
        ASSERT_TRUE(header);
        EXPECT_TRUE(jpegCostRefusal(*header));
        const auto path = write("page.jpg", bytes);
        EXPECT_FALSE(codecs::isReadablePicture(path));
        for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_REDUCED_COLOR_8, cv::IMREAD_REDUCED_GRAYSCALE_8})
            EXPECT_TRUE(codecs::read(path, flags).empty()) << flags;
        EXPECT_FALSE(Image::fromFile(path));
        EXPECT_FALSE(Image::fromData(bytes));
    }
    // The costs counted: blocks of each component (4:2:0 here), the scans'
    // visits, and whether the coefficients of the whole frame are kept.
    const auto progressive = readPictureHeader(jpegClaiming(1600, 1600, true));
    ASSERT_TRUE(progressive);
    EXPECT_EQ(progressive->jpeg.blocks, 200 * 200 + 2 * 100 * 100);
    EXPECT_TRUE(progressive->jpeg.buffered);
    EXPECT_GT(progressive->jpeg.scanBlocks, 2 * progressive->jpeg.blocks);  // libjpeg's script: about ten scans
    const auto baseline = readPictureHeader(jpegClaiming(1600, 1600));
    ASSERT_TRUE(baseline);
    EXPECT_FALSE(baseline->jpeg.buffered);
    EXPECT_EQ(baseline->jpeg.scanBlocks, baseline->jpeg.blocks);
    // More scans than any encoder writes, or coefficients beyond the memory cap.
    PictureHeader scans = *baseline;
    scans.jpeg.fileBytes = 1 << 20;
    scans.jpeg.scanBlocks = (kMaxJpegFrameScans + 1) * scans.jpeg.blocks;
    EXPECT_TRUE(jpegCostRefusal(scans));
    PictureHeader buffered{PictureKind::Jpeg, 20000, 20000, {.blocks = 9'375'000, .buffered = true, .fileBytes = 4 << 20}};
    EXPECT_TRUE(jpegCostRefusal(buffered));
    buffered.jpeg.buffered = false;
    EXPECT_FALSE(jpegCostRefusal(buffered));
}

TEST_F(Pictures, AJpegAboveTheCapIsDecodedReduced) {
    // An honest one: every block coded (grey, as small as such a picture gets).
    Bytes large;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(8200, 8200, CV_8UC1, cv::Scalar(128)), large));
    const auto path = write("large.jpg", large);  // just above the cap
    EXPECT_EQ(codecs::read(path, cv::IMREAD_COLOR).size(), cv::Size(4100, 4100));
    // A reduction asked for that is already small enough stays as asked.
    EXPECT_EQ(codecs::read(path, cv::IMREAD_REDUCED_COLOR_4).size(), cv::Size(2050, 2050));
    EXPECT_EQ(cappedReadFlags({PictureKind::Jpeg, 12000, 9000, {}}, cv::IMREAD_GRAYSCALE), cv::IMREAD_REDUCED_GRAYSCALE_2);
    EXPECT_EQ(cappedReadFlags({PictureKind::Jpeg, 30000, 30000, {}}, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION),
              cv::IMREAD_REDUCED_COLOR_4 | cv::IMREAD_IGNORE_ORIENTATION);
    EXPECT_EQ(cappedReadFlags({PictureKind::Jpeg, 4000, 3000, {}}, cv::IMREAD_COLOR), cv::IMREAD_COLOR);
}
