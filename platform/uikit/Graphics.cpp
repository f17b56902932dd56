/*
 * Builds paths as lists of move, line, curve, arc and close elements, and answers geometric
 * questions about them. The factories and the drawing methods just store elements; nothing is
 * approximated until bounds, contains or an arc in transformed calls flatten, which turns the
 * outline into polygons. Angles are in radians with y pointing down, so growing angles run
 * clockwise on screen.
 */
#include "platform/uikit/Graphics.h"

#include <cmath>
#include <limits>

namespace uikit {

// Runs clockwise on screen from the top left, as roundedRect and oval also run clockwise.
// Overlapping shapes joined with append therefore add their windings in contains rather than
// cutting holes.
Path Path::rect(const Rect& r) {
    Path p;
    p.moveTo({r.minX(), r.minY()});
    p.lineTo({r.maxX(), r.minY()});
    p.lineTo({r.maxX(), r.maxY()});
    p.lineTo({r.minX(), r.maxY()});
    p.close();
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) { return roundedRect(r, RectCornerAllCorners, {radius, radius}); }

Path Path::roundedRect(const Rect& r, unsigned corners, Size radii) {
    double maxR = std::min(r.width(), r.height()) / 2;
    // One circular radius serves all chosen corners: the smaller of the two radii, capped at half
    // the shorter side. A 100 by 40 rect with radii 30 and 50 gets 20. Zero or negative radii give
    // a plain rect.
    double rad = std::max(0.0, std::min(std::min(radii.width, radii.height), maxR));
    if (rad <= 0 || corners == 0) return rect(r);
    // A corner not chosen gets radius 0, so its two edges meet at the sharp corner and no arc is
    // added.
    auto R = [&](unsigned c) { return (corners & c) ? rad : 0.0; };
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    Path p;
    double tl = R(RectCornerTopLeft), tr = R(RectCornerTopRight), br = R(RectCornerBottomRight),
           bl = R(RectCornerBottomLeft);
    p.moveTo({x0 + tl, y0});
    p.lineTo({x1 - tr, y0});
    // With y down, -pi/2 points up and 0 points right, so this arc leaves the top edge and lands
    // on the right edge, where the next line starts.
    if (tr > 0) p.addArc({x1 - tr, y0 + tr}, tr, -M_PI / 2, 0, true);
    p.lineTo({x1, y1 - br});
    if (br > 0) p.addArc({x1 - br, y1 - br}, br, 0, M_PI / 2, true);
    p.lineTo({x0 + bl, y1});
    if (bl > 0) p.addArc({x0 + bl, y1 - bl}, bl, M_PI / 2, M_PI, true);
    p.lineTo({x0, y0 + tl});
    if (tl > 0) p.addArc({x0 + tl, y0 + tl}, tl, M_PI, 3 * M_PI / 2, true);
    p.close();
    return p;
}

Path Path::oval(const Rect& r) {
    // Four cubic quarter curves (kappa), so ellipses stay exact under any scale.
    const double k = 0.5522847498;
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    Path p;
    // Starts at the right and goes through bottom, left and top. For a 100 by 50 rect at the
    // origin, the first quarter runs from (100, 25) to (50, 50) with controls near (100, 38.8) and
    // (77.6, 50).
    p.moveTo({cx + rx, cy});
    p.curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    p.curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    p.curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    p.curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    p.close();
    return p;
}

Path Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Path p;
    // No move comes first; flatten takes the arc's own first point as the start of the outline.
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

namespace {
Path::Element element(Path::Op op, Point a = {}, Point b = {}, Point c = {}) {
    Path::Element e;
    e.op = op;
    e.p[0] = a, e.p[1] = b, e.p[2] = c;
    return e;
}
}  // namespace

void Path::moveTo(Point p) { elements_.push_back(element(Op::Move, p)); }
void Path::lineTo(Point p) { elements_.push_back(element(Op::Line, p)); }
void Path::curveTo(Point c1, Point c2, Point end) { elements_.push_back(element(Op::Curve, c1, c2, end)); }
void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Element e = element(Op::Arc, center);
    e.radius = radius;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    elements_.push_back(e);
}
void Path::close() { elements_.push_back(element(Op::Close)); }
// Without a leading Move, the added elements continue the current sub-path instead of starting a
// new one.
void Path::append(const Path& other) { elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end()); }

