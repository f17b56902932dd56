#include "platform/vision/RectangleDetector.h"

#include "platform/vision/EdgeMap.h"
#include "platform/vision/OpenOutlines.h"
#include "platform/vision/QuadFinder.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace vision {
namespace {

using Corners = std::array<cv::Point2f, 4>;  // clockwise on screen from top-left

double length(cv::Point2f a, cv::Point2f b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// The pixel a coordinate falls in: std::lround (halves away from zero)
// without the library call, which the edge searches make millions of times
// a second. x - int(x) is exact for a float; coordinates beyond any frame
// come out negative.
inline int nearestPixel(float x) {
    if (!(std::fabs(x) < 1e9f)) return std::numeric_limits<int>::min();
    const int whole = int(x);
    const float part = x - float(whole);
    return whole + int(part >= 0.5f) - int(part <= -0.5f);
}

// Clockwise order on screen starting at the corner with the smallest x + y.
Corners ordered(const QuadCandidate& q) {
    cv::Point2f centre(0, 0);
    for (const auto& p : q) centre += cv::Point2f(float(p.x), float(p.y));
    centre *= 0.25f;
    std::array<int, 4> idx{0, 1, 2, 3};
    auto angle = [&](int i) { return std::atan2(q[i].y - centre.y, q[i].x - centre.x); };
    std::sort(idx.begin(), idx.end(), [&](int a, int b) { return angle(a) < angle(b); });
    int start = 0;
    for (int k = 1; k < 4; ++k) {
        const auto& p = q[idx[k]];
        const auto& s = q[idx[start]];
        if (p.x + p.y < s.x + s.y || (p.x + p.y == s.x + s.y && p.y < s.y)) start = k;
    }
    Corners c;
    for (int k = 0; k < 4; ++k) {
        const auto& p = q[idx[(start + k) % 4]];
        c[k] = cv::Point2f(float(p.x), float(p.y));
    }
    return c;
}

double maxCornerDeviationDegrees(const Corners& c) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f p0 = c[(i + 3) % 4], p1 = c[i], p2 = c[(i + 1) % 4];
        cv::Point2f d1 = p0 - p1, d2 = p2 - p1;
        double cosine = (double(d1.x) * d2.x + double(d1.y) * d2.y) /
                        std::max(1e-9, double(std::hypot(d1.x, d1.y)) * std::hypot(d2.x, d2.y));
        double degrees = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / CV_PI;
        worst = std::max(worst, std::fabs(degrees - 90.0));
    }
    return worst;
}

// A visible edge: a brightness step of at least kEdgeStep grey levels per
// pixel within three pixels. Outlines the polygon fit drew across the
// picture find few.
constexpr float kEdgeStep = 3.0f;

// Share of each side's sample points that lie on a visible edge. A curled
// or bent page's side bows away from the straight line between its corners:
// where the line itself finds no edge, one is looked for across it, as far
// as such a bow reaches (a twentieth of the side at its middle, nothing at
// the corners).
std::array<float, 4> sideSupport(const Corners& c, const cv::Mat& strength) {
    std::array<float, 4> out{};
    auto edgeAt = [&](cv::Point2f p) {
        const int x = nearestPixel(p.x), y = nearestPixel(p.y);
        return x >= 0 && y >= 0 && x < strength.cols && y < strength.rows && strength.at<float>(y, x) >= kEdgeStep;
    };
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = c[i], b = c[(i + 1) % 4];
        const float len = float(length(a, b));
        const cv::Point2f normal = len > 0 ? cv::Point2f(-(b - a).y / len, (b - a).x / len) : cv::Point2f();
        int steps = std::max(1, int(len / 2)), hits = 0;
        for (int s = 0; s < steps; ++s) {
            const float t = float(s) / steps;
            cv::Point2f p = a + (b - a) * t;
            p.x = std::clamp(p.x, 0.0f, float(strength.cols - 1));
            p.y = std::clamp(p.y, 0.0f, float(strength.rows - 1));
            bool hit = edgeAt(p);
            // The dilated steps reach three pixels either way: look in strides of six.
            const float bow = 0.05f * len * 4 * t * (1 - t);
            for (float o = 6; !hit && o <= bow; o += 6) hit = edgeAt(p + normal * o) || edgeAt(p - normal * o);
            if (hit) ++hits;
        }
        out[i] = float(hits) / float(steps);
    }
    return out;
}

// How many sides lie along one edge of the frame (both ends within 2% of it):
// a desk edge or the photo's own border, not the paper's.
int sidesOnBorder(const Corners& c, float W, float H) {
    const float mx = 0.02f * W, my = 0.02f * H;
    auto side = [&](cv::Point2f p) {
        int s = 0;
        if (p.x <= mx) s |= 1;
        if (p.x >= W - 1 - mx) s |= 2;
        if (p.y <= my) s |= 4;
        if (p.y >= H - 1 - my) s |= 8;
        return s;
    };
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (side(c[i]) & side(c[(i + 1) % 4])) ++n;
    return n;
}

