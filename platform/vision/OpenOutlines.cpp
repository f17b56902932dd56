#include "platform/vision/OpenOutlines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vision {
namespace {

// A straight edge: the runs of the edge map that lie on one line. The line
// is the longest run's; each run is kept as its stretch along the line.
struct Line {
    cv::Point2f origin, direction;  // direction has unit length
    std::vector<std::pair<float, float>> runs;
    float from = 0, to = 0;  // the runs' extent along the line
    float length = 0;        // the runs' total length

    float along(cv::Point2f p) const { return (p - origin).dot(direction); }
    float across(cv::Point2f p) const { return std::fabs((p - origin).cross(direction)); }
    cv::Point2f at(float t) const { return origin + direction * t; }

    // Share of the stretch from a to b (positions along the line) that runs
    // cover.
    float coverage(float a, float b) const {
        if (a > b) std::swap(a, b);
        if (b - a < 1) return 0;
        std::vector<std::pair<float, float>> in;
        for (const auto& r : runs) {
            const float lo = std::max(a, r.first), hi = std::min(b, r.second);
            if (hi > lo) in.emplace_back(lo, hi);
        }
        std::sort(in.begin(), in.end());
        float covered = 0, reached = a;
        for (const auto& r : in) {
            const float lo = std::max(reached, r.first);
            if (r.second > lo) covered += r.second - lo;
            reached = std::max(reached, r.second);
        }
        return covered / (b - a);
    }
};

// Runs within about three degrees of a line and three pixels of it belong
// to it: the two borders of a dilated edge, or an edge broken by a thumb.
constexpr float kSameDirection = 0.052f;  // sine of 3 degrees
constexpr float kSameLine = 3.0f;

std::vector<Line> straightEdges(const std::vector<std::vector<cv::Point>>& contours, float minRun) {
    std::vector<std::pair<cv::Point2f, cv::Point2f>> runs;
    std::vector<cv::Point> approx;
    for (const auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.width < minRun && box.height < minRun) continue;
        cv::approxPolyDP(contour, approx, 2.0, true);
        for (size_t i = 0; i < approx.size(); ++i) {
            const cv::Point2f a(approx[i]), b(approx[(i + 1) % approx.size()]);
            if (cv::norm(b - a) >= minRun) runs.emplace_back(a, b);
        }
    }
    std::sort(runs.begin(), runs.end(), [](const auto& x, const auto& y) {
        return cv::norm(x.second - x.first) > cv::norm(y.second - y.first);
    });
    std::vector<Line> lines;
    for (const auto& [a, b] : runs) {
        const float len = float(cv::norm(b - a));
        const cv::Point2f u = (b - a) / len;
        auto same = [&](const Line& l) {
            return std::fabs(u.cross(l.direction)) <= kSameDirection && l.across(a) <= kSameLine &&
                   l.across(b) <= kSameLine;
        };
        auto line = std::find_if(lines.begin(), lines.end(), same);
        if (line == lines.end()) {
            Line fresh;
            fresh.origin = a;
            fresh.direction = u;
            lines.push_back(fresh);
            line = lines.end() - 1;
        }
        float ta = line->along(a), tb = line->along(b);
        if (ta > tb) std::swap(ta, tb);
        if (line->runs.empty()) {
            line->from = ta;
            line->to = tb;
        }
        line->runs.emplace_back(ta, tb);
        line->from = std::min(line->from, ta);
        line->to = std::max(line->to, tb);
        line->length += len;
    }
    return lines;
}

bool meet(const Line& l1, const Line& l2, cv::Point2f& p) {
    const float det = l1.direction.cross(l2.direction);
    if (std::fabs(det) < 1e-3f) return false;
    const float t = (l2.origin - l1.origin).cross(l2.direction) / det;
    p = l1.at(t);
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Which end of the line a corner at p closes: +1 the far end (to), -1 the
// near one (from), 0 neither. The runs may stop short of the corner by
// `gap` (a rounded or covered corner) and reach a few pixels past it.
int endAt(const Line& l, cv::Point2f p, float gap) {
    const float t = l.along(p);
    if (t >= l.to - 4 && t <= l.to + gap) return 1;
    if (t <= l.from + 4 && t >= l.from - gap) return -1;
    return 0;
}

struct Outline {
    std::array<cv::Point2f, 4> corners;
    float covered;  // pixels of its three sides on runs
};

}  // namespace

