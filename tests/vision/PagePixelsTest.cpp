#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>

#include "TextRendering.h"
#include "platform/coreimage/Codecs.h"
#include "platform/vision/module/PagePixels.h"

using namespace vision;

namespace {

std::string fixtures() {
    const char* f = std::getenv("LUMADOC_FIXTURES");
    return f ? f : "tests/fixtures";
}

// A real phone photo (RGB), reduced to keep the test quick.
cv::Mat photo(const std::string& name, double scale) {
    cv::Mat bgr = coreimage::codecs::read(fixtures() + "/photos/" + name), rgb;
    if (bgr.empty()) return {};
    cv::resize(bgr, bgr, {}, scale, scale, cv::INTER_AREA);
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

cv::Mat filled(int w, int h, cv::Scalar colour, int type = CV_8UC3) { return cv::Mat(h, w, type, colour); }

// Text drawn in `ink` on `paper`.
cv::Mat inked(cv::Scalar paper, cv::Scalar ink, int type = CV_8UC3) {
    cv::Mat m = filled(900, 400, paper, type);
    cv::putText(m, "Invoice 2024-0471 Total due 131.76", {20, 120}, cv::FONT_HERSHEY_SIMPLEX, 1.2, ink, 3);
    cv::putText(m, "Paper A4 500 sheets", {20, 260}, cv::FONT_HERSHEY_SIMPLEX, 1.6, ink, 4);
    return m;
}

// Pixels spread evenly over a band of values in every channel: no channel
// splits the page clearly, so the least unclear one decides.
cv::Mat noise(int lo, int hi, int type) {
    cv::Mat m(300, 400, type);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

}  // namespace

// The page's black-and-white form is the engine's own, bit for bit, on every
// kind of page: colour and grey, dark ink and light ink, coloured ink on
// tinted paper, one-value channels, pages where no channel splits clearly,
// and real photos; the engine is given the pictures as the app gives them.
TEST(PagePixels, BlackAndWhiteIsTheEnginesOwnThresholding) {
    tesseract::TessBaseAPI api;
    ASSERT_EQ(api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY), 0) << "tesseract models missing";
    struct Case {
        const char* name;
        cv::Mat pixels;
    };
    std::vector<Case> cases = {
        {"rendered page", renderTextPage("ACME Supplies Ltd.\nInvoice number 2024-0471\nTotal due 131.76", 700, 300,
                                         "DejaVu Sans 16")},
        {"photographed page",
         photographLike(renderTextPage("中文 text and English\n第二行 second line", 800, 260, "Noto Sans CJK SC 30"))},
        {"dark ink on white", inked({255, 255, 255}, {20, 20, 20})},
        {"light ink on dark", inked({30, 30, 40}, {230, 230, 220})},
        {"red ink on yellow", inked({250, 230, 120}, {200, 30, 30})},
        {"blue ink on grey", inked({128, 128, 128}, {40, 60, 200})},
        {"grey page", inked({235}, {40}, CV_8UC1)},
        {"one colour", filled(300, 200, {90, 160, 210})},
        {"one grey", filled(300, 200, {77}, CV_8UC1)},
        {"even colour noise", noise(60, 200, CV_8UC3)},
        {"even grey noise", noise(0, 256, CV_8UC1)},
        {"one pixel", filled(1, 1, {10, 20, 30})},
        {"odd width grey", inked({250}, {5}, CV_8UC1)(cv::Rect(0, 0, 899, 301)).clone()},
    };
    for (const char* name : {"inner-table.jpg", "low-contrast.jpg", "with-graphics.jpg", "a4-on-dark-background.jpg"})
        if (cv::Mat p = photo(name, 0.5); !p.empty()) cases.push_back({name, p});

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat mine = c.pixels.clone(), theirs = c.pixels.clone();
        Pix* page = pagepixels::pictureOf(mine);
        ASSERT_NE(page, nullptr);
        Pix* binary = pagepixels::blackAndWhite(page);
        ASSERT_NE(binary, nullptr);

        Pix* given = pagepixels::pictureOf(theirs);
        api.SetImage(given);
        api.SetSourceResolution(300);
        Pix* engines = api.GetThresholdedImage();
        ASSERT_NE(engines, nullptr);
        l_int32 same = 0;
        pixEqual(binary, engines, &same);
        EXPECT_TRUE(same);
        EXPECT_EQ(pixGetDepth(binary), 1);
        api.Clear();
        for (Pix* p : {page, binary, given, engines}) pixDestroy(&p);
    }
    api.End();
}

// The picture holds the page's pixels as the engine lays out raw RGB or grey
// pixels it is given. A matrix that is the only owner of its buffer gives
// its rows back as the picture grows (a mistake there would blank rows not
// yet converted); one shared with someone else is left as it was; anything
// but 8-bit RGB or grey is refused.
TEST(PagePixels, PictureHoldsThePixelsAndLeavesSharedBuffersAlone) {
    cv::Mat page(1500, 2000, CV_8UC3);  // 9 MB: several steps of rows given back
    cv::RNG(3).fill(page, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat kept = page.clone();
    cv::Mat grey;
    cv::cvtColor(kept, grey, cv::COLOR_RGB2GRAY);
    const cv::Mat keptGrey = grey.clone();

    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "sole owner");
        cv::Mat colour = kept.clone(), mono = keptGrey.clone();
        const cv::Mat otherColour = shared ? colour : cv::Mat(), otherMono = shared ? mono : cv::Mat();
        Pix* pc = pagepixels::pictureOf(colour);
        Pix* pg = pagepixels::pictureOf(mono);
        ASSERT_NE(pc, nullptr);
        ASSERT_NE(pg, nullptr);
        EXPECT_TRUE(colour.empty());
        ASSERT_EQ(pixGetDepth(pc), 32);
        ASSERT_EQ(pixGetDepth(pg), 8);
        ASSERT_EQ(pixGetWidth(pc), 2000);
        ASSERT_EQ(pixGetHeight(pc), 1500);
        int wrong = 0;
        for (int y = 0; y < kept.rows; ++y)
            for (int x = 0; x < kept.cols; ++x) {
                l_int32 r, g, b;
                pixGetRGBPixel(pc, x, y, &r, &g, &b);
                l_uint32 v = 0;
                pixGetPixel(pg, x, y, &v);
                const auto& want = kept.at<cv::Vec3b>(y, x);
                wrong += r != want[0] || g != want[1] || b != want[2] || v != keptGrey.at<std::uint8_t>(y, x);
            }
        EXPECT_EQ(wrong, 0);
        if (shared) {
            EXPECT_EQ(cv::norm(otherColour, kept, cv::NORM_INF), 0);
            EXPECT_EQ(cv::norm(otherMono, keptGrey, cv::NORM_INF), 0);
        }
        pixDestroy(&pc);
        pixDestroy(&pg);
    }

    for (cv::Mat refused : {cv::Mat(), cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(1)), cv::Mat(4, 4, CV_16UC3),
                            cv::Mat(4, 4, CV_8UC2)}) {
        EXPECT_EQ(pagepixels::pictureOf(refused), nullptr);
    }
    EXPECT_EQ(pagepixels::blackAndWhite(nullptr), nullptr);
    Pix* binary = pixCreate(4, 4, 1);
    EXPECT_EQ(pagepixels::blackAndWhite(binary), nullptr);
    pixDestroy(&binary);
}
