#include "platform/vision/OpenOutlines.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <string>
#include <vector>

namespace {

struct Segment {
    cv::Point a, b;
};

// The contours of an edge map of 360 x 640 with the segments drawn three
// pixels wide, as a dilated Canny map draws its edges.
std::vector<std::vector<cv::Point>> edgeContours(const std::vector<Segment>& segments) {
    cv::Mat edges(640, 360, CV_8UC1, cv::Scalar(0));
    for (const auto& s : segments) cv::line(edges, s.a, s.b, cv::Scalar(255), 3);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    return contours;
}

// True when one of the outlines has a corner within `tolerance` pixels of
// each of the four corners.
bool hasOutline(const std::vector<vision::QuadCandidate>& found, const std::array<cv::Point, 4>& corners,
                double tolerance) {
    for (const auto& q : found) {
        bool all = true;
        for (const auto& c : corners) {
            bool near = false;
            for (const auto& p : q) near = near || cv::norm(p - c) <= tolerance;
            all = all && near;
        }
        if (all) return true;
    }
    return false;
}

}  // namespace

// A card 240 x 150 at (60, 150): its edges, broken or missing as a thumb
// or a light background breaks them, and the outline expected from them
// (none when the edges cannot make one).
TEST(OpenOutlines, PutsThePageTogetherFromTheEdgesThatShow) {
    const cv::Point tl(60, 150), tr(300, 150), br(300, 300), bl(60, 300);
    const std::array<cv::Point, 4> card{tl, tr, br, bl};
    struct Case {
        std::string name;
        std::vector<Segment> edges;
        bool found;
    };
    const std::vector<Case> cases{
        {"three sides, closed where they end", {{tl, tr}, {tr, br}, {br, bl}}, true},
        {"the bottom broken by a thumb over the corner, the left side missing",
         {{tl, tr}, {tr, br}, {br, {150, 300}}, {{100, 300}, bl}},
         true},
        {"the top fading before its right corner, the right side whole",
         {{tl, {200, 150}}, {{300, 170}, {300, 290}}, {br, bl}, {bl, tl}},
         true},
        {"two sides only", {{tl, tr}, {tr, br}}, false},
        {"three parallel stripes", {{tl, tr}, {{60, 220}, {300, 220}}, {bl, br}}, false},
    };
    for (const auto& c : cases) {
        std::vector<vision::QuadCandidate> found;
        vision::addOpenOutlines(edgeContours(c.edges), 72, found);
        EXPECT_EQ(hasOutline(found, card, 4), c.found) << c.name << ": " << found.size() << " outlines";
    }
}

TEST(OpenOutlines, KeepsToTheLimit) {
    std::vector<Segment> grid;
    for (int k = 0; k < 6; ++k) {
        grid.push_back({cv::Point(20, 40 + 100 * k), cv::Point(340, 40 + 100 * k)});
        grid.push_back({cv::Point(20 + 60 * k, 40), cv::Point(20 + 60 * k, 540)});
    }
    std::vector<vision::QuadCandidate> found;
    vision::addOpenOutlines(edgeContours(grid), 72, found, 3);
    EXPECT_EQ(found.size(), 3u);
    for (const auto& q : found) EXPECT_EQ(q.size(), 4u);

    found.clear();
    vision::addOpenOutlines({}, 72, found);
    vision::addOpenOutlines(edgeContours(grid), 72, found, 0);
    EXPECT_TRUE(found.empty());
}
