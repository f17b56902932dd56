/*
 * Finds four-cornered outlines by reducing each colour channel to two binary edge maps and fitting
 * polygons to the contours on them. A blurred matrix goes through channelEdgeMaps, then
 * searchChannelEdgeMaps, where a cheap bounding-box test precedes the polygon fit and
 * isQuadCandidate decides what is appended. detectQuadCandidates runs that path for up to three
 * channels in parallel. The searches expect a matrix that is already blurred, and they add to the
 * caller's list without clearing it.
 */
#include "platform/vision/QuadFinder.h"

#include "platform/vision/EdgeMap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vision {
namespace {

// Cosine of the corner at p1 between the rays to p0 and p2.
double cornerCosine(cv::Point p0, cv::Point p1, cv::Point p2) {
    double dx1 = p2.x - p1.x, dy1 = p2.y - p1.y;
    double dx2 = p0.x - p1.x, dy2 = p0.y - p1.y;
    // The absolute value makes 60 and 120 degree corners both score 0.5. The small term keeps the
    // division defined when two points coincide.
    return std::fabs(dx1 * dx2 + dy1 * dy2) /
           std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) + 1e-10);
}

}  // namespace

bool isQuadCandidate(const QuadCandidate& approx) {
    if (approx.size() != 4) return false;
    if (std::fabs(cv::contourArea(approx)) <= 1000) return false;
    if (!cv::isContourConvex(approx)) return false;
    double maxCosine = 0;
    // The corners at approx[1], approx[2] and approx[3]; approx[0] is not tested.
    for (int j = 2; j < 5; ++j) {
        maxCosine = std::max(maxCosine, cornerCosine(approx[j - 2], approx[j - 1], approx[j % 4]));
    }
    // A cosine of 0.3 is about 72.5 degrees, so each tested corner must lie between roughly 72.5
    // and 107.5 degrees.
    return maxCosine < 0.3;
}

bool mayHoldQuadCandidate(const std::vector<cv::Point>& contour) {
    // The box counts whole pixels, so it errs towards keeping: points spanning 0 to 31 both ways
    // give 32 x 32 = 1024 and pass, though their polygon covers at most 961.
    return cv::boundingRect(contour).area() > 1000;
}

namespace {

void searchEdgeMap(const cv::Mat& edges, std::vector<QuadCandidate>& candidates) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    QuadCandidate approx;
    for (const auto& contour : contours) {
        if (!mayHoldQuadCandidate(contour)) continue;
        // The fit may stray 2% of the perimeter from the contour: 8 pixels for one 400 pixels
        // round.
        cv::approxPolyDP(contour, approx, cv::arcLength(contour, true) * 0.02, true);
        if (isQuadCandidate(approx)) candidates.push_back(approx);
    }
}

}  // namespace

void blurForQuadSearch(cv::Mat& image) { blurForQuadSearch(image, image); }

void blurForQuadSearch(const cv::Mat& image, cv::Mat& blurred) {
    if (image.empty() || image.depth() != CV_8U) {
        if (&image != &blurred) image.copyTo(blurred);
        return;
    }
    cv::GaussianBlur(image, blurred, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
}

void channelEdgeMaps(const cv::Mat& blurred, int channel, ChannelEdgeMaps& maps) {
    // Releasing both maps matters when `maps` is reused: searchChannelEdgeMaps skips empty maps,
    // so an earlier channel's outlines are not reported again.
    if (blurred.empty() || blurred.depth() != CV_8U || channel < 0 || channel >= std::min(blurred.channels(), 3)) {
        maps.canny.release();
        maps.saturated.release();
        return;
    }
    cv::Mat& g0 = maps.channel;
    // mixChannels needs its destination allocated beforehand; create keeps the existing memory
    // when the size already fits.
    g0.create(blurred.size(), CV_8U);
    int pair[] = {channel, 0};
    cv::mixChannels(&blurred, 1, &g0, 1, pair, 1);
    cannyEdges(g0, maps.canny, 10, 20, maps.scratch);
    // The empty kernel means 3 x 3, which bridges small gaps in the edges so that more outlines
    // close.
    cv::dilate(maps.canny, maps.canny, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
    cv::compare(g0, 255, maps.saturated, cv::CMP_GE);
}

void searchChannelEdgeMaps(const ChannelEdgeMaps& maps, std::vector<QuadCandidate>& candidates) {
    for (const cv::Mat* edges : {&maps.canny, &maps.saturated})
        if (!edges->empty()) searchEdgeMap(*edges, candidates);
}

void detectQuadCandidatesInChannel(const cv::Mat& blurred, int channel, std::vector<QuadCandidate>& candidates) {
    ChannelEdgeMaps maps;
    channelEdgeMaps(blurred, channel, maps);
    searchChannelEdgeMaps(maps, candidates);
}

void detectQuadCandidates(cv::Mat& image, std::vector<QuadCandidate>& candidates) {
    if (image.empty() || image.depth() != CV_8U) return;
    // The blur must finish before the parallel search, whose tasks all read this matrix.
    blurForQuadSearch(image);
    // Red, green and blue; a fourth channel is never searched. The channels
    // are searched side by side and their finds appended in channel order,
    // level 0 before level 1, as a search one after the other would.
    const int channels = std::min(image.channels(), 3);
    std::vector<QuadCandidate> found[3];
    cv::parallel_for_(cv::Range(0, channels), [&](const cv::Range& range) {
        // Each channel writes to its own list, so the tasks need no lock.
        for (int c = range.start; c < range.end; ++c) detectQuadCandidatesInChannel(image, c, found[c]);
    });
    for (int c = 0; c < channels; ++c) {
        candidates.insert(candidates.end(), found[c].begin(), found[c].end());
    }
}

void largestQuadCandidate(const std::vector<QuadCandidate>& candidates, QuadCandidate& out) {
    if (candidates.empty()) return;
    int bestWidth = 0, bestHeight = 0;
    size_t best = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        cv::Rect box = cv::boundingRect(candidates[i]);
        // Both sides must match or exceed the winner's: after a 100 x 50 box, a 90 x 400 one is
        // passed over, so the result can depend on the order of the list.
        if (box.width >= bestWidth && box.height >= bestHeight) {
            bestWidth = box.width;
            bestHeight = box.height;
            best = i;
        }
    }
    out = candidates[best];
}

}  // namespace vision
