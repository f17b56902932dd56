// Tight cuts: an outline a few pixels off the page (scaled up from a small
// picture, or read off by eye) is moved onto the page's edges before the
// warp, so the cut page carries no strip of the desk along its sides.
#include "editing/PageEdges.h"

#include "platform/camera/Camera.h"
#include "platform/vision/RectangleDetector.h"
#include "tests/editing/LabelledPhotos.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <sstream>

namespace {

// The widest strip of background along a side of the page cut out of
// `photo` by `outline`, as a share of the page's side across it. The photo is
// warped with a margin around the page, so that the colour just outside each
// side (the background there) is known: lines of the cut (rows or columns),
// counted from its edge, are background while their median colour is nearer
// that than the paper's a little further in, and far from the paper.
double widestStrip(const cv::Mat& photo, const QuadCorners& q) {
    const double W = std::min(cv::norm(q.topLeft - q.topRight), cv::norm(q.bottomLeft - q.bottomRight));
    const double H = std::min(cv::norm(q.topLeft - q.bottomLeft), cv::norm(q.topRight - q.bottomRight));
    const int mx = int(W * 0.04) + 2, my = int(H * 0.04) + 2, cols = int(W), rows = int(H);
    const cv::Point2f src[4] = {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft};
    const cv::Point2f dst[4] = {{float(mx), float(my)}, {float(mx + W - 1), float(my)},
                                {float(mx + W - 1), float(my + H - 1)}, {float(mx), float(my + H - 1)}};
    cv::Mat canvas;
    cv::warpPerspective(photo, canvas, cv::getPerspectiveTransform(src, dst), cv::Size(cols + 2 * mx, rows + 2 * my),
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    double worst = 0;
    for (int side = 0; side < 4; ++side) {
        const bool across = side == 0 || side == 2;  // top, bottom: lines are rows
        const int extent = across ? rows : cols, span = across ? cols : rows, margin = across ? my : mx;
        const int spanStart = across ? mx : my;
        // Depth 0 is the cut's outermost line; negative depths lie outside it.
        auto lineMedian = [&](int depth) {
            const int at = side < 2 ? margin + depth : margin + extent - 1 - depth;
            cv::Mat line = across ? canvas.row(at) : canvas.col(at).t();
            line = line.colRange(spanStart + span / 10, spanStart + span - span / 10).clone();
            std::array<int, 3> m{};
            for (int c = 0; c < 3; ++c) {
                std::vector<uchar> v;
                for (int i = 0; i < line.cols; ++i) v.push_back(line.at<cv::Vec3b>(0, i)[c]);
                std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
                m[size_t(c)] = v[v.size() / 2];
            }
            return m;
        };
        auto medianOf = [&](int from, int to) {
            std::array<std::vector<int>, 3> all;
            for (int d = from; d < to; ++d) {
                auto m = lineMedian(d);
                for (int c = 0; c < 3; ++c) all[size_t(c)].push_back(m[size_t(c)]);
            }
            std::array<int, 3> out{};
            for (int c = 0; c < 3; ++c) {
                auto& v = all[size_t(c)];
                std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
                out[size_t(c)] = v[v.size() / 2];
            }
            return out;
        };
        auto distance = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[size_t(c)] - b[size_t(c)]));
            return d;
        };
        const auto paper = medianOf(extent * 5 / 100, extent * 10 / 100);
        const auto background = medianOf(-margin, -margin / 3);
        int strip = 0;
        for (; strip < extent / 20; ++strip) {
            auto m = lineMedian(strip);
            if (!(distance(m, paper) > 30 && distance(m, background) < distance(m, paper))) break;
        }
        // A strip ends at the page's edge: the strongest step near the cut's
        // border. Print of the page's own further in (a dark band along a
        // card's top) is not background even when it looks like it.
        int edge = 0, steepest = -1;
        for (int d = -margin / 2; d < std::max(3, extent * 25 / 1000); ++d) {
            const int step = distance(lineMedian(d + 1), lineMedian(d - 2));
            if (step > steepest) {
                steepest = step;
                edge = d;
            }
        }
        strip = std::min(strip, std::max(0, edge));
        worst = std::max(worst, double(strip) / extent);
    }
    return worst;
}

