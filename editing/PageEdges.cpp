#include "editing/PageEdges.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The image's value (up to three channels) at a point, bilinear; false
// outside the picture.
bool sample(const cv::Mat& m, cv::Point2f p, float out[3]) {
    if (!(p.x >= 0 && p.y >= 0 && p.x <= m.cols - 1.001f && p.y <= m.rows - 1.001f)) return false;
    const int x = int(p.x), y = int(p.y);
    const float fx = p.x - x, fy = p.y - y;
    const int ch = m.channels(), used = std::min(ch, 3);
    const uchar* r0 = m.ptr<uchar>(y) + size_t(x) * ch;
    const uchar* r1 = m.ptr<uchar>(y + 1) + size_t(x) * ch;
    for (int c = 0; c < used; ++c) {
        float top = r0[c] + (r0[ch + c] - r0[c]) * fx;
        float bottom = r1[c] + (r1[ch + c] - r1[c]) * fx;
        out[c] = top + (bottom - top) * fy;
    }
    for (int c = used; c < 3; ++c) out[c] = out[0];
    return true;
}

struct Line {
    cv::Point2f point, direction;  // direction of unit length
};

std::optional<cv::Point2f> meet(const Line& a, const Line& b) {
    const float det = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    if (std::fabs(det) < 1e-4f) return std::nullopt;
    const cv::Point2f d = b.point - a.point;
    const float t = (d.x * b.direction.y - d.y * b.direction.x) / det;
    return a.point + t * a.direction;
}

// The side from `a` to `b`, moved onto the strongest edge within `band`
// along the outward normal `n`. Nothing when no clear edge runs along it.
std::optional<Line> findSide(const cv::Mat& photo, cv::Point2f a, cv::Point2f b, cv::Point2f n, float band,
                             float inset) {
    const cv::Point2f along = b - a;
    const float length = float(cv::norm(along));
    if (length < 8) return std::nullopt;
    const int range = std::max(2, int(std::ceil(band)));
    const int width = std::max(2, int(std::lround(band / 12)));  // averaging window on each side of an edge
    const int offsets = 2 * range + 1;
    // The side is cut into pieces; each piece's samples are summed so that a
    // straight edge adds up while text and grain do not.
    constexpr int kPieces = 10;
    const int perPiece = std::clamp(int(length / kPieces / 4), 2, 12);
    std::vector<cv::Point2f> found;
    std::vector<float> strength;
    std::vector<std::array<float, 3>> profile(size_t(offsets + 2 * width));
    std::vector<std::array<float, 3>> sum(static_cast<size_t>(offsets));
    for (int piece = 0; piece < kPieces; ++piece) {
        for (auto& s : sum) s = {0, 0, 0};
        int used = 0;
        for (int k = 0; k < perPiece; ++k) {
            // Keep clear of the corners, where the other sides' edges cross.
            const float t = 0.08f + 0.84f * (piece + (k + 0.5f) / perPiece) / kPieces;
            const cv::Point2f base = a + t * along;
            bool inside = true;
            for (int i = 0; i < int(profile.size()) && inside; ++i) {
                const float o = float(i - range - width);
                inside = sample(photo, base + o * n, profile[size_t(i)].data());
            }
            if (!inside) continue;
            ++used;
            for (int o = 0; o < offsets; ++o) {
                const int centre = o + width;
                for (int c = 0; c < 3; ++c) {
                    float outer = 0, inner = 0;
                    for (int w = 1; w <= width; ++w) {
                        outer += profile[size_t(centre + w)][size_t(c)];
                        inner += profile[size_t(centre - w)][size_t(c)];
                    }
                    sum[size_t(o)][size_t(c)] += (outer - inner) / float(width);
                }
            }
        }
        if (used == 0) continue;
        int best = -1;
        float bestValue = 0;
        for (int o = 0; o < offsets; ++o) {
            const auto& s = sum[size_t(o)];
            const float v = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / float(used);
            if (v > bestValue) {
                bestValue = v;
                best = o;
            }
        }
        // A step of a few grey levels is the desk's grain or the paper's
        // texture, not an edge.
        if (best < 0 || bestValue < 10) continue;
        const float t = 0.08f + 0.84f * (piece + 0.5f) / kPieces;
        found.push_back(a + t * along + float(best - range) * n);
        strength.push_back(bestValue);
    }
    if (found.size() < 4) return std::nullopt;
    // A straight line through the pieces' edges, again without those that
    // stray from it (a fold, a thumb, a line of the page's own print).
    const float tolerance = std::max(1.5f, band / 10);
    for (int round = 0; round < 3; ++round) {
        cv::Vec4f fit;
        cv::fitLine(found, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
        Line line{{fit[2], fit[3]}, {fit[0], fit[1]}};
        std::vector<cv::Point2f> kept;
        for (const auto& p : found) {
            const cv::Point2f d = p - line.point;
            if (std::fabs(d.x * line.direction.y - d.y * line.direction.x) <= tolerance) kept.push_back(p);
        }
        if (kept.size() == found.size() || kept.size() < 4) {
            if (kept.size() < 4) return std::nullopt;
            // Pulled inside by the edge's blur so the desk's last pixels stay out.
            line.point -= inset * n;
            return line;
        }
        found = std::move(kept);
    }
    return std::nullopt;
}

}  // namespace

float outlineSearchBand(cv::Size photoSize) {
    return std::max(6.0f, 0.015f * float(std::max(photoSize.width, photoSize.height)));
}

QuadCorners refineOutline(const cv::Mat& photo, const QuadCorners& outline, float band) {
    if (photo.empty() || photo.depth() != CV_8U || !(band > 0) || !std::isfinite(band)) return outline;
    const std::array<cv::Point2f, 4> c{outline.topLeft, outline.topRight, outline.bottomRight, outline.bottomLeft};
    for (const auto& p : c)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return outline;
    std::vector<cv::Point2f> poly(c.begin(), c.end());
    if (std::fabs(cv::contourArea(poly)) < 64 || !cv::isContourConvex(poly)) return outline;
    const cv::Point2f centre = 0.25f * (c[0] + c[1] + c[2] + c[3]);
    const float inset = std::max(1.5f, 0.0015f * float(std::max(photo.cols, photo.rows)));

    std::array<Line, 4> lines;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = c[size_t(i)], b = c[size_t((i + 1) % 4)];
        const cv::Point2f d = (b - a) / float(cv::norm(b - a));
        cv::Point2f n(d.y, -d.x);
        if ((0.5f * (a + b) - centre).dot(n) < 0) n = -n;  // outward
        auto side = findSide(photo, a, b, n, band, inset);
        lines[size_t(i)] = side ? *side : Line{a, d};
    }
    // Corner i is where side i-1 (ending at it) meets side i (starting at it).
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i) {
        auto p = meet(lines[size_t((i + 3) % 4)], lines[size_t(i)]);
        // A corner that runs off (nearly parallel sides) keeps its place.
        out[size_t(i)] = p && cv::norm(*p - c[size_t(i)]) <= 3 * band ? *p : c[size_t(i)];
    }
    return QuadCorners{out[0], out[1], out[2], out[3]};
}

WarpResult warpTightPage(const coreimage::ImagePtr& photo, const QuadCorners& outline) {
    if (!photo) return {};
    const cv::Size size(photo->width(), photo->height());
    return warpPage(photo, refineOutline(photo->mat(), outline, outlineSearchBand(size)));
}