// Paper against what lies around it, read along the outline's sides: the
// mean whiteness of a rim just inside it less that of a band just outside
// it (positive: lighter inside), and the rim's own whiteness. The rim is the
// page's margin, whatever is printed further in; inside the outline of a
// folder or a board it is the folder's colour or the board.
struct PaperLook {
    double contrast = 0, inside = 0;
};
PaperLook paperLook(const Corners& c, const cv::Mat& grey) {
    const cv::Point2f centre = 0.25f * (c[0] + c[1] + c[2] + c[3]);
    const float reach = std::max(4.0f, 0.015f * float(std::max(grey.cols, grey.rows)));
    const float depths[] = {0.3f * reach, 0.6f * reach, reach};
    double in = 0, out = 0;
    int nIn = 0, nOut = 0;
    auto at = [&](cv::Point2f p, double& sum, int& n) {
        const int x = nearestPixel(p.x), y = nearestPixel(p.y);
        if (x < 0 || y < 0 || x >= grey.cols || y >= grey.rows) return;
        sum += grey.at<std::uint8_t>(y, x);
        ++n;
    };
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = c[size_t(i)], b = c[size_t((i + 1) % 4)], d = b - a;
        const float len = std::hypot(d.x, d.y);
        if (len < 1) continue;
        cv::Point2f n(-d.y / len, d.x / len);
        if ((0.5f * (a + b) - centre).dot(n) > 0) n = -n;  // inwards
        const int steps = std::max(4, int(len / 4));
        for (int k = 1; k < steps; ++k) {
            const float t = float(k) / float(steps);
            if (t < 0.1f || t > 0.9f) continue;
            const cv::Point2f p = a + d * t;
            for (float depth : depths) {
                at(p + n * depth, in, nIn);
                at(p - n * depth, out, nOut);
            }
        }
    }
    PaperLook look;
    if (nIn > 0) look.inside = in / nIn;
    if (nIn > 0 && nOut > 0) look.contrast = look.inside - out / nOut;
    return look;
}

// How much an outline looks like the page: its sides on strong edges (the
// weakest side counts as much as all of them), paper lighter than what is
// around it, and, a little, its size. Sides on the frame's border count
// against it.
double pageScore(const std::array<float, 4>& sides, const PaperLook& look, double areaShare, int borderSides) {
    float weakest = *std::min_element(sides.begin(), sides.end());
    float mean = (sides[0] + sides[1] + sides[2] + sides[3]) / 4;
    double paper = std::clamp(look.contrast / 60.0, 0.0, 1.0) * std::clamp((look.inside - 80.0) / 140.0, 0.0, 1.0);
    return 0.5 * weakest + 0.5 * mean + 0.6 * paper + 0.8 * areaShare - 0.35 * borderSides;
}

// A score no outline reaches unless its sides lie on edges all round, it is
// lighter than its surroundings and it fills a good part of the frame.
constexpr double kClearPageScore = 1.5;

// True when three or more edges of the outline run along the frame's border:
// that is the frame itself (or a background band), not a page in it.
bool hugsFrame(const Corners& c, float W, float H) {
    const float mx = 0.03f * W, my = 0.03f * H;
    auto side = [&](cv::Point2f p) {
        int s = 0;
        if (p.x <= mx) s |= 1;
        if (p.x >= W - 1 - mx) s |= 2;
        if (p.y <= my) s |= 4;
        if (p.y >= H - 1 - my) s |= 8;
        return s;
    };
    int onBorder = 0;
    for (int i = 0; i < 4; ++i) {
        if (side(c[i]) & side(c[(i + 1) % 4])) ++onBorder;
    }
    return onBorder >= 3;
}

// The middle value of an 8-bit image: the one at index total / 2 once the
// values are sorted, read off the histogram.
double medianValue(const cv::Mat& grey) {
    cv::Mat hist;
    const int channel = 0, bins = 256;
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&grey, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
    const double index = double(grey.total() / 2);
    double below = 0;
    for (int v = 0; v < bins; ++v) {
        below += hist.at<float>(v);
        if (below > index) return v;
    }
    return bins - 1;
}

// Brightness steps (grey levels per pixel) for placing the sides, and for
// the confidence the largest step within three pixels.
void brightnessSteps(const cv::Mat& grey, cv::Mat& dx, cv::Mat& dy, cv::Mat& gradient, cv::Mat& strength) {
    cv::Sobel(grey, dx, CV_32F, 1, 0, 3, 0.25);
    cv::Sobel(grey, dy, CV_32F, 0, 1, 3, 0.25);
    cv::magnitude(dx, dy, gradient);
    cv::dilate(gradient, strength, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
}

// A polygon fitted to the outline, coarser by steps until no more than four
// corners are left: a curled page's sides bow, a thumb or a clip breaks into
// one, and the finest fit then keeps those bends as corners of their own.
void fitQuad(const std::vector<cv::Point>& outline, QuadCandidate& approx) {
    const double arc = cv::arcLength(outline, true);
    for (double share : {0.02, 0.035, 0.05}) {
        cv::approxPolyDP(outline, approx, arc * share, true);
        if (approx.size() <= 4) return;
    }
}

}  // namespace

// The images a frame is worked on (about 10 MB at the working size), kept
// by a live detector from one frame to the next: each frame writes over the
// one before's rather than taking fresh memory, whose pages the system
// hands out one fault at a time (on a heap that gave its free memory back,
// a frame's worth cost several times the work done in it). A detector that
// ends leaves its images to the next one, so that the first frame of the
// next camera session finds them too.
struct FrameImages {
    cv::Mat shrunk, work, grey, smooth, edges, light, dark, dx, dy, gradient, strength;
    // A colour channel's edge maps, made on one frame and searched on the
    // next; their Canny working memory serves the smoothed whiteness too.
    ChannelEdgeMaps channelMaps;
};

