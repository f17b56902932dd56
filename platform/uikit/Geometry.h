/*
 * Does the 2D arithmetic behind layout, hit testing and drawing on small value types whose
 * operations return new values and leave their operands unchanged. Rectangles build on points and
 * sizes, and transforms map points, sizes or whole rectangles. Nothing is rounded or clamped, so a
 * result can have a negative size or a fraction of a point. Equality compares the doubles exactly.
 */
#pragma once
// Points, sizes, rectangles, insets and affine transforms in points (double).
#include <algorithm>
#include <cmath>

namespace uikit {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Offset {
    double horizontal = 0, vertical = 0;
    bool operator==(const Offset&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// Sizes may be negative. The min and max accessors put the edges in order (x 10 with width -4
// spans 6 to 10), while isEmpty() counts such a rectangle as empty, so intersects() and
// unionWith() pass over it.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // Half-open like the platform: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Strict comparisons: rectangles that only share an edge do not intersect.
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
               r.minY() < maxY();
    }
    Rect intersection(const Rect& r) const {
        // Without an overlap the result is the zero rectangle at (0, 0), wherever the operands
        // lie.
        if (!intersects(r)) return {};
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect unionWith(const Rect& r) const {
        // An empty operand is dropped, so its origin cannot stretch the result.
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // Negative amounts grow the rectangle. Insetting a width of 10 by 6 gives -2, which isEmpty()
    // then reports.
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
    }
    bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    // A positive angle turns the x axis towards the y axis, which is clockwise where y grows
    // downwards.
    static AffineTransform makeRotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // this then t (the platform's CGAffineTransformConcat(this, t)).
    AffineTransform concat(const AffineTransform& t) const {
        return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx,
                tx * t.b + ty * t.d + t.ty};
    }
    // The new step goes before the existing ones: a translation by (10, 0) then scaled(2, 2) takes
    // (1, 1) to (12, 2), so the translation itself is not scaled.
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform translated(double x, double y) const { return makeTranslation(x, y).concat(*this); }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // A size has no position, so tx and ty are left out. A rotation can make the result negative.
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    AffineTransform inverted() const {
        double det = a * d - b * c;
        // A transform that flattens the plane, such as a scale by 0, has no inverse and is
        // returned as it is.
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // The bounding box of a rectangle under the transform.
    Rect applyToRect(const Rect& r) const {
        // All four corners are needed, since under rotation any of them can become an extreme: a
        // quarter turn takes a 4 x 2 rectangle at the origin to about x -2 to 0, y 0 to 4.
        Point p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                      apply({r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool operator==(const AffineTransform&) const = default;
};

// Single bits to be combined with |, which yields a plain unsigned value; 15 is 1 + 2 + 4 + 8.
enum RectCorner : unsigned {
    RectCornerTopLeft = 1,
    RectCornerTopRight = 2,
    RectCornerBottomLeft = 4,
    RectCornerBottomRight = 8,
    RectCornerAllCorners = 15,
};

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1,
    AutoresizingFlexibleWidth = 2,
    AutoresizingFlexibleRightMargin = 4,
    AutoresizingFlexibleTopMargin = 8,
    AutoresizingFlexibleHeight = 16,
    AutoresizingFlexibleBottomMargin = 32,
};

// The largest rectangle of the aspect ratio of `aspect` centred inside `bounding`.
inline Rect aspectFitRect(Size aspect, const Rect& bounding) {
    if (aspect.width <= 0 || aspect.height <= 0) return {bounding.center(), Size{0, 0}};
    // The smaller scale lets both sides fit: 200 x 100 in 100 x 100 takes 0.5 and gives 100 x 50,
    // placed 25 down.
    double s = std::min(bounding.width() / aspect.width, bounding.height() / aspect.height);
    double w = aspect.width * s, h = aspect.height * s;
    return {bounding.midX() - w / 2, bounding.midY() - h / 2, w, h};
}
// The smallest rectangle of that aspect ratio covering `bounding`, centred.
inline Rect aspectFillRect(Size aspect, const Rect& bounding) {
    if (aspect.width <= 0 || aspect.height <= 0) return bounding;
    // The larger scale leaves no gap: 200 x 100 over 100 x 100 takes 1, so 50 points stick out on
    // the left and on the right.
    double s = std::max(bounding.width() / aspect.width, bounding.height() / aspect.height);
    double w = aspect.width * s, h = aspect.height * s;
    return {bounding.midX() - w / 2, bounding.midY() - h / 2, w, h};
}

}  // namespace uikit