namespace {
// The outline as polygons (one per sub-path), arcs and curves flattened.
std::vector<std::vector<Point>> flatten(const std::vector<Path::Element>& els) {
    std::vector<std::vector<Point>> polys;
    std::vector<Point> cur;
    // The current point, from which a curve starts; each drawing step has to update it.
    Point last{};
    auto flush = [&] {
        if (!cur.empty()) polys.push_back(cur);
        cur.clear();
    };
    for (auto& e : els) {
        switch (e.op) {
            case Path::Op::Move:
                flush();
                cur.push_back(e.p[0]);
                last = e.p[0];
                break;
            case Path::Op::Line:
                cur.push_back(e.p[0]);
                last = e.p[0];
                break;
            case Path::Op::Curve: {
                Point p0 = last;
                // Starts at 1 because the curve's start point is already in the polygon from the
                // step before.
                for (int i = 1; i <= 16; ++i) {
                    double t = i / 16.0, u = 1 - t;
                    Point q{u * u * u * p0.x + 3 * u * u * t * e.p[0].x + 3 * u * t * t * e.p[1].x + t * t * t * e.p[2].x,
                            u * u * u * p0.y + 3 * u * u * t * e.p[0].y + 3 * u * t * t * e.p[1].y + t * t * t * e.p[2].y};
                    cur.push_back(q);
                }
                last = e.p[2];
                break;
            }
            case Path::Op::Arc: {
                double a0 = e.startAngle, a1 = e.endAngle;
                // The end angle is shifted by full turns until it lies in the drawing direction.
                // Clockwise from 3*pi/2 to 0 becomes 3*pi/2 to 2*pi, a quarter turn, not three
                // quarters backwards.
                if (e.clockwise) {
                    while (a1 < a0) a1 += 2 * M_PI;
                } else {
                    while (a1 > a0) a1 -= 2 * M_PI;
                }
                // Steps of about pi/32 give a half turn some 32 segments; the minimum of 2 keeps
                // very short arcs from dividing by zero.
                int n = std::max(2, int(std::fabs(a1 - a0) / (M_PI / 32)));
                // Index 0 is included, so a straight line joins the previous point to the start of
                // the arc.
                for (int i = 0; i <= n; ++i) {
                    double a = a0 + (a1 - a0) * i / n;
                    cur.push_back({e.p[0].x + e.radius * std::cos(a), e.p[0].y + e.radius * std::sin(a)});
                }
                last = cur.back();
                break;
            }
            case Path::Op::Close:
                if (!cur.empty()) last = cur.front();
                flush();
                // Drawing after a close continues from the sub-path's start point. If nothing
                // follows, the lone point left here changes neither bounds nor contains.
                cur.push_back(last);
                break;
        }
    }
    flush();
    return polys;
}
}  // namespace

Rect Path::bounds() const {
    // Measures points on the outline, not curve controls, so handles that reach outside the shape
    // do not enlarge the box.
    auto polys = flatten(elements_);
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    bool any = false;
    for (auto& poly : polys)
        for (auto& q : poly) {
            any = true;
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        }
    // An empty path gives a default Rect instead of the inverted limits set above.
    if (!any) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Counts edges that cross the point's height on one side of it, plus 1 for downward and minus 1
// for upward. In a clockwise square from 0 to 10, (5, 5) counts the right edge alone and gets 1,
// while (-5, 5) counts both sides and gets 0.
bool Path::contains(Point p) const {
    int winding = 0;
    for (auto& poly : flatten(elements_)) {
        for (size_t i = 0; i < poly.size(); ++i) {
            // The index wraps to the first point, so an open sub-path is tested as if closed.
            Point a = poly[i], b = poly[(i + 1) % poly.size()];
            // One end of the range includes equality and the other does not, so a vertex exactly
            // at the point's height is not counted twice.
            if (a.y <= p.y) {
                if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
            } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

// Move, line and curve elements keep their kind, because an affine map of a curve's control points
// gives the mapped curve. The result holds no Arc elements, and its arc segments stay as coarse as
// flatten made them, however far they are scaled up.
Path Path::transformed(const AffineTransform& t) const {
    Path out;
    for (auto e : elements_) {
        if (e.op == Op::Arc) {
            // Arcs under a non-uniform transform are flattened into lines.
            Path single;
            single.elements_.push_back(e);
            auto polys = flatten(single.elements_);
            for (auto& poly : polys)
                for (size_t i = 0; i < poly.size(); ++i) {
                    Point q = t.apply(poly[i]);
                    // Just an arc that opens the path needs a move; elsewhere its first point is
                    // joined by a line, as flatten does.
                    if (i == 0 && out.elements_.empty()) out.moveTo(q);
                    else out.lineTo(q);
                }
            continue;
        }
        // All three points are mapped whatever the kind; those an element does not use are ignored
        // by flatten.
        for (auto& q : e.p) q = t.apply(q);
        out.elements_.push_back(e);
    }
    return out;
}

}  // namespace uikit