namespace {

std::mutex spareImagesMutex;
std::unique_ptr<FrameImages> spareImages;  // one set: the camera runs one detector at a time

std::unique_ptr<FrameImages> takeFrameImages() {
    std::lock_guard<std::mutex> lock(spareImagesMutex);
    return spareImages ? std::move(spareImages) : std::make_unique<FrameImages>();
}

void leaveFrameImages(std::unique_ptr<FrameImages> images) {
    std::lock_guard<std::mutex> lock(spareImagesMutex);
    if (!spareImages) spareImages = std::move(images);
}

// Further outlines from the smoothed whiteness, for pages whose edge the
// finder's low Canny thresholds lose in the texture of the background:
// Canny with thresholds from the median whiteness, and Otsu's split of
// light and dark (each region's convex hull, which also rounds off a card's
// corners or a thumb over an edge). `edgeContours` is left holding the
// contours of the Canny map.
void addSmoothedCandidates(const cv::Mat& grey, std::vector<QuadCandidate>& candidates,
                           std::vector<std::vector<cv::Point>>& edgeContours, FrameImages& images) {
    cv::Mat& smooth = images.smooth;
    cv::medianBlur(grey, smooth, 5);
    const double median = medianValue(smooth);
    cv::Mat& edges = images.edges;
    cannyEdges(smooth, edges, std::max(10.0, 0.5 * median), std::max(30.0, 1.0 * median), images.channelMaps.scratch);
    cv::dilate(edges, edges, cv::Mat());

    cv::Mat &light = images.light, &dark = images.dark;
    cv::threshold(smooth, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::bitwise_not(light, dark);

    QuadCandidate approx, hull;
    cv::findContours(edges, edgeContours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& contour : edgeContours) {
        if (!mayHoldQuadCandidate(contour)) continue;
        cv::approxPolyDP(contour, approx, cv::arcLength(contour, true) * 0.02, true);
        if (isQuadCandidate(approx)) candidates.push_back(approx);
    }
    std::vector<std::vector<cv::Point>> contours;
    for (const cv::Mat* map : {&light, &dark}) {
        cv::findContours(*map, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
            if (!mayHoldQuadCandidate(contour)) continue;
            cv::convexHull(contour, hull);
            fitQuad(hull, approx);
            if (isQuadCandidate(approx)) candidates.push_back(approx);
        }
    }
}

// The line through the steps found along a side, robust to the few that lie
// on something else beside the edge (a letter, a shadow, the desk's grain),
// as OpenCV's Huber fit finds it: weighted least squares, reweighted by
// Huber's rule (1 within 1.345 pixels of the line, 1.345 / distance beyond),
// from several starts, keeping the line whose points lie closest to it in
// sum. OpenCV starts twenty times from random points; here the starts are
// all the points and each quarter of the side, a fortieth of the work for
// a line that is the same to within a pixel.
cv::Vec4f fitSideLine(const std::vector<cv::Point2f>& points) {
    constexpr double kHuber = 1.345;
    const size_t n = points.size();
    auto distance = [&](const cv::Vec4f& l, size_t k) {
        return std::fabs((points[k].x - l[2]) * l[1] - (points[k].y - l[3]) * l[0]);
    };
    auto weightedLine = [&](const std::vector<double>& w, cv::Vec4f& l) {
        double sw = 0, mx = 0, my = 0;
        for (size_t k = 0; k < n; ++k) sw += w[k], mx += w[k] * points[k].x, my += w[k] * points[k].y;
        if (sw <= 0) return false;
        mx /= sw;
        my /= sw;
        double sxx = 0, sxy = 0, syy = 0;
        for (size_t k = 0; k < n; ++k) {
            const double dx = points[k].x - mx, dy = points[k].y - my;
            sxx += w[k] * dx * dx, sxy += w[k] * dx * dy, syy += w[k] * dy * dy;
        }
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);  // the direction of the largest spread
        l = cv::Vec4f(float(std::cos(angle)), float(std::sin(angle)), float(mx), float(my));
        return true;
    };
    cv::Vec4f best;
    double bestSum = std::numeric_limits<double>::max();
    std::vector<double> w(n);
    for (int start = -1; start < 4; ++start) {
        for (size_t k = 0; k < n; ++k) w[k] = start < 0 || int(4 * k / n) == start ? 1.0 : 0.0;
        cv::Vec4f line, before;
        for (int round = 0; round < 10 && weightedLine(w, line); ++round) {
            // The same line as the round before gives the same weights, and
            // so the same line in every round left.
            if (round > 0 && line == before) break;
            before = line;
            double sum = 0;
            for (size_t k = 0; k < n; ++k) {
                const double r = distance(line, k);
                sum += r;
                w[k] = r <= kHuber ? 1.0 : kHuber / r;
            }
            if (sum < bestSum) bestSum = sum, best = line;
        }
    }
    return best;
}

// Moves each side of the outline onto the strongest brightness step within
// a few pixels of it (a line fitted through those steps) and takes the new
// corners where the lines meet. The finder's outline follows its dilated
// edge band and its polygon fit, so it can sit a few pixels off the paper's
// edge; a side without enough steps along it keeps its place.
Corners refine(const Corners& c, const cv::Mat& gradient) {
    constexpr int kReach = 6;
    std::array<cv::Vec4f, 4> lines;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = c[i], b = c[(i + 1) % 4];
        cv::Point2f d = b - a;
        float len = std::hypot(d.x, d.y);
        if (len < 8) return c;
        cv::Point2f u = d / len, normal(-u.y, u.x);
        std::vector<cv::Point2f> points;
        const int samples = std::max(8, int(len / 3));
        for (int k = 1; k < samples; ++k) {
            float t = float(k) / samples;
            if (t < 0.08f || t > 0.92f) continue;
            cv::Point2f p = a + d * t;
            float best = kEdgeStep;
            cv::Point2f bestPoint;
            bool found = false;
            for (int o = -kReach; o <= kReach; ++o) {
                cv::Point2f q = p + normal * float(o);
                int x = nearestPixel(q.x), y = nearestPixel(q.y);
                if (x < 0 || y < 0 || x >= gradient.cols || y >= gradient.rows) continue;
                float v = gradient.at<float>(y, x);
                if (v > best) { best = v; bestPoint = q; found = true; }
            }
            if (found) points.push_back(bestPoint);
        }
        if (points.size() < size_t(samples) / 3) {
            lines[i] = cv::Vec4f(u.x, u.y, a.x, a.y);
            continue;
        }
        lines[i] = fitSideLine(points);
    }
    Corners out;
    for (int i = 0; i < 4; ++i) {
        // Corner i joins side i-1 (ending at it) and side i (starting at it).
        const cv::Vec4f& l1 = lines[(i + 3) % 4];
        const cv::Vec4f& l2 = lines[i];
        double det = double(l1[0]) * (-l2[1]) - double(l1[1]) * (-l2[0]);
        if (std::fabs(det) < 1e-6) return c;
        double rx = l2[2] - l1[2], ry = l2[3] - l1[3];
        double t = (rx * (-l2[1]) - ry * (-l2[0])) / det;
        out[i] = cv::Point2f(float(l1[2] + t * l1[0]), float(l1[3] + t * l1[1]));
        if (!std::isfinite(out[i].x) || !std::isfinite(out[i].y) || length(out[i], c[i]) > 3 * kReach) return c;
    }
    std::vector<cv::Point2f> poly(out.begin(), out.end());
    if (!cv::isContourConvex(poly)) return c;
    return out;
}

