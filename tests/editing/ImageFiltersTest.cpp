#include "editing/ImageFilters.h"

#include "platform/foundation/Bundle.h"
#include "store/VQUserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/vision/SyntheticPhoto.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>

using coreimage::Image;
using coreimage::ImagePtr;

namespace {

struct Result {
    int calls = 0;
    std::vector<uint8_t> data;
    ImagePtr image;
};

FilterBlock recorder(Result& r) {
    return [&r](std::vector<uint8_t> d, ImagePtr i) {
        ++r.calls;
        r.data = std::move(d);
        r.image = std::move(i);
    };
}

bool isPng(const std::vector<uint8_t>& d) { return d.size() > 4 && d[0] == 0x89 && d[1] == 'P'; }
bool isJpeg(const std::vector<uint8_t>& d) { return d.size() > 2 && d[0] == 0xFF && d[1] == 0xD8; }

ImagePtr smallPage() {
    static ImagePtr page = Image::fromMat(synthetic::textPage({170, 220}, 4).rgb);
    return page;
}

// Uniform noise: its PNG is far above 1,000,000 bytes.
ImagePtr noisyImage(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG(3).fill(m, cv::RNG::UNIFORM, 0, 256);
    return Image::fromMat(m);
}

// Restores the bundle after a test points it elsewhere.
struct BundleGuard {
    ~BundleGuard() {
        const char* env = std::getenv("LUMADOC_BUNDLE");
        if (env) foundation::Bundle::setMainPath(env);
    }
};

}  // namespace

TEST(ImageFilters, DispatcherCallsBackExactlyOnceForEveryNumber) {
    auto page = smallPage();
    Result three;
    imageFilterWithfilter(page, 3, recorder(three), std::nullopt);
    Result original;
    imageFilterWithfilter(page, 0, recorder(original), std::nullopt);
    ASSERT_EQ(three.calls, 1);
    ASSERT_EQ(original.calls, 1);
    EXPECT_TRUE(isPng(original.data));
    EXPECT_EQ(original.image, page);

    struct Case {
        int filter;
        std::optional<long long> last;
        const Result* sameAs;
    };
    const Case cases[] = {
        {6, 3, &three},          {6, std::nullopt, &original}, {6, 6, &original}, {6, 99, &original},
        {6, -1, &original},      {7, 3, &original},             {-1, std::nullopt, &original},
        {1000, std::nullopt, &original},
    };
    for (const auto& c : cases) {
        Result r;
        imageFilterWithfilter(page, c.filter, recorder(r), c.last);
        EXPECT_EQ(r.calls, 1) << c.filter;
        EXPECT_EQ(r.data, c.sameAs->data) << c.filter << " last " << c.last.value_or(-99);
    }
    // No block: nothing to tell, nothing happens.
    imageFilterWithfilter(page, 1, FilterBlock(), std::nullopt);
}

TEST(ImageFilters, FilterLastIsReadFromTheSettingsFile) {
    testsupport::TempHome home;
    auto page = smallPage();
    Result gray, viaLast;
    imageFilterWithfilter(page, 5, recorder(gray));
    VQUserDefaults::SaveData(foundation::Value(int64_t(5)), "FilterLast");
    imageFilterWithfilter(page, 6, recorder(viaLast));
    EXPECT_EQ(viaLast.calls, 1);
    EXPECT_EQ(viaLast.data, gray.data);
    EXPECT_TRUE(viaLast.image->isGrey());
}

TEST(ImageFilters, LargeResultsGoThroughJpegCompression) {
    auto noisy = noisyImage(700, 700);
    ASSERT_GT(noisy->pngData().size(), 1000000u);
    Result r;
    imageFilterWithfilter(noisy, 0, recorder(r), std::nullopt);
    EXPECT_TRUE(isJpeg(r.data));
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.image->size(), noisy->size());
}

TEST(ImageFilters, LookUpTableShapeRules) {
    auto solid = [](int w, int h) { return Image::fromMat(cv::Mat(h, w, CV_8UC3, cv::Scalar(1, 2, 3))); };
    EXPECT_TRUE(filterWithLUTImage(solid(512, 512), 64));
    EXPECT_TRUE(filterWithLUTImage(solid(4096, 64), 64));  // 64 tiles in one row
    EXPECT_FALSE(filterWithLUTImage(solid(512, 256), 64));
    EXPECT_FALSE(filterWithLUTImage(solid(500, 512), 64));
    EXPECT_FALSE(filterWithLUTImage(nullptr, 64));

    // Cell (r, g, b) is the pixel at ((b % 8) * 64 + r, (b / 8) * 64 + g).
    cv::Mat lut(512, 512, CV_8UC3, cv::Scalar(0, 0, 0));
    lut.at<cv::Vec3b>((19 / 8) * 64 + 7, (19 % 8) * 64 + 5) = cv::Vec3b(255, 51, 102);
    auto cube = filterWithLUTImage(Image::fromMat(lut), 64);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->data.size(), 4u * 64 * 64 * 64);
    const float* cell = cube->data.data() + 4 * ((19 * 64 + 7) * 64 + 5);
    EXPECT_FLOAT_EQ(cell[0], 1.0f);
    EXPECT_FLOAT_EQ(cell[1], 0.2f);
    EXPECT_FLOAT_EQ(cell[2], 0.4f);
    EXPECT_FLOAT_EQ(cell[3], 1.0f);
}

