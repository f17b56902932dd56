// The black-and-white filters keep what a scan is read for: the text reads
// as well as on the unfiltered page, and the rules of a table stay whole.
// Measured with the app's own recognition on pages cut out of the labelled
// phone photos, on the sample scene's page and on a page of the test
// libraries, each against a transcription of what it shows.
#include "editing/ImageFilters.h"
#include "editing/PageEdges.h"
#include "platform/camera/Camera.h"
#include "platform/vision/TextRecognizer.h"
#include "scripts/tools/SeedLibrary.h"
#include "tests/editing/LabelledPhotos.h"
#include "tests/vision/TextRendering.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

using coreimage::Image;
using coreimage::ImagePtr;

namespace {

struct Page {
    std::string name;
    ImagePtr image;
    std::string known;  // what the page says, line by line (empty: not read)
    bool rules = false;  // its rules must be kept whole
};

ImagePtr filtered(const ImagePtr& page, int filter) {
    ImagePtr out;
    imageFilterWithfilter(page, filter, [&](std::vector<uint8_t>, ImagePtr image) { out = std::move(image); },
                          std::nullopt);
    return out;
}

// The unfiltered page cut by the same 5 pixels a side as the B&W pages, so
// that both show the same text.
ImagePtr sameCut(const ImagePtr& page) { return CutImageBorder(page, 0.2); }

std::string recognise(vision::TesseractEngine& engine, const ImagePtr& image) {
    std::string text;
    for (const auto& line : engine.recognize(image->mat())) text += line.text + "\n";
    return text;
}

// Pictures for a reviewer, when LUMADOC_SHOTS names a folder.
// With the text read off it.
void keepShot(const std::string& name, const ImagePtr& image, const std::string& read = {}) {
    const char* dir = std::getenv("LUMADOC_SHOTS");
    if (!dir || !image) return;
    std::ofstream(std::string(dir) + "/" + name + ".txt") << read;
    // Into a picture of its own: the page's pixels are measured after this.
    cv::Mat bgr = image->mat();
    if (bgr.channels() == 3) {
        bgr = cv::Mat();
        cv::cvtColor(image->mat(), bgr, cv::COLOR_RGB2BGR);
    }
    cv::imwrite(std::string(dir) + "/" + name + ".png", bgr);
}

// The pages of the labelled photos at full size, cut by their labels as the
// crop screen cuts them, with their transcriptions.
std::vector<Page> photoPages() {
    std::vector<Page> out;
    const auto dir = labelled::fullSizeDir();
    if (dir.empty()) return out;
    for (const auto& p : labelled::photos()) {
        const std::string stem = p.file.substr(0, p.file.rfind('.'));
        // A transcription for the pages with text to read; the others
        // (cards, a book's page cut by its label) are measured for their
        // rules only.
        std::string known = readTextFile((labelled::fixtureDir() / "text" / (stem + ".txt")).string());
        cv::Mat photo = cv::imread((dir / p.file).string());
        if (photo.empty()) continue;
        cv::cvtColor(photo, photo, cv::COLOR_BGR2RGB);
        const auto c = p.cornersAt(photo.cols);
        QuadCorners q{c[0], c[1], c[2], c[3]};
        auto cut = warpTightPage(Image::fromMat(photo), q);
        const bool rules = stem.rfind("inner-table", 0) == 0 || stem.rfind("inner-lines", 0) == 0;
        if (cut.image) out.push_back({stem, cut.image, known, rules});
    }
    return out;
}

// Share of the length of the page's rules (and of its other long, thin dark
// runs: lines of grey "text" drawn as bars) that `filtered` (the page's B&W
// result) still shows dark. The rules are found on the unfiltered page:
// lines at least 24 levels darker than the paper on both sides of them (a
// black-hat across them), no thicker than a fortieth of the page's width,
// and unbroken along a fifteenth of it. A rule is kept at a point of its
// length when the filtered page is dark anywhere across it there (2 pixels
// beside it included).
double ruleLengthKept(const ImagePtr& page, const ImagePtr& filtered, double* length = nullptr) {
    cv::Mat grey, out = filtered->mat();
    if (page->isGrey()) grey = page->mat();
    else cv::cvtColor(page->mat(), grey, cv::COLOR_RGB2GRAY);
    if (out.channels() == 3) cv::cvtColor(out, out, cv::COLOR_RGB2GRAY);
    const int stretch = std::max(15, grey.cols / 15), thickest = std::max(4, grey.cols / 40);
    long total = 0, kept = 0;
    for (bool rows : {true, false}) {
        // Filled only across lines thinner than `thickest`: shaded cells are
        // not lines.
        const cv::Size across = rows ? cv::Size(1, thickest | 1) : cv::Size(thickest | 1, 1);
        cv::Mat hat, runs, labels, stats, centroids;
        cv::morphologyEx(grey, hat, cv::MORPH_BLACKHAT, cv::getStructuringElement(cv::MORPH_RECT, across));
        cv::threshold(hat, runs, 24, 255, cv::THRESH_BINARY);
        cv::morphologyEx(runs, runs, cv::MORPH_OPEN,
                         cv::getStructuringElement(cv::MORPH_RECT, rows ? cv::Size(stretch, 1) : cv::Size(1, stretch)));
        const int n = cv::connectedComponentsWithStats(runs, labels, stats, centroids, 8, CV_32S);
        for (int c = 1; c < n; ++c) {
            const cv::Rect box(stats.at<int>(c, 0), stats.at<int>(c, 1), stats.at<int>(c, 2), stats.at<int>(c, 3));
            const int along = rows ? box.width : box.height;
            for (int i = 0; i < along; ++i) {
                // The run's extent across it at this point, widened by 2.
                int from = INT_MAX, to = -1;
                for (int k = 0; k < (rows ? box.height : box.width); ++k) {
                    const cv::Point at = rows ? cv::Point(box.x + i, box.y + k) : cv::Point(box.x + k, box.y + i);
                    if (labels.at<int>(at) == c) from = std::min(from, k), to = std::max(to, k);
                }
                if (to < 0 || to - from >= thickest) continue;  // shading, not a line
                ++total;
                bool dark = false;
                for (int k = from - 2; k <= to + 2 && !dark; ++k) {
                    const cv::Point at = rows ? cv::Point(box.x + i, box.y + k) : cv::Point(box.x + k, box.y + i);
                    if (at.x >= 0 && at.y >= 0 && at.x < out.cols && at.y < out.rows) dark = out.at<uchar>(at) < 128;
                }
                kept += dark;
            }
        }
    }
    if (length) *length = double(total);
    return total ? double(kept) / double(total) : 1.0;
}

// The sample scene's photo at the camera's preset size, cut along the page's
// true corners.
Page samplePage() {
    camera::SampleScene scene(false, 390.0 / 844.0);
    std::string error;
    cv::Mat photo;
    if (!scene.open(error) || !scene.photoAt(1.0, {3840, 2160}, photo)) return {};
    const float scale = float(photo.cols) / float(scene.size().width);
    const auto c = scene.pageCorners(1.0);
    auto cut = warpTightPage(Image::fromMat(photo), {c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale});
    return {"sample", cut.image, "Lumadoc\nSample page for the camera\n", true};
}

// A page of the test libraries: a title, lines of grey bars, a page number.
Page seededPage() {
    cv::Mat bgr = cv::imdecode(seedtool::drawnPage("Invoice March", 1, 3), cv::IMREAD_COLOR);
    cv::cvtColor(bgr, bgr, cv::COLOR_BGR2RGB);
    return {"seeded", Image::fromMat(bgr), "Invoice March\n1 / 3\n", true};
}

}  // namespace