QuadCorners quad(const std::array<cv::Point2f, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

// Every labelled photo, at the tests' size and full size: the
// corners read off by eye are up to about 20 pixels off the page in a
// 1080 x 1920 photo, as a scaled-up live outline is.
TEST(PageEdges, CutsOfTheLabelledPhotosCarryNoStripOfBackground) {
    std::vector<std::filesystem::path> dirs{labelled::fixtureDir()};
    if (!labelled::fullSizeDir().empty()) dirs.push_back(labelled::fullSizeDir());
    int photos = 0, loose = 0;
    std::ostringstream report;
    for (const auto& dir : dirs) {
        for (const auto& p : labelled::photos()) {
            cv::Mat photo = cv::imread((dir / p.file).string());
            ASSERT_FALSE(photo.empty()) << dir / p.file;
            ++photos;
            const float s = float(photo.cols) / labelled::kLabelledSize.width;  // labelled to photo pixels
            const std::array<cv::Point2f, 4> rough = p.cornersAt(photo.cols);
            const double before = widestStrip(photo, quad(rough));
            if (before > 0.005) ++loose;
            const QuadCorners tight = refineOutline(photo, quad(rough), outlineSearchBand(photo.size()));
            const double after = widestStrip(photo, tight);
            report << photo.cols << " " << p.file << ": strip " << before << " -> " << after << "\n";
            EXPECT_LE(after, 0.005) << photo.cols << " " << p.file;
            // Tight, not cropped into the page: the outline stays near the label.
            EXPECT_GT(labelled::iou(p.corners, {tight.topLeft / s, tight.topRight / s, tight.bottomRight / s,
                                                tight.bottomLeft / s}),
                      0.93)
                << p.file;
        }
    }
    EXPECT_GE(photos, 11);
    // The labels themselves leave strips: the measure sees them.
    EXPECT_GT(loose, 0);
    std::cout << report.str();
}

// The camera's road: the live outline of a preview frame, scaled up to the
// photo taken a moment later (the hand trembles in between), cut tight.
TEST(PageEdges, TheSampleScenesPhotoIsCutTightFromTheLiveOutline) {
    camera::SampleScene scene(false, 390.0 / 844.0);
    std::string error;
    ASSERT_TRUE(scene.open(error));
    for (double t : {1.0, 2.6, 4.2, 7.5}) {
        cv::Mat frame, photo;
        ASSERT_TRUE(scene.frameAt(t, frame));
        ASSERT_TRUE(scene.photoAt(t + 0.4, {3840, 2160}, photo));
        EXPECT_EQ(photo.cols, 2160);
        auto found = vision::detectRectangles(frame, vision::DetectRectanglesRequest::pages());
        ASSERT_FALSE(found.empty()) << t;
        const auto& o = found.front();
        auto up = [&](cv::Point2f p) { return cv::Point2f(p.x * photo.cols, (1 - p.y) * photo.rows); };
        const QuadCorners rough{up(o.topLeft), up(o.topRight), up(o.bottomRight), up(o.bottomLeft)};
        const QuadCorners tight = refineOutline(photo, rough, outlineSearchBand(photo.size()));
        EXPECT_LE(widestStrip(photo, tight), 0.005) << "t " << t << " before " << widestStrip(photo, rough);
        auto page = warpTightPage(coreimage::Image::fromMat(photo), rough);
        ASSERT_TRUE(page.cut);
        EXPECT_GE(std::max(page.image->width(), page.image->height()), 2000);
        // Within a hair of the page's true corners, on its inside.
        const float scale = float(photo.cols) / float(scene.size().width);
        const auto truth = scene.pageCorners(t + 0.4);
        const cv::Point2f got[4] = {tight.topLeft, tight.topRight, tight.bottomRight, tight.bottomLeft};
        for (int i = 0; i < 4; ++i) EXPECT_LE(cv::norm(got[i] - truth[size_t(i)] * scale), 16.0) << "t " << t << " " << i;
    }
}

TEST(PageEdges, AnOutlineWithNoEdgeNearbyOrUnusableStaysAsItWas) {
    const cv::Mat blank(400, 300, CV_8UC3, cv::Scalar(200, 200, 200));
    const QuadCorners outline{{40, 40}, {260, 42}, {258, 360}, {42, 358}};
    EXPECT_EQ(refineOutline(blank, outline, 12), outline);
    const QuadCorners crossed{{40, 40}, {258, 360}, {260, 42}, {42, 358}};
    EXPECT_EQ(refineOutline(blank, crossed, 12), crossed);
    EXPECT_EQ(refineOutline(cv::Mat(), outline, 12), outline);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QuadCorners broken{{nan, 40}, {260, 42}, {258, 360}, {42, 358}};
    const QuadCorners same = refineOutline(blank, broken, 12);
    EXPECT_TRUE(std::isnan(same.topLeft.x));
}