void addOpenOutlines(const std::vector<std::vector<cv::Point>>& contours, double minSide,
                     std::vector<QuadCandidate>& candidates, size_t limit) {
    if (limit == 0) return;
    const float minRun = std::max(12.0f, 0.5f * float(minSide));
    std::vector<Line> lines = straightEdges(contours, minRun);
    // The longest edges are enough: a page's sides are among them.
    constexpr size_t kMostLines = 40;
    if (lines.size() > kMostLines) {
        std::nth_element(lines.begin(), lines.begin() + kMostLines, lines.end(),
                         [](const Line& x, const Line& y) { return x.length > y.length; });
        lines.resize(kMostLines);
    }
    const float gap = std::max(6.0f, 0.3f * float(minSide));
    constexpr float kNearlySquare = 0.7071f;  // cosine of 45 degrees
    constexpr float kNearlyParallel = 0.5f;   // sine of 30 degrees
    std::vector<Outline> found;
    const size_t n = lines.size();
    // Side b, with side a meeting it at one end and side c at the other.
    for (size_t b = 0; b < n; ++b) {
        const Line& B = lines[b];
        for (size_t a = 0; a < n; ++a) {
            if (a == b || std::fabs(lines[a].direction.dot(B.direction)) > kNearlySquare) continue;
            const Line& A = lines[a];
            cv::Point2f p;
            if (!meet(A, B, p)) continue;
            const int bEndP = endAt(B, p, gap), aEnd = endAt(A, p, gap);
            if (bEndP == 0 || aEnd == 0) continue;
            for (size_t c = a + 1; c < n; ++c) {
                if (c == b) continue;
                const Line& C = lines[c];
                if (std::fabs(C.direction.dot(B.direction)) > kNearlySquare ||
                    std::fabs(C.direction.cross(A.direction)) > kNearlyParallel)
                    continue;
                cv::Point2f q;
                if (!meet(C, B, q)) continue;
                const int bEndQ = endAt(B, q, gap), cEnd = endAt(C, q, gap);
                if (bEndQ != -bEndP || cEnd == 0) continue;
                const float sideB = B.coverage(B.along(p), B.along(q));
                if (sideB < 0.5f) continue;
                // Sides a and c from their corners to the points r and s, each
                // at least half on edges, and the fourth side from s to r,
                // `sideD` of it on edges (none when it is not looked for).
                auto close = [&](cv::Point2f r, cv::Point2f s, float sideD) {
                    const float sideA = A.coverage(A.along(p), A.along(r));
                    const float sideC = C.coverage(C.along(q), C.along(s));
                    if (sideA < 0.5f || sideC < 0.5f) return;
                    std::vector<cv::Point2f> poly{p, q, s, r};
                    if (!cv::isContourConvex(poly) || std::fabs(cv::contourArea(poly)) < minSide * minSide) return;
                    const float covered = sideA * float(cv::norm(r - p)) + sideB * float(cv::norm(q - p)) +
                                          sideC * float(cv::norm(s - q)) + sideD * float(cv::norm(r - s));
                    found.push_back({{p, q, s, r}, covered});
                };
                // Closed where edges a and c end...
                const cv::Point2f aFar = A.at(aEnd > 0 ? A.from : A.to), cFar = C.at(cEnd > 0 ? C.from : C.to);
                close(aFar, cFar, 0.0f);
                // ... or by an edge across both, near or past their ends (a
                // side's edge may fade before its corner).
                const float reachA = float(cv::norm(aFar - p)), reachC = float(cv::norm(cFar - q));
                for (size_t d = 0; d < n; ++d) {
                    if (d == a || d == b || d == c) continue;
                    const Line& D = lines[d];
                    if (std::fabs(D.direction.cross(B.direction)) > kNearlyParallel) continue;
                    cv::Point2f r, s;
                    if (!meet(D, A, r) || !meet(D, C, s)) continue;
                    const float toR = (r - p).dot(aFar - p) / std::max(1.0f, reachA);
                    const float toS = (s - q).dot(cFar - q) / std::max(1.0f, reachC);
                    if (toR < 0.5f * reachA || toR > 1.5f * reachA + gap || toS < 0.5f * reachC || toS > 1.5f * reachC + gap)
                        continue;
                    const float sideD = D.coverage(D.along(r), D.along(s));
                    if (sideD >= 0.5f) close(r, s, sideD);
                }
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Outline& x, const Outline& y) { return x.covered > y.covered; });
    if (found.size() > limit) found.resize(limit);
    for (const auto& o : found) {
        QuadCandidate q;
        for (const auto& corner : o.corners) q.emplace_back(int(std::lround(corner.x)), int(std::lround(corner.y)));
        candidates.push_back(std::move(q));
    }
}

}  // namespace vision