TEST(ImageFilters, ColourSelectorTwoIsQianEverythingElseShen) {
    auto page = smallPage();
    Result qian, shen4, shen7;
    imageToColor(page, 2, recorder(qian));
    imageToColor(page, 4, recorder(shen4));
    imageToColor(page, 7, recorder(shen7));
    ASSERT_TRUE(qian.image && shen4.image);
    EXPECT_EQ(shen4.data, shen7.data);
    EXPECT_NE(qian.data, shen4.data);
    EXPECT_EQ(qian.image->size(), page->size());
}

TEST(ImageFilters, MissingTablesGiveNoDataAndNoImage) {
    BundleGuard restore;
    testsupport::TempDir empty;
    foundation::Bundle::setMainPath(empty.path());
    for (int filter : {1, 2, 3, 4}) {
        Result r;
        imageFilterWithfilter(smallPage(), filter, recorder(r), std::nullopt);
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.data.empty());
        EXPECT_EQ(r.image, nullptr);
    }
}

TEST(ImageFilters, BlackAndWhiteCutsFivePixelsEachSide) {
    auto page = smallPage();
    for (int row = 0; row < 5; ++row) {
        Result r;
        imageToBW(page, row, recorder(r));
        ASSERT_TRUE(r.image) << row;
        EXPECT_EQ(r.image->size(), cv::Size(page->width() - 10, page->height() - 10));
        EXPECT_TRUE(isPng(r.data));
    }
    Result bad;
    imageToBW(page, 5, recorder(bad));
    EXPECT_EQ(bad.calls, 1);
    EXPECT_EQ(bad.image, nullptr);
    EXPECT_EQ(CutImageBorder(page, 0.2)->size(), cv::Size(160, 210));
    EXPECT_EQ(CutImageBorder(Image::fromMat(cv::Mat(8, 8, CV_8UC3)), 0.2), nullptr);
}

// The B&W filters on a photographed text page: text stays black, paper white.
TEST(ImageFilters, BlackAndWhiteKeepsTextBlackAndPaperWhite) {
    auto page = synthetic::textPage({1275, 1650});
    // Lit unevenly, as a photo would be.
    cv::Mat lit;
    page.rgb.convertTo(lit, CV_32FC3);
    for (int y = 0; y < lit.rows; ++y) lit.row(y) *= 0.72 + 0.2 * y / lit.rows;
    lit.convertTo(lit, CV_8UC3);
    cv::GaussianBlur(lit, lit, cv::Size(3, 3), 0.8);
    auto img = Image::fromMat(lit);

    cv::Mat ink, paper;
    cv::erode(page.textMask, ink, cv::Mat());
    cv::dilate(page.textMask, paper, cv::Mat(), {-1, -1}, 8);
    cv::bitwise_not(paper, paper);
    const cv::Rect inner(5, 5, page.rgb.cols - 10, page.rgb.rows - 10);
    for (int filter : {1, 2}) {
        Result r;
        imageFilterWithfilter(img, filter, recorder(r), std::nullopt);
        ASSERT_TRUE(r.image);
        cv::Mat grey;
        cv::cvtColor(r.image->mat(), grey, cv::COLOR_RGB2GRAY);
        double inkMean = cv::mean(grey, ink(inner))[0];
        double paperMean = cv::mean(grey, paper(inner))[0];
        EXPECT_LT(inkMean, 70) << "filter " << filter;
        EXPECT_GT(paperMean, 225) << "filter " << filter;
    }
}

TEST(ImageFilters, GreyAndBlackAndWhiteAreOneChannelPng) {
    for (int filter : {5, 1, 2}) {
        Result r;
        imageFilterWithfilter(smallPage(), filter, recorder(r), std::nullopt);
        ASSERT_TRUE(isPng(r.data)) << filter;
        ASSERT_TRUE(r.image) << filter;
        EXPECT_TRUE(r.image->isGrey()) << filter;
        cv::Mat decoded = cv::imdecode(r.data, cv::IMREAD_UNCHANGED);
        EXPECT_EQ(decoded.channels(), 1) << filter;
    }
    EXPECT_EQ(grayImage(nullptr), nullptr);
}

