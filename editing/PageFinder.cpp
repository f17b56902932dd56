/*
 * Turns four loose points into a named page outline and straightens the image inside it. An
 * outline comes from a search on a resized copy of the image, from the crop editor, or from the
 * camera preview; the last two are scaled to image pixels here and handed to warpPage. Its result
 * carries a flag telling a straightened page from an input returned untouched, so callers must
 * read the flag as well as the image. No state is kept between calls.
 */
#include "editing/PageFinder.h"

#include "Tools/OpenCV/UIImage+OpenCV.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

bool finite(cv::Point2f p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double length(cv::Point2f a, cv::Point2f b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

std::optional<QuadCorners> labelQuadCorners(const QuadCandidate& quad) {
    if (quad.size() != 4) return std::nullopt;
    // Put the corners in clockwise order on screen (y grows downwards) by
    // their angle around the centre, so that consecutive corners share an edge.
    cv::Point2f centre(0, 0);
    for (const auto& p : quad) centre += cv::Point2f(float(p.x), float(p.y));
    centre *= 0.25f;
    std::array<int, 4> order{0, 1, 2, 3};
    // With y growing downwards, rising atan2 values run clockwise. For a square from (0,0) to
    // (10,10) the centre is (5,5) and the angles are -135, -45, 45 and 135 degrees: top-left,
    // top-right, bottom-right, bottom-left.
    auto angle = [&](int i) { return std::atan2(double(quad[i].y) - centre.y, double(quad[i].x) - centre.x); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return angle(a) < angle(b); });

    // Top-left: smallest x + y; on a tie, the higher corner (smaller y).
    int start = 0;
    for (int k = 1; k < 4; ++k) {
        const cv::Point& p = quad[order[k]];
        const cv::Point& q = quad[order[start]];
        long sp = long(p.x) + p.y, sq = long(q.x) + q.y;
        if (sp < sq || (sp == sq && p.y < q.y)) start = k;
    }
    auto at = [&](int k) {
        // The modulo wraps round the sorted ring: with start = 2 the corners are read as 2, 3, 0,
        // 1, which keeps the clockwise order.
        const cv::Point& p = quad[order[(start + k) % 4]];
        return cv::Point2f(float(p.x), float(p.y));
    };
    return QuadCorners{at(0), at(1), at(2), at(3)};
}

std::optional<QuadCorners> detectEdges(const coreimage::ImagePtr& image, cv::Size2f contentSize) {
    if (!image || !std::isfinite(contentSize.width) || !std::isfinite(contentSize.height)) return std::nullopt;
    // The finite test above must come first, because converting NaN or infinity to int is
    // undefined. A content width of 375.9 searches a copy 375 pixels wide.
    const int w = static_cast<int>(contentSize.width), h = static_cast<int>(contentSize.height);
    if (w < 1 || h < 1) return std::nullopt;
    // Resizing works per channel, so shrinking before adding the fourth byte
    // gives the same matrix as converting first and is far cheaper.
    cv::Mat small;
    cv::resize(image->mat(), small, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    cv::Mat m = cvMatFromUIImage(coreimage::Image::fromMat(small));
    std::vector<QuadCandidate> candidates;
    detectQuadCandidates(m, candidates);
    QuadCandidate best;
    largestQuadCandidate(candidates, best);
    // If no candidate was chosen, best stays empty and fails the four-point test, so the result is
    // nullopt.
    return labelQuadCorners(best);
}

QuadCorners defaultCropCorners(float width, float height) {
    return QuadCorners{{1, 1}, {width - 1, 1}, {width - 1, height - 1}, {1, height - 1}};
}

WarpResult warpPage(const coreimage::ImagePtr& image, const QuadCorners& c) {
    if (!image) return {};
    const WarpResult uncut{image, false};
    for (auto p : {c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}) {
        if (!finite(p)) return uncut;
    }
    // A bottom-left, B bottom-right, C top-right, D top-left.
    const double bottom = length(c.bottomLeft, c.bottomRight), top = length(c.topLeft, c.topRight);
    const double right = length(c.bottomRight, c.topRight), left = length(c.bottomLeft, c.topLeft);
    if (std::min({bottom, top, right, left}) < 1.0) return uncut;
    // Taking the shorter of two opposite edges avoids stretching that edge: a bottom of 400 and a
    // top of 300 give a page 300 wide.
    const double W = std::min(bottom, top), H = std::min(right, left);
    const int cols = static_cast<int>(W), rows = static_cast<int>(H);
    std::vector<cv::Point2f> outline{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft};
    // Long edges alone do not prove a usable outline: corners at x = 0, 10, 20 and 30 on one line
    // pass the length test but enclose no area.
    if (cols < 1 || rows < 1 || std::fabs(cv::contourArea(outline)) < 1.0) return uncut;

    const cv::Point2f src[4] = {c.topLeft, c.topRight, c.bottomRight, c.bottomLeft};
    // Corners map to pixel positions counted from 0, hence the minus 1. W and H keep their
    // fractions here although the output size is truncated.
    const cv::Point2f dst[4] = {{0, 0}, {float(W - 1), 0}, {float(W - 1), float(H - 1)}, {0, float(H - 1)}};
    cv::Mat out;
    try {
        cv::Mat T = cv::getPerspectiveTransform(src, dst);
        double det = cv::determinant(T);
        // warpPerspective inverts T to find the source of each output pixel, so a matrix with a
        // determinant near zero cannot be used.
        if (!cv::checkRange(T) || !std::isfinite(det) || std::fabs(det) < 1e-12) return uncut;
        // The warp reads only red, green and blue (the bridge's fourth byte is
        // never looked at), so it runs on the RGB pixels directly.
        cv::Mat rgb = image->mat();
        // The three-channel result needs a new buffer, so the input image's own pixels are not
        // overwritten.
        if (rgb.channels() == 4) cv::cvtColor(rgb, rgb, cv::COLOR_RGBA2RGB);
        cv::warpPerspective(rgb, out, T, cv::Size(cols, rows), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(0, 0, 0, 0));
    } catch (const cv::Exception&) {
        return uncut;
    }
    auto warped = coreimage::Image::fromMat(std::move(out));
    if (!warped) return uncut;
    return {warped, true};
}

WarpResult GetCropImage(const coreimage::ImagePtr& shownImage, bool frameEdited, const QuadCorners& editor,
                        float contentScale) {
    if (!frameEdited || !shownImage) return {};
    const float s = contentScale;
    // At a content scale of 0.25 an editor x of 100 is image x 400. A scale of zero gives
    // non-finite corners, which warpPage refuses.
    QuadCorners inImage{editor.topLeft / s, editor.topRight / s, editor.bottomRight / s, editor.bottomLeft / s};
    return warpPage(shownImage, inImage);
}

cv::Point2f scalePoint(cv::Point2f point, cv::Size2f imageSize, cv::Size2f previewSize) {
    return {point.x * imageSize.width / previewSize.width, point.y * imageSize.height / previewSize.height};
}

QuadCorners cameraCorners(const std::array<cv::Point2f, 4>& boundsRect, cv::Size2f photoSize, cv::Size2f previewSize) {
    std::array<cv::Point2f, 4> p;
    for (int i = 0; i < 4; ++i) p[i] = scalePoint(boundsRect[i], photoSize, previewSize);
    // Order by x: exchange neighbours only when the first x is strictly greater.
    for (int pass = 0; pass < 3; ++pass) {
        // Points with x of 10, 90, 95 and 5 end as 5, 10, 90, 95, so indices 0 and 1 form the left
        // side and 2 and 3 the right.
        for (int i = 0; i < 3 - pass; ++i) {
            if (p[i].x > p[i + 1].x) std::swap(p[i], p[i + 1]);
        }
    }
    QuadCorners c;
    if (p[0].y < p[1].y) { c.topLeft = p[0]; c.bottomLeft = p[1]; }
    else { c.topLeft = p[1]; c.bottomLeft = p[0]; }
    if (p[2].y < p[3].y) { c.topRight = p[2]; c.bottomRight = p[3]; }
    else { c.topRight = p[3]; c.bottomRight = p[2]; }
    return c;
}

WarpResult GetCropImage(const coreimage::ImagePtr& photo, const std::optional<std::array<cv::Point2f, 4>>& boundsRect,
                        cv::Size2f previewSize) {
    if (!photo) return {};
    if (!boundsRect) return {photo, false};
    const cv::Size2f photoSize(float(photo->width()), float(photo->height()));
    // A preview size of zero makes the scaled corners non-finite, and warpPage then returns the
    // photo uncut.
    return warpPage(photo, cameraCorners(*boundsRect, photoSize, previewSize));
}