// Share of the points along the segment from a to b with a clear brightness
// step across the segment within `reach` pixels of it: a strong step whose
// direction is within about 30 degrees of the segment's normal. A textured
// desk or cloth has steps everywhere, turned every way; a straight edge's
// all point across it. Points outside the frame count as missing. `samples`
// points are tried (by default one every three pixels).
float segmentSupport(cv::Point2f a, cv::Point2f b, const cv::Mat& dx, const cv::Mat& dy, int reach = 2, int samples = 0) {
    const float len = float(length(a, b));
    if (len < 1) return 0;
    const cv::Point2f n((b - a).y / len, -(b - a).x / len);
    const int steps = samples > 0 ? samples : std::max(2, int(len / 3));
    int hits = 0;
    for (int s = 0; s < steps; ++s) {
        const cv::Point2f p = a + (b - a) * ((s + 0.5f) / steps);
        for (int o = -reach; o <= reach; ++o) {
            const int x = nearestPixel(p.x + n.x * o), y = nearestPixel(p.y + n.y * o);
            if (x < 0 || y < 0 || x >= dx.cols || y >= dx.rows) continue;
            const float gx = dx.at<float>(y, x), gy = dy.at<float>(y, x);
            const float across = std::fabs(gx * n.x + gy * n.y);
            if (across >= 2 * kEdgeStep && across * across >= 0.75f * (gx * gx + gy * gy)) {
                ++hits;
                break;
            }
        }
    }
    return float(hits) / float(steps);
}

// The steps the search of an outline's side takes over image pixels.
struct SideEdges {
    const cv::Mat& dx;
    const cv::Mat& dy;
    const cv::Mat& gradient;
};

// The outline with side i (c[i] to c[i+1]) moved onto the straight edge
// found with its ends on the neighbouring sides' lines, between `from` and
// `to` times those sides' lengths past c[i] and c[i+1] (negative: back
// along them). The two ends are tried coarsely, a few points along each
// line, then the side is put on its edge. Nothing when no edge shows along
// most of the moved side.
// Side i of an outline (c[i] to c[i+1]) whose ends slide along the lines of
// the sides beside it: startAt(t) is c[i] moved t pixels on past it along
// the side that ends there (negative: back along that side), endAt(t) the
// same for c[i+1] along the side that starts there.
struct SlidingSide {
    cv::Point2f a, b;          // the side's ends
    float ka = 0, kb = 0;      // the lengths of the sides beside it
    cv::Point2f ua, ub;        // unit steps on past a and b
    SlidingSide(const Corners& c, int i) : a(c[size_t(i)]), b(c[size_t((i + 1) % 4)]) {
        const cv::Point2f before = c[size_t((i + 3) % 4)], after = c[size_t((i + 2) % 4)];
        ka = float(length(before, a));
        kb = float(length(after, b));
        if (ka > 0) ua = (a - before) / ka;
        if (kb > 0) ub = (b - after) / kb;
    }
    cv::Point2f startAt(float t) const { return a + ua * t; }
    cv::Point2f endAt(float t) const { return b + ub * t; }
};

std::optional<Corners> movedSide(const Corners& c, int i, float from, float to, const SideEdges& edges) {
    const SlidingSide side(c, i);
    const float ka = side.ka, kb = side.kb;
    if (ka < 16 || kb < 16 || length(side.a, side.b) < 16) return std::nullopt;
    const float stepA = std::max(3.0f, 0.04f * ka), stepB = std::max(3.0f, 0.04f * kb);
    float foundSupport = 0.6f;
    std::optional<std::pair<cv::Point2f, cv::Point2f>> found;
    for (float ta = from * ka; ta <= to * ka; ta += stepA) {
        for (float tb = from * kb; tb <= to * kb; tb += stepB) {
            const cv::Point2f na = side.startAt(ta), nb = side.endAt(tb);
            const float support = segmentSupport(na, nb, edges.dx, edges.dy, 3, 16);
            if (support > foundSupport) {
                foundSupport = support;
                found = {na, nb};
            }
        }
    }
    if (!found) return std::nullopt;
    Corners out = c;
    out[size_t(i)] = found->first;
    out[size_t((i + 1) % 4)] = found->second;
    out = refine(out, edges.gradient);
    if (segmentSupport(out[size_t(i)], out[size_t((i + 1) % 4)], edges.dx, edges.dy, 3) < 0.7f) return std::nullopt;
    return out;
}