TEST(ImageFilters, TuneSliderValues) {
    cv::Mat m(60, 80, CV_8UC3, cv::Scalar(180, 120, 60));
    m(cv::Rect(0, 0, 40, 60)).setTo(cv::Scalar(30, 60, 90));
    auto img = Image::fromMat(m);

    // Contrast slider -5 gives contrast 1, sharpness -5 intensity 0: nothing changes.
    Result same;
    ImageTunesChange(img, {0, -5, 0, -5}, recorder(same));
    ASSERT_TRUE(same.image);
    EXPECT_TRUE(same.data.empty());  // small result: no data
    EXPECT_LE(cv::norm(same.image->mat(), m, cv::NORM_INF), 1.0);

    // All zero: contrast 2 about 0.5 in linear light. Grey 188 is linear 0.5
    // and stays; 230 (linear 0.79) goes to 1.08, white.
    cv::Mat grey(20, 20, CV_8UC3, cv::Scalar(188, 188, 188));
    grey(cv::Rect(0, 0, 10, 20)).setTo(cv::Scalar(230, 230, 230));
    Result zero;
    ImageTunesChange(Image::fromMat(grey), {0, 0, 0, 0}, recorder(zero));
    ASSERT_TRUE(zero.image);
    EXPECT_NEAR(zero.image->mat().at<cv::Vec3b>(10, 19)[0], 188, 2);
    EXPECT_EQ(zero.image->mat().at<cv::Vec3b>(10, 2)[0], 255);

    // A large result is compressed and handed with data.
    Result big;
    ImageTunesChange(noisyImage(700, 700), {0, -5, 0, -5}, recorder(big));
    EXPECT_TRUE(isJpeg(big.data));
    EXPECT_TRUE(big.image);
}

// The chains run band by band; on a tall page (several bands, and large
// enough for the B&W chain to run at its own size) they give what the steps
// give one after the other on the whole page, up to float rounding.
TEST(ImageFilters, BandedChainsEqualTheStepsOnTheWholePage) {
    using namespace coreimage;
    auto photo = synthetic::standardPhoto({120, kBWChainSide});
    auto page = Image::fromMat(photo.rgb);
    auto fadePath = foundation::Bundle::main().pathForResource("colorLUT_fade", "png");
    ASSERT_TRUE(fadePath);
    auto fade = filterWithLUTImage(Image::fromFile(*fadePath), 64);
    ASSERT_TRUE(fade);
    // Share of channel values that differ, and the largest difference.
    auto compare = [](const ImagePtr& a, const ImagePtr& b, const std::string& what) {
        ASSERT_TRUE(a && b) << what;
        ASSERT_EQ(a->size(), b->size()) << what;
        cv::Mat diff;
        cv::absdiff(a->mat(), b->mat(), diff);
        EXPECT_LE(cv::norm(diff, cv::NORM_INF), 1) << what;
        EXPECT_LT(cv::countNonZero(diff.reshape(1)), int(diff.total()) / 200) << what;
    };
    for (int row : {2, 4}) {
        const float* p = kBWParameters[row];
        cv::Mat x = toWorking(*page, false);
        x = colorMonochrome(x, cv::Vec3f(0.7f, 0.7f, 0.7f), 1.0f);
        x = colorControls(x, p[0], p[1], p[2]);
        x = exposureAdjust(x, p[3]);
        x = unsharpMask(x, p[4], p[5]);
        x = gaussianBlur(x, p[6]);
        x = colorControls(x, p[8], p[9], p[7]);
        x = exposureAdjust(x, p[10]);
        x = noiseReduction(x, p[11]);
        x = boxBlur(x, p[13]);
        x = sharpenLuminance(x, p[14]);
        x = photoEffectFade(x, *fade);
        Result r;
        imageToBW(page, row, recorder(r));
        compare(r.image, CutImageBorder(render(x, false), 0.2), "row " + std::to_string(row));
    }
    const std::array<double, 4> tune{1, 2, 3, 4};
    cv::Mat x = toWorking(*page, true);
    x = colorControls(x, 1 / 5.0f, 2 / 5.0f + 2.0f, 3 / 5.0f + 1.0f);
    x = unsharpMask(x, 2.5f, (4 / 5.0f + 1.0f) * 0.5f);
    Result tuned;
    ImageTunesChange(page, tune, recorder(tuned));
    compare(tuned.image, render(x, true), "tune");
}