// Each page is read unfiltered (cut as the B&W pages are) and through B&W 1
// and B&W 2; a filtered page may read at most one point of character error
// rate worse than the unfiltered one, and must keep 95% of the length of its
// rules. The pages are read in three parts (every third page), each a test
// of its own, so that the suite runs them side by side.
constexpr int kParts = 3;

class BlackAndWhiteText : public ::testing::TestWithParam<int> {};

TEST_P(BlackAndWhiteText, PagesReadAsWellAsUnfilteredAndKeepTheirRules) {
    vision::TesseractEngine engine;
    ASSERT_TRUE(engine.start("eng"));
    std::vector<Page> pages = photoPages();
    if (pages.empty()) std::cout << "full-size photos or their transcriptions missing: sample pages only\n";
    pages.push_back(samplePage());
    pages.push_back(seededPage());
    std::ostringstream report;
    report << std::fixed << std::setprecision(3);
    for (size_t i = GetParam(); i < pages.size(); i += kParts) {
        const Page& page = pages[i];
        ASSERT_TRUE(page.image) << page.name;
        const ImagePtr original = sameCut(page.image);
        const std::string unfiltered = recognise(engine, original);
        keepShot(page.name + "-original", original, unfiltered);
        const bool reads = !page.known.empty();
        const double before = reads ? characterErrorRate(page.known, unfiltered, false) : 0;
        report << page.name << " " << page.image->width() << "x" << page.image->height() << ": CER original ";
        if (reads) report << before;
        else report << "(not read)";
        for (int filter : {1, 2}) {
            const ImagePtr bw = filtered(page.image, filter);
            ASSERT_TRUE(bw) << page.name;
            const std::string read = recognise(engine, bw);
            keepShot(page.name + "-bw" + std::to_string(filter), bw, read);
            const double cer = reads ? characterErrorRate(page.known, read, false) : 0;
            double length = 0;
            const double kept = ruleLengthKept(original, bw, &length);
            report << ", B&W " << filter;
            if (reads) report << " " << cer;
            report << " rules " << kept << " of " << length << " px";
            if (reads) {
                EXPECT_LE(cer, before + 0.01)
                    << page.name << " B&W " << filter << " read as:\n" << read;
            }
            if (page.rules) {
                EXPECT_GE(kept, 0.95) << page.name << " B&W " << filter;
            }
        }
        report << "\n";
    }
    std::cout << report.str();
}

INSTANTIATE_TEST_SUITE_P(EveryThirdPage, BlackAndWhiteText, ::testing::Range(0, kParts));