// A page folded in two and opened again, lit from one side: one half lies
// in shadow, and its outline against the desk is lost where the shadow is
// as dark as the desk. The lit half is found; its side along the fold has
// visible edges running on straight past both its ends, to a far side that
// shows along most of its length. That whole outline may be the page.
// Nothing when no side of the outline continues so.
std::optional<Corners> acrossTheFold(const Corners& c, const SideEdges& edges) {
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = c[size_t(i)], b = c[size_t((i + 1) % 4)];
        const cv::Point2f before = c[size_t((i + 3) % 4)], after = c[size_t((i + 2) % 4)];
        // Only where both neighbouring sides carry on as edges past the fold:
        // around a page on a desk they end at its corners.
        if (segmentSupport(a, a + (a - before) * 0.4f, edges.dx, edges.dy, 2, 12) < 0.4f ||
            segmentSupport(b, b + (b - after) * 0.4f, edges.dx, edges.dy, 2, 12) < 0.4f)
            continue;
        // A page is folded about in the middle: its other half is about as
        // wide as the lit one, and seen at another angle.
        auto whole = movedSide(c, i, 0.75f, 1.3f, edges);
        if (!whole) continue;
        // The sides along the shadowed half show where it is lighter or
        // darker than the desk.
        const cv::Point2f na = (*whole)[size_t(i)], nb = (*whole)[size_t((i + 1) % 4)];
        if (segmentSupport(a, na, edges.dx, edges.dy, 3) >= 0.4f && segmentSupport(b, nb, edges.dx, edges.dy, 3) >= 0.4f)
            return whole;
    }
    return std::nullopt;
}

// An outline with a side along the frame's border (an open book's spread, a
// page running out of the picture with the desk beside it) may hold the
// page behind a straight edge further in: the book's fold, the page's own
// side. The outline with that side moved in onto the edge; nothing when no
// such edge shows.
std::optional<Corners> inFromTheBorder(const Corners& c, float W, float H, const SideEdges& edges) {
    const float mx = 0.02f * W, my = 0.02f * H;
    auto side = [&](cv::Point2f p) {
        return (p.x <= mx ? 1 : 0) | (p.x >= W - 1 - mx ? 2 : 0) | (p.y <= my ? 4 : 0) | (p.y >= H - 1 - my ? 8 : 0);
    };
    for (int i = 0; i < 4; ++i) {
        if (!(side(c[size_t(i)]) & side(c[size_t((i + 1) % 4)]))) continue;
        if (auto inner = movedSide(c, i, -0.6f, -0.03f, edges)) return inner;
    }
    return std::nullopt;
}

// How much lighter the picture is just inside side i of the outline than
// just outside it (grey levels, the mean along the side): paper against
// the desk is lighter inside; a line of text seen from below is not.
double lighterInside(const Corners& c, int i, const cv::Mat& grey) {
    const cv::Point2f centre = 0.25f * (c[0] + c[1] + c[2] + c[3]);
    const cv::Point2f a = c[size_t(i)], b = c[size_t((i + 1) % 4)], d = b - a;
    const float len = std::hypot(d.x, d.y);
    if (len < 1) return 0;
    cv::Point2f n(-d.y / len, d.x / len);
    if ((0.5f * (a + b) - centre).dot(n) > 0) n = -n;  // inwards
    const cv::Rect frame(0, 0, grey.cols, grey.rows);
    double sum = 0;
    int count = 0;
    for (int k = 1; k < 20; ++k) {
        const cv::Point2f p = a + d * (float(k) / 20);
        const cv::Point in(p + n * 4.0f), out(p - n * 4.0f);
        if (!frame.contains(in) || !frame.contains(out)) continue;
        sum += double(grey.at<std::uint8_t>(in)) - double(grey.at<std::uint8_t>(out));
        ++count;
    }
    return count ? sum / count : 0;
}

// A side of the outline that runs across the picture rather than along an
// edge (an open book's page whose top was taken along the curled top of the
// page beside it) moved in onto the straight edge beside it, where the
// paper inside is lighter than what lies outside. Sides are only moved
// inwards: outwards, a curled page's chord would be taken for its side.
// Nothing when no side moves.
std::optional<Corners> inOntoStraightSides(const Corners& c, const SideEdges& edges, const cv::Mat& grey) {
    Corners out = c;
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        if (segmentSupport(out[size_t(i)], out[size_t((i + 1) % 4)], edges.dx, edges.dy, 3) >= 0.6f) continue;
        auto inner = movedSide(out, i, -0.15f, 0.01f, edges);
        if (!inner || lighterInside(*inner, i, grey) < 10) continue;
        out = *inner;
        moved = true;
    }
    if (!moved) return std::nullopt;
    return out;
}

// A side of the outline that runs across the paper rather than along its
// edge (a page's bottom curling away, its edge lower down) moved out onto
// the edge, where the neighbouring sides' edges carry on past both corners
// to it and the paper inside is lighter. A curled page's side bowing out
// between its corners is not taken: the sides beside it end at the
// corners.
std::optional<Corners> outPastTheCorners(const Corners& c, const SideEdges& edges, const cv::Mat& grey) {
    Corners out = c;
    bool moved = false;
    // The neighbouring edges must show over a stretch that can be judged.
    const float shortest = 0.02f * float(std::max(grey.cols, grey.rows));
    for (int i = 0; i < 4; ++i) {
        const size_t a = size_t(i), b = size_t((i + 1) % 4);
        if (segmentSupport(out[a], out[b], edges.dx, edges.dy, 3) >= 0.6f) continue;
        auto outer = movedSide(out, i, 0.01f, 0.12f, edges);
        if (!outer || lighterInside(*outer, i, grey) < 10) continue;
        if (length(out[a], (*outer)[a]) < shortest || length(out[b], (*outer)[b]) < shortest) continue;
        if (segmentSupport(out[a], (*outer)[a], edges.dx, edges.dy, 3) < 0.5f ||
            segmentSupport(out[b], (*outer)[b], edges.dx, edges.dy, 3) < 0.5f)
            continue;
        out = *outer;
        moved = true;
    }
    if (!moved) return std::nullopt;
    return out;
}