namespace {

// A page lit unevenly (paper from 215 at the top to 150 at the bottom) with
// lines of capitals `capHeight` pixels high, dashed separators between them
// and a ruled frame; no letters at all when capHeight is 0.
cv::Mat printedPage(int capHeight) {
    cv::Mat page(1300, 900, CV_8UC1);
    for (int y = 0; y < page.rows; ++y) page.row(y).setTo(215 - 65 * y / page.rows);
    cv::rectangle(page, {20, 20, 860, 1260}, cv::Scalar(60), 2);
    const int face = cv::FONT_HERSHEY_SIMPLEX;
    const double fontScale = cv::getFontScaleFromHeight(face, std::max(capHeight, 1));
    const int thickness = std::max(1, capHeight / 8);
    for (int y = 60, line = 0; y < 1240; ++line) {
        if (line % 3 == 0) {
            for (int x = 40; x + 12 < 860; x += 20) cv::rectangle(page, {x, y, 12, 7}, cv::Scalar(70), cv::FILLED);
            y += 30;
            continue;
        }
        if (capHeight > 0) cv::putText(page, "TRANS 7319 SUBTOTAL HANDS", {40, y + capHeight}, face, fontScale, 60, thickness);
        y += std::max(capHeight, 10) * 2;
    }
    return page;
}

}  // namespace

// The chain is sized for letters about kBWChainTextHeight high: the height
// of a page's letters is told from its print, not from its rules, separators
// or shading.
TEST(ImageFilters, TextHeightIsTheHeightOfThePagesLetters) {
    for (int capHeight : {8, 12, 20, 36}) {
        const double measured = bwTextHeight(printedPage(capHeight));
        EXPECT_GE(measured, 0.85 * capHeight) << capHeight;
        EXPECT_LE(measured, 1.3 * capHeight) << capHeight;
    }
    EXPECT_EQ(bwTextHeight(printedPage(0)), 0) << "separators and rules are not letters";
    EXPECT_EQ(bwTextHeight(cv::Mat(600, 400, CV_8UC1, cv::Scalar(230))), 0);
    EXPECT_EQ(bwTextHeight(cv::Mat(600, 400, CV_8UC3, cv::Scalar::all(230))), 0);
}

TEST(ImageFilters, ChainScaleBringsSmallLettersToTheChainsSize) {
    struct Case {
        cv::Size page;
        double textHeight, scale;
    };
    const Case cases[] = {
        {{3024, 4032}, 10, 1.0},                         // a camera page runs as it is
        {{950, 1350}, 12, kBWChainTextHeight / 12},      // small print is enlarged
        {{750, 1000}, 60, double(kBWChainSide) / 1000},  // large print: by the page's side
        {{600, 800}, 0, double(kBWChainSide) / 800},     // no letters: likewise
        {{100, 120}, 0, 4.0},                            // at most 4 times
        {{2000, 2600}, 6, std::sqrt(kBWChainMaxPixels / (2000.0 * 2600))},  // within the pixel bound
    };
    for (const auto& c : cases)
        EXPECT_NEAR(bwChainScale(c.page, c.textHeight), c.scale, 1e-9) << c.page << " " << c.textHeight;
}

// A receipt's dot matrix print, photographed: letters about 40 pixels high whose
// strokes are rows of dots one pixel apart, the gaps left as faint dips by
// the camera's blur. The page is small enough to be enlarged for the chain;
// each letter must come out whole, not as a row of specks the recogniser
// drops as noise.
TEST(ImageFilters, BlackAndWhiteKeepsDotMatrixLettersWhole) {
    cv::Mat page(1000, 750, CV_8UC1, cv::Scalar(205));
    int letters = 0;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 12; ++col, ++letters) {
            // An "H" of dots 3 pixels across on a 4 pixel pitch.
            const cv::Point at(60 + col * 52, 120 + row * 160);
            for (int k = 0; k <= 10; ++k) {
                cv::circle(page, at + cv::Point(0, 4 * k), 1, cv::Scalar(90), cv::FILLED);
                cv::circle(page, at + cv::Point(25, 4 * k), 1, cv::Scalar(90), cv::FILLED);
            }
            for (int k = 1; k <= 6; ++k) cv::circle(page, at + cv::Point(4 * k, 20), 1, cv::Scalar(90), cv::FILLED);
        }
    }
    cv::GaussianBlur(page, page, cv::Size(), 0.8);
    cv::Mat rgb;
    cv::cvtColor(page, rgb, cv::COLOR_GRAY2RGB);
    const auto img = Image::fromMat(rgb);
    ASSERT_GE(bwTextHeight(page), kBWChainTextHeight);
    for (int filter : {1, 2}) {
        Result r;
        imageFilterWithfilter(img, filter, recorder(r), std::nullopt);
        ASSERT_TRUE(r.image);
        cv::Mat grey = r.image->mat(), ink, labels;
        if (grey.channels() != 1) cv::cvtColor(grey, grey, cv::COLOR_RGB2GRAY);
        cv::threshold(grey, ink, 128, 255, cv::THRESH_BINARY_INV);
        EXPECT_EQ(cv::connectedComponents(ink, labels, 8) - 1, letters) << "filter " << filter;
    }
}
