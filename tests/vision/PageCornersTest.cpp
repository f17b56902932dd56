// The live detector against pages whose corners are known: the eleven phone
// photos (corners read off by eye), the rendered hard photos, and synthetic
// composites where a larger outline competes with the page.
#include "platform/vision/RectangleDetector.h"

#include "tests/editing/LabelledPhotos.h"
#include "tests/vision/SyntheticPhoto.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

vision::DetectRectanglesRequest cameraRequest() { return vision::DetectRectanglesRequest::pages(); }

// The largest distance of a found corner from the true one, in pixels of a
// frame of `size`; infinite when nothing was found.
double worstCornerError(const std::vector<vision::RectangleObservation>& found, const std::array<cv::Point2f, 4>& truth,
                        cv::Size size) {
    if (found.empty()) return std::numeric_limits<double>::infinity();
    const auto& o = found.front();
    const cv::Point2f corners[4] = {o.topLeft, o.topRight, o.bottomRight, o.bottomLeft};
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f p(corners[i].x * size.width, (1 - corners[i].y) * size.height);
        worst = std::max(worst, double(cv::norm(p - truth[size_t(i)])));
    }
    return worst;
}

}  // namespace

TEST(PageCorners, TheDetectorFindsThePageOnThePhotos) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    const auto dir = std::filesystem::path(fixtures) / "photos";
    std::ifstream list(dir / "corners.txt");
    ASSERT_TRUE(list) << dir;
    std::set<std::string> found;
    int photos = 0;
    std::string line;
    std::ostringstream report;
    while (std::getline(list, line)) {
        std::istringstream in(line);
        std::string file;
        std::array<cv::Point2f, 4> truth;
        if (!(in >> file)) continue;
        for (auto& p : truth) in >> p.x >> p.y;
        ASSERT_TRUE(in) << line;
        cv::Mat bgr = cv::imread((dir / file).string());
        ASSERT_FALSE(bgr.empty()) << file;
        ++photos;
        // The corners are written for the full-size photos (1080 x 1920).
        const cv::Size full(1080, 1920);
        double error = worstCornerError(vision::detectRectangles(bgr, cameraRequest()), truth, full);
        report << file << ": worst corner " << error << " px\n";
        if (error <= 0.06 * 1920) found.insert(file);
    }
    EXPECT_EQ(photos, 11);
    for (const char* file :
         {"a4-on-dark-background.jpg", "a4-on-white-background.jpg", "book.jpg", "card-on-dark-background.jpg",
          "holding-with-a-hand.jpg", "inner-lines-dark-background.jpg", "inner-lines.jpg",
          "inner-table-on-dark-background.jpg", "inner-table.jpg", "low-contrast.jpg", "with-graphics.jpg"})
        EXPECT_TRUE(found.count(file)) << file << "\n" << report.str();
    std::cout << report.str();
}

// The first outline on every labelled photo, the phone photos and the
// rendered hard ones (a fold's shadow, a coloured folder, dark prints around
// the page on a board, curled corners), against the labelled page: the
// overlap of the two (intersection over union; 0 when nothing is found).
TEST(PageCorners, TheFirstOutlineIsTheLabelledPageAcrossTheSet) {
    double sum = 0;
    int count = 0;
    std::ostringstream report;
    for (const auto& dir : {labelled::fixtureDir(), labelled::hardPhotosDir()}) {
        const auto photos = labelled::photos(dir);
        ASSERT_FALSE(photos.empty()) << dir;
        for (const auto& p : photos) {
            cv::Mat bgr = cv::imread((dir / p.file).string());
            ASSERT_FALSE(bgr.empty()) << p.file;
            const auto found = vision::detectRectangles(bgr, cameraRequest());
            double score = 0;
            if (!found.empty()) {
                const auto& o = found.front();
                auto px = [](cv::Point2f q) {
                    return cv::Point2f(q.x * labelled::kLabelledSize.width, (1 - q.y) * labelled::kLabelledSize.height);
                };
                score = labelled::iou(p.corners, {px(o.topLeft), px(o.topRight), px(o.bottomRight), px(o.bottomLeft)});
            }
            report << p.file << ": IoU " << score << "\n";
            EXPECT_GE(score, labelled::iouFloor(p.file)) << p.file;
            sum += score;
            ++count;
        }
    }
    report << "mean IoU " << sum / count << " over " << count << " photos\n";
    EXPECT_GE(sum / count, 0.98) << report.str();
    std::cout << report.str();
}

// A page on slats lying on a lighter board whose other edges run out of the
// frame: the board's outline is larger, but the page is the page.
TEST(PageCorners, ThePageWinsOverALargerOutlineAlongTheBorder) {
    const cv::Size size(1920, 1080);
    const std::array<cv::Point2f, 4> page{{{800, 330}, {1260, 350}, {1240, 900}, {780, 880}}};
    for (unsigned seed : {1u, 2u, 3u}) {
        auto ph = synthetic::photo(size, page, seed);
        cv::Mat frame = ph.rgb.clone();
        // Slats: dark and light bands down the left part of the frame.
        for (int x = 0; x < 500; x += 40)
            cv::rectangle(frame, cv::Rect(x, 0, 20, size.height), cv::Scalar(40, 30, 20), cv::FILLED);
        // The board: a lighter area from (520, 120) to the right and bottom edges.
        cv::Mat board = frame(cv::Rect(520, 120, size.width - 520, size.height - 120));
        cv::Mat lighter;
        board.convertTo(lighter, -1, 1.0, 60);
        cv::Mat mask(size, CV_8U, cv::Scalar(0));
        std::vector<cv::Point> poly;
        for (auto& p : page) poly.emplace_back(int(p.x), int(p.y));
        cv::fillConvexPoly(mask, poly, cv::Scalar(255));
        lighter.copyTo(board, ~mask(cv::Rect(520, 120, size.width - 520, size.height - 120)));
        auto found = vision::detectRectangles(frame, cameraRequest());
        EXPECT_LE(worstCornerError(found, page, size), 20) << "seed " << seed;
    }
}

// The camera's live detector searches the colour channels one at a time,
// each over two frames (its edge maps, then the outlines on them, from the
// first frame on), and weighs the finds of the frames just
// before: on a still scene, once each channel has had its frames, it gives
// what the still-photo detector gives. On every labelled photo, the sixth
// frame's outlines are the same.
TEST(PageCorners, TheLiveDetectorSettlesOnTheStillDetectorsOutlines) {
    for (const auto& dir : {labelled::fixtureDir(), labelled::hardPhotosDir()}) {
        const auto photos = labelled::photos(dir);
        ASSERT_FALSE(photos.empty()) << dir;
        for (const auto& p : photos) {
            const cv::Mat bgr = cv::imread((dir / p.file).string());
            ASSERT_FALSE(bgr.empty()) << p.file;
            const auto still = vision::detectRectangles(bgr, cameraRequest());
            vision::LiveRectangleDetector live(cameraRequest());
            std::vector<vision::RectangleObservation> found;
            for (int frame = 0; frame < 6; ++frame) found = live.detect(bgr);
            ASSERT_EQ(found.size(), still.size()) << p.file;
            for (size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].topLeft, still[i].topLeft) << p.file << " " << i;
                EXPECT_EQ(found[i].topRight, still[i].topRight) << p.file << " " << i;
                EXPECT_EQ(found[i].bottomRight, still[i].bottomRight) << p.file << " " << i;
                EXPECT_EQ(found[i].bottomLeft, still[i].bottomLeft) << p.file << " " << i;
                EXPECT_EQ(found[i].confidence, still[i].confidence) << p.file << " " << i;
            }
        }
    }
}