// Share of the points along the segment from a to b where the picture shows
// a fold: a line darker, by `depth` grey levels, than the paper a few pixels
// to either side of it.
float foldSupport(cv::Point2f a, cv::Point2f b, const cv::Mat& grey, int depth) {
    const float len = float(length(a, b));
    if (len < 1) return 0;
    const cv::Point2f n((b - a).y / len, -(b - a).x / len);
    const float apart = std::max(3.0f, 0.005f * float(std::max(grey.cols, grey.rows)));
    const cv::Rect frame(0, 0, grey.cols, grey.rows);
    auto at = [&](cv::Point2f p) { return int(grey.at<std::uint8_t>(cv::Point(p))); };
    constexpr int kSamples = 32;
    int hits = 0;
    for (int s = 0; s < kSamples; ++s) {
        const cv::Point2f p = a + (b - a) * ((s + 0.5f) / kSamples);
        for (int o = -1; o <= 1; ++o) {
            const cv::Point2f q = p + n * float(o), l = q - n * apart, r = q + n * apart;
            if (!frame.contains(cv::Point(l)) || !frame.contains(cv::Point(r)) || !frame.contains(cv::Point(q))) continue;
            if (std::min(at(l), at(r)) - at(q) >= depth) {
                ++hits;
                break;
            }
        }
    }
    return float(hits) / kSamples;
}

// An open book's page seen with the page beside it: its outline may run
// past the fold, over the other page, along a side that is then no lighter
// inside than outside while the page is clearly lighter than what lies
// around it along its other three sides. Such a side is moved in onto the
// fold, the thin darker line just inside it (within 7% of the neighbouring
// sides). Nothing when no side moves.
std::optional<Corners> inOntoTheFold(const Corners& c, const cv::Mat& grey) {
    constexpr double kPaperAround = 40, kNoPaper = 25;
    constexpr float kReach = 0.07f, kFoldShown = 0.4f;
    constexpr int kFoldDepth = 8;
    std::array<double, 4> paper;
    for (int i = 0; i < 4; ++i) paper[size_t(i)] = lighterInside(c, i, grey);
    Corners out = c;
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        double others = std::numeric_limits<double>::max();
        for (int k = 0; k < 4; ++k)
            if (k != i) others = std::min(others, paper[size_t(k)]);
        if (paper[size_t(i)] >= kNoPaper || others < kPaperAround) continue;
        const SlidingSide side(c, i);
        const float ka = side.ka, kb = side.kb;
        if (ka < 16 || kb < 16) continue;
        // Back along the neighbouring sides, two pixels at a time, then a
        // pixel either way around the best.
        float best = 0, bestA = 0, bestB = 0;
        auto tryFold = [&](float ta, float tb) {
            const float shown = foldSupport(side.startAt(-ta), side.endAt(-tb), grey, kFoldDepth);
            if (shown > best) best = shown, bestA = ta, bestB = tb;
        };
        const float firstA = std::max(1.0f, 0.01f * ka), firstB = std::max(1.0f, 0.01f * kb);
        for (float ta = firstA; ta <= kReach * ka; ta += 2)
            for (float tb = firstB; tb <= kReach * kb; tb += 2) tryFold(ta, tb);
        if (best <= 0) continue;
        const float coarseA = bestA, coarseB = bestB;
        for (float da : {-1.0f, 0.0f, 1.0f})
            for (float db : {-1.0f, 0.0f, 1.0f})
                if (da != 0 || db != 0) tryFold(std::max(firstA, coarseA + da), std::max(firstB, coarseB + db));
        if (best <= kFoldShown) continue;
        out[size_t(i)] = side.startAt(-bestA);
        out[size_t((i + 1) % 4)] = side.endAt(-bestB);
        moved = true;
    }
    if (!moved) return std::nullopt;
    return out;
}

bool sameOutline(const Corners& a, const Corners& b, double tolerance) {
    for (int i = 0; i < 4; ++i) {
        if (length(a[i], b[i]) > tolerance) return false;
    }
    return true;
}

// The mean of each K x K block of an 8-bit image of CN channels whose sides
// are whole multiples of K, rounded half up (columns summed a row band at a
// time, then each block's K columns).
template <int K, int CN>
void shrinkByBlocks(const cv::Mat& in, cv::Mat& out) {
    const int ow = in.cols / K, oh = in.rows / K, rowLength = in.cols * CN;
    out.create(oh, ow, in.type());
    std::vector<std::uint16_t> columns(static_cast<size_t>(rowLength));
    constexpr std::uint32_t area = K * K, half = area / 2;
    for (int y = 0; y < oh; ++y) {
        std::uint16_t* c = columns.data();
        const std::uint8_t* first = in.ptr<std::uint8_t>(y * K);
        for (int i = 0; i < rowLength; ++i) c[i] = first[i];
        for (int j = 1; j < K; ++j) {
            const std::uint8_t* row = in.ptr<std::uint8_t>(y * K + j);
            for (int i = 0; i < rowLength; ++i) c[i] = std::uint16_t(c[i] + row[i]);
        }
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < ow; ++x) {
            const std::uint16_t* block = c + x * K * CN;
            for (int ch = 0; ch < CN; ++ch) {
                std::uint32_t sum = 0;
                for (int j = 0; j < K; ++j) sum += block[j * CN + ch];
                o[x * CN + ch] = std::uint8_t((sum + half) / area);
            }
        }
    }
}

// The frame at `size` by area averaging (INTER_AREA). Full HD frames
// (1920 x 1080 either way round) shrink to the working size by a whole
// factor of 3, which OpenCV does without its vector code: those are done
// block by block, with the same result.
void shrinkFrame(const cv::Mat& frame, cv::Size size, cv::Mat& out) {
    if (frame.cols == 3 * size.width && frame.rows == 3 * size.height) {
        switch (frame.channels()) {
            case 1: shrinkByBlocks<3, 1>(frame, out); return;
            case 3: shrinkByBlocks<3, 3>(frame, out); return;
            case 4: shrinkByBlocks<3, 4>(frame, out); return;
            default: break;
        }
    }
    cv::resize(frame, out, size, 0, 0, cv::INTER_AREA);
}

// How white each pixel is: its darkest colour channel. Paper is light in
// all three; a brightly coloured folder or desk, as light as paper to the
// eye, is dark in at least one.
void whiteness(const cv::Mat& colour, cv::Mat& out) {
    const int cn = colour.channels();
    if (cn != 3 && cn != 4) {
        cv::Mat channels[4];
        cv::split(colour, channels);
        cv::min(channels[0], channels[1], out);
        cv::min(out, channels[2], out);
        return;
    }
    // One pass over the pixels rather than the channels split apart first.
    out.create(colour.size(), CV_8U);
    for (int y = 0; y < colour.rows; ++y) {
        const std::uint8_t* in = colour.ptr<std::uint8_t>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        int x = 0;
#if CV_SIMD128
        for (; x <= colour.cols - 16; x += 16) {
            cv::v_uint8x16 a, b, c, d;
            if (cn == 3) cv::v_load_deinterleave(in + x * 3, a, b, c);
            else cv::v_load_deinterleave(in + x * 4, a, b, c, d);
            cv::v_store(o + x, cv::v_min(cv::v_min(a, b), c));
        }
#endif
        for (; x < colour.cols; ++x) {
            const std::uint8_t* p = in + x * cn;
            o[x] = std::min(std::min(p[0], p[1]), p[2]);
        }
    }
}

}  // namespace

// What a live detector keeps from one frame to the next: the finds of its
// colour-channel searches, each with the frame it was made on, and the
// channel it searches next.
struct LiveRectangleDetector::State {
    std::unique_ptr<FrameImages> images;
    cv::Size size;
    int type = -1;
    long frame = 0;
    int nextChannel = 0;
    std::array<std::vector<QuadCandidate>, 3> finds;
    std::array<long, 3> searchedOn{-1, -1, -1};
    // The frame the next channel's edge maps (in the images) were made on.
    long mappedOn = -1;
};

namespace {

// The request on one frame. Without `state` every search runs on the
// frame; with it, the colour-channel search takes one channel a frame, in
// turn, and the finds of the other channels' searches on the frames just
// before are weighed with its own (each outline is placed again on this
// frame's edges before it is judged).
std::vector<RectangleObservation> detectInFrame(const cv::Mat& frame, const DetectRectanglesRequest& request,
                                                LiveRectangleDetector::State* state) {
    FrameImages own;
    FrameImages& images = state ? *state->images : own;
    std::vector<RectangleObservation> result;
    if (frame.empty() || frame.dims != 2 || frame.depth() != CV_8U) return result;
    try {
        cv::Mat& work = images.work;
        const int longest = std::max(frame.cols, frame.rows);
        const cv::Mat* shrunk = &frame;
        if (longest > kMaximumFrameSide) {
            double f = double(kMaximumFrameSide) / longest;
            cv::Size size(std::max(1, int(std::lround(frame.cols * f))), std::max(1, int(std::lround(frame.rows * f))));
            shrinkFrame(frame, size, images.shrunk);
            shrunk = &images.shrunk;
        }
        blurForQuadSearch(*shrunk, work);
        const float W = float(work.cols), H = float(work.rows);

        cv::Mat& grey = images.grey;
        if (work.channels() == 1) work.copyTo(grey);
        else whiteness(work, grey);

        // First the smoothed whiteness (and the brightness steps the sides are
        // judged by); the finder's colour channels only when that found no
        // outline that clearly looks like a page.
        std::vector<QuadCandidate> smoothed;
        std::vector<std::vector<cv::Point>> smoothedEdgeContours;
        cv::Mat &dx = images.dx, &dy = images.dy, &gradient = images.gradient, &strength = images.strength;
        cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& tasks) {
            for (int task = tasks.start; task < tasks.end; ++task) {
                if (task == 0) addSmoothedCandidates(grey, smoothed, smoothedEdgeContours, images);
                else brightnessSteps(grey, dx, dy, gradient, strength);
            }
        }, 2);

        const double minSide = request.minimumSize * std::min(W, H);
        const double tolerance = 0.02 * std::max(W, H);
        std::vector<Corners> corners;
        std::vector<float> confidence;
        std::vector<double> score;
        // Outlines narrower than the request allows are kept aside: one may
        // be the lit half of a folded page.
        std::vector<Corners> narrow;
        std::vector<double> narrowScore;
        auto consider = [&](const std::vector<QuadCandidate>& candidates) {
            for (const auto& q : candidates) {
                const Corners found = ordered(q);
                if (hugsFrame(found, W, H)) continue;
                // The finders give the same outline many times over: one look each.
                auto seen = [&](const Corners& k) { return sameOutline(k, found, tolerance / 2); };
                if (std::any_of(corners.begin(), corners.end(), seen) || std::any_of(narrow.begin(), narrow.end(), seen))
                    continue;
                Corners c = refine(found, gradient);
                double width = std::min(length(c[0], c[1]), length(c[3], c[2]));
                double height = std::min(length(c[1], c[2]), length(c[0], c[3]));
                if (std::min(width, height) < minSide) continue;
                double aspect = std::min(width, height) / std::max(width, height);
                const bool tooNarrow = aspect < request.minimumAspectRatio;
                if (aspect > request.maximumAspectRatio) continue;
                if (maxCornerDeviationDegrees(c) > request.quadratureTolerance) continue;
                const int borderSides = sidesOnBorder(c, W, H);
                if (hugsFrame(c, W, H)) continue;
                auto sides = sideSupport(c, strength);
                float conf = (sides[0] + sides[1] + sides[2] + sides[3]) / 4;
                if (conf < request.minimumConfidence) continue;
                std::vector<cv::Point2f> poly(c.begin(), c.end());
                const double share = std::fabs(cv::contourArea(poly)) / (double(W) * H);
                const double look = pageScore(sides, paperLook(c, grey), share, borderSides);
                if (tooNarrow) {
                    narrow.push_back(c);
                    narrowScore.push_back(look);
                    continue;
                }
                corners.push_back(c);
                confidence.push_back(conf);
                score.push_back(look);
            }
        };
        consider(smoothed);
        const int channels = std::min(work.channels(), 3);
        if (state && (state->size != work.size() || state->type != work.type())) {
            // A new start, on the same images (this frame's are in them).
            std::unique_ptr<FrameImages> kept = std::move(state->images);
            *state = LiveRectangleDetector::State{};
            state->images = std::move(kept);
            state->size = work.size();
            state->type = work.type();
        }
        if (score.empty() || *std::max_element(score.begin(), score.end()) < kClearPageScore) {
            if (state) {
                // Half a channel's search a frame, the session's first
                // included: its edge maps on one frame, the outlines on them
                // on the next.
                const int c = state->nextChannel % channels;
                auto fresh = [&](size_t k) {
                    return state->searchedOn[k] >= 0 && state->frame - state->searchedOn[k] < 2 * channels;
                };
                if (state->mappedOn < 0 || state->mappedOn != state->frame - 1) {
                    channelEdgeMaps(work, c, state->images->channelMaps);
                    state->mappedOn = state->frame;
                }
                if (state->mappedOn != state->frame) {
                    state->finds[size_t(c)].clear();
                    searchChannelEdgeMaps(state->images->channelMaps, state->finds[size_t(c)]);
                    state->searchedOn[size_t(c)] = state->frame;
                    state->mappedOn = -1;
                    state->nextChannel = (c + 1) % channels;
                }
                // In channel order, as when all are searched on one frame.
                for (size_t k = 0; k < size_t(channels); ++k)
                    if (fresh(k)) consider(state->finds[k]);
            } else {
                std::vector<QuadCandidate> found[3];
                cv::parallel_for_(cv::Range(0, channels), [&](const cv::Range& range) {
                    for (int c = range.start; c < range.end; ++c) detectQuadCandidatesInChannel(work, c, found[c]);
                }, channels);
                for (int c = 0; c < channels; ++c) consider(found[c]);
            }
        }
        if (state) ++state->frame;
        // The best outline may be the lit half of a folded page, or run
        // along the border past the page's side: the whole page, or the page
        // inside, when its outline shows, is weighed with the others.
        const SideEdges edges{dx, dy, gradient};
        auto weigh = [&](const std::optional<Corners>& other) {
            if (!other) return;
            QuadCandidate q;
            for (const auto& p : *other) q.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
            consider({q});
        };
        const auto bestNarrow = std::max_element(narrowScore.begin(), narrowScore.end());
        const auto best = std::max_element(score.begin(), score.end());
        if (bestNarrow != narrowScore.end() && (best == score.end() || *bestNarrow > *best))
            weigh(acrossTheFold(narrow[size_t(bestNarrow - narrowScore.begin())], edges));
        else if (best != score.end()) {
            const Corners bestOutline = corners[size_t(best - score.begin())];
            weigh(acrossTheFold(bestOutline, edges));
            weigh(inFromTheBorder(bestOutline, W, H, edges));
        }
        // The best outline so far with its sides that lie on no edge moved
        // in onto the page's own, or out onto it past the corners.
        if (const auto top = std::max_element(score.begin(), score.end()); top != score.end()) {
            const Corners topOutline = corners[size_t(top - score.begin())];
            weigh(inOntoStraightSides(topOutline, edges, grey));
            weigh(outPastTheCorners(topOutline, edges, grey));
        }
        // Still nothing that clearly looks like a page: its outline may not
        // close (a thumb over a card's corner), so outlines are put together
        // from the straight edges as well.
        if (score.empty() || *std::max_element(score.begin(), score.end()) < kClearPageScore) {
            std::vector<QuadCandidate> open;
            addOpenOutlines(smoothedEdgeContours, minSide, open);
            consider(open);
        }
        if (corners.empty()) return result;

        // Best first: the outline that looks most like the page.
        std::vector<size_t> order(corners.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return score[a] > score[b]; });

        // The best outline of an open book's page ends at the fold.
        if (auto inner = inOntoTheFold(corners[order[0]], grey)) corners[order[0]] = *inner;

        std::vector<Corners> kept;
        for (size_t i : order) {
            const Corners& c = corners[i];
            bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const Corners& k) { return sameOutline(k, c, tolerance); });
            if (duplicate) continue;
            kept.push_back(c);
            auto norm = [&](cv::Point2f p) { return cv::Point2f(p.x / W, 1.0f - p.y / H); };
            result.push_back({norm(c[0]), norm(c[1]), norm(c[2]), norm(c[3]), confidence[i]});
            if (request.maximumObservations > 0 && int(result.size()) >= request.maximumObservations) break;
        }
    } catch (const cv::Exception&) {
        result.clear();
    }
    return result;
}

}  // namespace

std::vector<RectangleObservation> detectRectangles(const cv::Mat& frame, const DetectRectanglesRequest& request) {
    return detectInFrame(frame, request, nullptr);
}

LiveRectangleDetector::LiveRectangleDetector(const DetectRectanglesRequest& request)
    : request_(request), state_(std::make_unique<State>()) {
    state_->images = takeFrameImages();
}

LiveRectangleDetector::~LiveRectangleDetector() { leaveFrameImages(std::move(state_->images)); }

std::vector<RectangleObservation> LiveRectangleDetector::detect(const cv::Mat& frame) {
    return detectInFrame(frame, request_, state_.get());
}

}  // namespace vision
