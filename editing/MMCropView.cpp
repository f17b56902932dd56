/*
 * Lets the user drag a four-cornered cut over a picture. Corner handles carry tags 1 to 4 (D, C,
 * B, A: top left, top right, bottom right, bottom left) and edge handles tags 5 to 8. A drag
 * chooses activePoint_, moveActivePointToLocation keeps the touch inside the bounds and moves one
 * corner or both ends of an edge, and placeMiddles puts the edge handles back between the corners.
 * During a drag the handles hold the truth while the fields a, b, c and d lag behind;
 * settleOutline brings them together when the drag ends.
 */
#include "editing/MMCropView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editing/ASMagnifierManger.h"
#include "platform/uikit/Device.h"
#include "shell/ui/VQColor.h"

using namespace uikit;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double dist(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }
Point add(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point sub(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point mul(Point p, double s) { return {p.x * s, p.y * s}; }
Point mid(Point p, Point q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }

bool isPhone() { return DeviceProfile::current().idiom == Idiom::Phone; }

}  // namespace

CropLine cropLineMake(Point start, Point end) { return {start, end}; }

// Solves for the fractions ua and ub along each segment where the two lines meet; the segments
// meet when both lie in 0 to 1, ends included. From (0,0)-(10,10) and (0,10)-(10,0), na and nb are
// -100 and den is -200, so both fractions are 0.5 and the answer is (5,5). Parallel lines and
// meetings outside the segments answer infinity, which cropLinesCross reads as no crossing. Lines
// lying on one another answer the middle of l1.
Point cropLineIntersection(const CropLine& l1, const CropLine& l2) {
    const double x1 = l1.start.x, y1 = l1.start.y, x2 = l1.end.x, y2 = l1.end.y;
    const double x3 = l2.start.x, y3 = l2.start.y, x4 = l2.end.x, y4 = l2.end.y;
    const double na = (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3);
    const double nb = (x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3);
    const double den = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    if (std::fabs(na) < 1e-4 && std::fabs(nb) < 1e-4 && std::fabs(den) < 1e-4) return mid(l1.start, l1.end);
    if (std::fabs(den) < 1e-4) return {kInf, kInf};
    const double ua = na / den, ub = nb / den;
    if (ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1) return {x1 + ua * (x2 - x1), y1 + ua * (y2 - y1)};
    return {kInf, kInf};
}

bool cropLinesCross(const CropLine& a, const CropLine& b) {
    Point p = cropLineIntersection(a, b);
    return p.x != kInf && p.y != kInf;
}

std::shared_ptr<MMCropView> MMCropView::initWithFrame(const Rect& frame) {
    auto v = std::shared_ptr<MMCropView>(new MMCropView());
    v->setup(frame);
    return v;
}

void MMCropView::setup(const Rect& frame) {
    setFrame(frame);
    const double w = frame.width(), h = frame.height();
    a = {0, h}, b = {w, h}, c = {w, 0}, d = {0, 0};
    // A corner on the picture's edge (a photo whose page fills it) keeps its
    // handle whole: drawn past the picture rather than cut to a quarter.
    setClipsToBounds(false);
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(true);
    setContentMode(ContentMode::Redraw);
    // The corners are made in tag order and placeCorners then makes the middles, so points_[i]
    // holds tag i + 1. getPoints, countPositiveTurns and findPointAtLocation rely on that order.
    for (int tag = 1; tag <= 4; ++tag) makeCorner(tag);
    placeCorners();
    std::weak_ptr<MMCropView> weak = std::static_pointer_cast<MMCropView>(self());
    auto pan = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->MovePoint(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan);
}

// Handles on the picture's edge stick out of the bounds; without this margin their outer part
// would take no touches.
bool MMCropView::pointInside(Point p) const {
    // Half the largest handle (the middles, 32 points) around the picture.
    constexpr double kReach = 16;
    const Rect b = bounds();
    return p.x >= b.minX() - kReach && p.x <= b.maxX() + kReach && p.y >= b.minY() - kReach && p.y <= b.maxY() + kReach;
}

ViewPtr MMCropView::makeCorner(int tag) {
    auto& slot = handles_[tag - 1];
    if (slot) return slot;
    slot = std::make_shared<View>(Rect{0, 0, 18, 18});
    slot->tag = tag;
    points_.push_back(slot);
    std::weak_ptr<MMCropView> weak = std::static_pointer_cast<MMCropView>(self());
    auto pan = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->PanA(static_cast<PanGestureRecognizer&>(g));
    });
    slot->addGestureRecognizer(pan);
    return slot;
}

ViewPtr MMCropView::makeMiddle(int tag) {
    auto& slot = handles_[tag - 1];
    if (slot) return slot;
    slot = std::make_shared<View>(Rect{0, 0, 32, 32});
    slot->tag = tag;
    slot->setAlpha(0.5);
    slot->setBackgroundColor(Color::clear());
    points_.push_back(slot);
    std::weak_ptr<MMCropView> weak = std::static_pointer_cast<MMCropView>(self());
    auto pan = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->PanE(static_cast<PanGestureRecognizer&>(g));
    });
    slot->addGestureRecognizer(pan);
    return slot;
}

ViewPtr MMCropView::handleWithTag(int tag) const {
    if (tag < 1 || tag > 8) return nullptr;
    return handles_[tag - 1];
}

Point MMCropView::centreOf(int tag) const {
    auto h = handleWithTag(tag);
    return h ? h->center() : Point{};
}

std::array<Point, 4> MMCropView::cornerCentres() const {
    return {centreOf(1), centreOf(2), centreOf(3), centreOf(4)};
}

// Puts all four corners where the fields a to d say, not where a drag has left them. Calling it,
// or one of the corner setters below, in the middle of a drag would throw the dragged corner back
// to its old place.
void MMCropView::placeCorners() {
    const Point at[4] = {d, c, b, a};  // tags 1..4
    for (int tag = 1; tag <= 4; ++tag) {
        auto& h = handles_[tag - 1];
        h->setFrame({at[tag - 1].x - 9, at[tag - 1].y - 9, 18, 18});
        h->layer().cornerRadius = 9;
        h->setClipsToBounds(true);
        h->layer().borderWidth = 2;
        h->layer().borderColor = VQColor::VQMainColor();
        // Only a clear background is replaced, so a handle coloured by findPointAtLocation keeps
        // its colour.
        if (h->backgroundColor() == Color::clear()) h->setBackgroundColor(Color::white());
        h->setAlpha(1);
        if (h->superviewRaw() == this) bringSubviewToFront(h);
        else addSubview(h);
    }
    placeMiddles();
}

void MMCropView::placeMiddles() {
    if (!handles_[0]) return;
    const Point A = centreOf(4), B = centreOf(3), C = centreOf(2), D = centreOf(1);
    // The order fixes the meaning of tags 5 to 8, and of currentIndex_ 4 to 7: the bottom, right,
    // top and left edge. canMove and movePointsForMiddle switch on the same order.
    const Point at[4] = {mid(A, B), mid(B, C), mid(C, D), mid(A, D)};  // E, F, G, H
    for (int tag = 5; tag <= 8; ++tag) {
        auto h = makeMiddle(tag);
        h->setFrame({at[tag - 5].x - 16, at[tag - 5].y - 16, 32, 32});
        if (h->superviewRaw() == this) bringSubviewToFront(h);
        else addSubview(h);
    }
}

void MMCropView::topLeftCornerToCGPoint(Point p) {
    d = p;
    placeCorners();
    setNeedsDisplayAndDraw();
}
void MMCropView::topRightCornerToCGPoint(Point p) {
    c = p;
    placeCorners();
    setNeedsDisplayAndDraw();
}
void MMCropView::bottomRightCornerToCGPoint(Point p) {
    b = p;
    placeCorners();
    setNeedsDisplayAndDraw();
}
void MMCropView::bottomLeftCornerToCGPoint(Point p) {
    a = p;
    placeCorners();
    setNeedsDisplayAndDraw();
}

Point MMCropView::coordinatesForPoint(int corner, double scaleFactor) const {
    // 1 A (tag 4), 2 B (tag 3), 3 C (tag 2), 4 D (tag 1).
    if (corner < 1 || corner > 4) return {0, 0};
    // Corner 1 is tag 4 and corner 4 is tag 1. Dividing by the scale takes view points to the
    // picture's own: a centre at (100,50) with a scale of 0.5 gives (200,100). The scale must not
    // be zero.
    Point p = centreOf(5 - corner);
    return {p.x / scaleFactor, p.y / scaleFactor};
}

std::vector<Point> MMCropView::getPoints() const {
    std::vector<Point> out;
    // 9 is half a corner handle, so the first four entries are the corner centres in the order D,
    // C, B, A.
    for (auto& h : points_) out.push_back(add(h->frame().origin, {9, 9}));
    return out;
}

// ---- The loupe (iPhone only) ----

bool MMCropView::loupeOn() const { return isPhone(); }

void MMCropView::startLoupe(Point inEditor) {
    if (!loupeOn()) return;
    auto& m = ASMagnifierManger::sharedInstance();
    m.setCutScreenFrame(frame());
    m.setCutScreenImage(cutScreenImage_);
    m.setMagnification(2.0f);
    // The loupe works in the coordinates of the editor's superview, the same ones as the frame
    // handed over above, hence the added origin.
    m.magnifier_touchesBegan(add(inEditor, frame().origin));
}

void MMCropView::moveLoupe(Point inEditor) {
    if (!loupeOn()) return;
    ASMagnifierManger::sharedInstance().magnifier_touchesMoved(add(inEditor, frame().origin));
}

void MMCropView::endLoupe() { ASMagnifierManger::sharedInstance().magnifier_touchesEnded(); }

// ---- Drags ----

// The end of every drag of the editor's own: the corners re-labelled, a
// crossed outline repaired, and the corners re-labelled from the repair, so
// no drag leaves a crossed cut behind.
void MMCropView::settleOutline() {
    ChangeView();
    checkangle(0);
    // checkangle swaps handle frames without touching a, b, c and d; this second pass copies the
    // new places into the fields, which the next placeCorners would otherwise undo.
    ChangeView();
}

void MMCropView::PanA(PanGestureRecognizer& g) {
    auto s = g.state();
    activePoint_ = g.view() ? g.view()->self() : nullptr;
    Point loc = g.locationInView(this);
    startLoupe(loc);
    // Moves the corner itself only while middlePoint_ is false, which is why PanE clears that flag
    // when its drag ends.
    if (s == GestureState::Began || s == GestureState::Changed) moveActivePointToLocation(loc);
    if (s == GestureState::Ended || s == GestureState::Cancelled) {
        settleOutline();
        endLoupe();
    }
}

void MMCropView::PanE(PanGestureRecognizer& g) {
    auto s = g.state();
    // Kept so that moveActivePointToLocation can end this drag when canMove refuses a step.
    tapGes_ = std::static_pointer_cast<PanGestureRecognizer>(g.shared_from_this());
    activePoint_ = g.view() ? g.view()->self() : nullptr;
    if (s == GestureState::Began || s == GestureState::Changed) {
        middlePoint_ = true;
        currentIndex_ = activePoint_ ? activePoint_->tag - 1 : 0;
        moveActivePointToLocation(g.locationInView(this));
    }
    if (s == GestureState::Ended || s == GestureState::Cancelled) {
        settleOutline();
        activePoint_ = nullptr;
        middlePoint_ = false;
    }
}

void MMCropView::MovePoint(PanGestureRecognizer& g) {
    auto s = g.state();
    // PanA leaves its handle in activePoint_; clearing it makes each new drag choose the nearest
    // corner afresh, and that corner then stays chosen until the drag ends.
    if (s == GestureState::Began) activePoint_ = nullptr;
    Point loc = g.locationInView(this);
    Point previous = prePoint_;
    // Saved at every event, so the step below is the finger's travel since the last one. The
    // corner moves by that step instead of jumping under the finger: from (48,60) to (50,60) it
    // goes 2 to the right.
    prePoint_ = loc;
    if (!activePoint_) {
        // A, B, C, D in turn; an equal distance lets the later corner win.
        float best = std::numeric_limits<float>::max();
        const int tags[4] = {4, 3, 2, 1};
        for (int i = 0; i < 4; ++i) {
            float dd = static_cast<float>(dist(centreOf(tags[i]), loc));
            if (dd <= best) {
                best = dd;
                activePoint_ = handles_[tags[i] - 1];
                currentIndex_ = i;
            }
        }
        middlePoint_ = false;
    }
    if (activePoint_) startLoupe(activePoint_->center());
    if (s == GestureState::Changed && activePoint_) {
        Point delta{static_cast<float>(loc.x - previous.x), static_cast<float>(loc.y - previous.y)};
        moveActivePointToLocation(add(activePoint_->center(), delta));
    }
    if (s == GestureState::Ended || s == GestureState::Cancelled) {
        settleOutline();
        activePoint_ = nullptr;
        endLoupe();
    }
}

void MMCropView::findPointAtLocation(Point p) {
    if (activePoint_) activePoint_->setBackgroundColor(Color::rgb255(0, 0, 255));
    activePoint_ = nullptr;
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i < points_.size(); ++i) {
        auto& h = points_[i];
        // The frame is widened by 20 on every side: a corner handle of 18 answers within a square
        // of 58, a middle one of 32 within 72.
        if (!h->frame().insetBy(-20, -20).contains(p)) continue;
        double dd = dist(p, h->frame().origin);
        if (dd < best) {
            best = dd;
            activePoint_ = h;
            currentIndex_ = static_cast<std::int32_t>(i);
            middlePoint_ = i >= 4 && i <= 7;
        }
    }
    if (activePoint_) startLoupe(p);
}

void MMCropView::moveActivePointToLocation(Point p) {
    const double w = bounds().width(), h = bounds().height();
    Point n{std::clamp(p.x, 0.0, w), std::clamp(p.y, 0.0, h)};
    if (activePoint_ && !middlePoint_) {
        // A corner moves alone, with no check on the outline's shape; crossings are left to
        // settleOutline at the end of the drag.
        activePoint_->setCenter(n);
        placeMiddles();
        moveLoupe(n);
        setNeedsDisplayAndDraw();
        return;
    }
    if (canMove(n)) {
        movePointsForMiddle(n);
    } else if (auto g = tapGes_.lock()) {
        g->setState(GestureState::Ended);
    }
    setNeedsDisplayAndDraw();
}

// Keeps an edge drag from squeezing the outline. `own` asks that the dragged edge is long enough,
// `side` that the two edges joined to it are. When a joined edge is short, a step passes only if
// it takes the handle farther from A. With A (0,200), B (60,200), C (60,0) and D (0,0), the right
// handle at (60,100) is 116.6 from A: a step to (70,100) is 122.1 away and passes, one to (50,100)
// is 111.8 away and is refused.
bool MMCropView::canMove(Point n) const {
    if (currentIndex_ < 4 || currentIndex_ > 7) return true;
    const Point A = centreOf(4), B = centreOf(3), C = centreOf(2), D = centreOf(1);
    bool own = false, side = false;
    switch (currentIndex_) {
        case 4: own = dist(A, B) > 68; side = dist(A, D) > 104 && dist(B, C) > 68; break;
        case 5: own = dist(B, C) > 68; side = dist(A, B) > 68 && dist(C, D) > 68; break;
        case 6: own = dist(C, D) > 68; side = dist(A, D) > 68 && dist(B, C) > 68; break;
        case 7: own = dist(A, D) > 68; side = dist(A, B) > 68 && dist(C, D) > 68; break;
    }
    if (side) return own;
    Point active = activePoint_ ? activePoint_->center() : Point{};
    return own && dist(A, active) < dist(A, n);
}

Point MMCropView::judgeContainPoint(Point p) const {
    const double w = bounds().width(), h = bounds().height();
    if (p.x - 9 >= 0 && p.y - 9 >= 0 && p.x + 9 <= w && p.y + 9 <= h) return p;
    // A centre whose handle would stick out is held at least 1 inside the bounds: at a width of
    // 300, x = 305 becomes 299 while 295 stays. The inner max keeps the clamp's limits in order
    // for a view narrower than 2.
    return {std::clamp(p.x, 1.0, std::max(1.0, w - 1)), std::clamp(p.y, 1.0, std::max(1.0, h - 1))};
}

void MMCropView::movePointsForMiddle(Point n) {
    int first = 0, second = 0;
    switch (currentIndex_) {
        case 4: first = 4, second = 3; break;  // A, B
        case 5: first = 3, second = 2; break;  // B, C
        case 6: first = 1, second = 2; break;  // D, C
        case 7: first = 4, second = 1; break;  // A, D
        default: placeMiddles(); return;
    }
    // Measured from the edge handle's present centre, so it has to be taken before the corners
    // move and placeMiddles shifts that handle. Both ends get the same step, but each is held
    // inside the bounds on its own, so an edge whose one end is stopped changes its slope.
    const Point delta = sub(n, activePoint_ ? activePoint_->center() : n);
    for (int tag : {first, second}) {
        auto& h = handles_[tag - 1];
        h->setCenter(judgeContainPoint(add(h->center(), delta)));
    }
    placeMiddles();
}

// Gives the labels back by position: the two highest handles become the top corners, the other two
// the bottom ones, and within each pair the one farther left is the left corner. With D (200,10),
// C (20,30), B (220,200) and A (10,180), D and C are the top pair and C is farther left, so D's
// handle goes to (20,30) and C's to (200,10), while A and B stay.
void MMCropView::ChangeView() {
    if (!handles_[0]) return;
    // The places are copied before any corner is set: the first setter below moves all four
    // handles to the fields, three of which may still be out of date.
    std::vector<VQCropModel> models;
    for (int tag = 1; tag <= 4; ++tag) {
        auto& h = handles_[tag - 1];
        models.push_back({h, static_cast<float>(h->center().x), static_cast<float>(h->center().y), tag});
    }
    auto xs = models, ys = models;
    std::stable_sort(xs.begin(), xs.end(), [](auto& l, auto& r) { return l.ViewX < r.ViewX; });
    std::stable_sort(ys.begin(), ys.end(), [](auto& l, auto& r) { return l.ViewY < r.ViewY; });
    // Ranks differ even for equal x, where the stable sort leaves the lower tag first, so left and
    // right are always decided.
    auto xRank = [&](const VQCropModel& m) {
        for (size_t i = 0; i < xs.size(); ++i)
            if (xs[i].ViewTag == m.ViewTag) return i;
        return xs.size();
    };
    auto point = [](const VQCropModel& m) { return Point{m.ViewX, m.ViewY}; };
    const auto& t1 = ys[0];
    const auto& t2 = ys[1];
    const auto& b1 = ys[2];
    const auto& b2 = ys[3];
    bool t1Left = xRank(t1) < xRank(t2), b1Left = xRank(b1) < xRank(b2);
    topLeftCornerToCGPoint(point(t1Left ? t1 : t2));
    topRightCornerToCGPoint(point(t1Left ? t2 : t1));
    bottomLeftCornerToCGPoint(point(b1Left ? b1 : b2));
    bottomRightCornerToCGPoint(point(b1Left ? b2 : b1));
    setNeedsDisplayAndDraw();
}

// ---- Crossed outlines ----

int MMCropView::countPositiveTurns() const {
    // Counts the corners at which the outline turns the wrong way, measured between the edge from
    // the previous corner and the diagonal to the corner after the next. Walking D (0,0), C
    // (100,0), B (100,100), A (0,100) gives a cross product of -10000 at each corner, so 0.
    // Swapping D and A crosses the outline and gives 2; walking it in reverse gives 4; a corner
    // pushed inwards past the diagonal, without any crossing, gives 1.
    auto pts = getPoints();
    if (pts.size() < 4) return 0;
    const Point D = pts[0], C = pts[1], B = pts[2], A = pts[3];
    const Point triples[4][3] = {{D, C, A}, {C, B, D}, {B, A, C}, {A, D, B}};
    int k = 0;
    for (auto& t : triples) {
        Point u = sub(t[1], t[0]), w = sub(t[1], t[2]);
        float y = static_cast<float>(u.x * w.y - u.y * w.x);
        float x = static_cast<float>(u.x * w.x + u.y * w.y);
        // Rounded to whole degrees, so a turn below half a degree, or one between coinciding
        // corners, does not count.
        double turn = std::floor(::atan2f(y, x) * 180 / 3.14 + 0.5);
        if (turn > 0) ++k;
    }
    return k;
}

// Trades places only: tags, the order in points_ and the fields a to d stay as they are. That is
// enough to change the order in which the outline visits the corners.
void MMCropView::swapHandles(int tagA, int tagB) {
    auto& p = handles_[tagA - 1];
    auto& q = handles_[tagB - 1];
    Rect fp = p->frame(), fq = q->frame();
    p->setFrame(fq);
    q->setFrame(fp);
}

void MMCropView::checkangleOnce(int depth) {
    k_ = countPositiveTurns();
    // Coinciding corners can make each swap undo the last one: the passes
    // are bounded.
    if (k_ <= 1 || depth >= kMaxRepairPasses) return;
    if (k_ == 2) {
        auto pts = getPoints();
        // The top edge D-C crosses the bottom edge B-A: trading D and A uncrosses them.
        if (cropLinesCross(cropLineMake(pts[0], pts[1]), cropLineMake(pts[2], pts[3]))) {
            swapHandles(1, 4);
            checkangleOnce(depth + 1);
            placeMiddles();
            setNeedsDisplayAndDraw();
        }
        // Read again because the swap and the passes above may have moved the corners. Now the
        // left edge D-A is tested against the right edge B-C, and trading B and A uncrosses those.
        pts = getPoints();
        if (cropLinesCross(cropLineMake(pts[0], pts[3]), cropLineMake(pts[2], pts[1]))) {
            swapHandles(3, 4);
            checkangleOnce(depth + 1);
            placeMiddles();
            setNeedsDisplayAndDraw();
        }
    } else {
        // Three or four wrong turns mean that the outline runs backwards. Trading the opposite
        // corners D and B reverses the direction and keeps the same four edges, so no further pass
        // is needed.
        swapHandles(1, 3);
        placeMiddles();
        setNeedsDisplayAndDraw();
    }
}

void MMCropView::checkangle(int) {
    checkangleOnce(0);
    endLoupe();
}

// ---- Drawing ----

Path MMCropView::outlinePath() const {
    Path path;
    if (!handles_[0]) return path;
    const Point A = centreOf(4), B = centreOf(3), C = centreOf(2), D = centreOf(1);
    const Point edges[4][2] = {{A, B}, {B, C}, {C, D}, {D, A}};
    for (auto& e : edges) {
        const Point S = e[0], T = e[1];
        const double L = dist(S, T);
        // Coinciding corners have no direction, and dividing by their distance would fail.
        if (L <= 0) continue;
        const Point t = mul(sub(T, S), 1 / L);
        const Point n{-t.y, t.x};
        const Point M = mid(S, T);
        path.moveTo(add(S, mul(t, 9)));
        // The line starts at the rim of the corner handle, 9 from its centre, and stops where the
        // pill begins, 16 + 6 = 22 before the middle. On an edge of 200 the first line runs from 9
        // to 78, the pill from 78 to 122 and the second line from 122 to 191.
        path.lineTo(add(S, mul(t, (L - 44) / 2)));
        // The pill: straight sides of 32 at 6 either side, half-circle ends
        // of radius 6, each drawn as two quarter arcs. The normal's angle is
        // the edge's plus a quarter turn, never wrapped apart from it: each
        // arc turns a quarter, whichever way the edge runs.
        const double at = std::atan2(t.y, t.x), an = at + M_PI / 2;
        const Point E1 = add(M, mul(t, 16)), E0 = sub(M, mul(t, 16));
        path.moveTo(add(E0, mul(n, 6)));
        path.lineTo(add(E1, mul(n, 6)));
        path.addArc(E1, 6, an, at, false);
        path.addArc(E1, 6, at, an - M_PI, false);
        path.lineTo(sub(E0, mul(n, 6)));
        path.addArc(E0, 6, an - M_PI, at - M_PI, false);
        path.addArc(E0, 6, at - M_PI, an - 2 * M_PI, false);
        path.close();
        path.moveTo(add(M, mul(t, 22)));
        path.lineTo(sub(T, mul(t, 9)));
    }
    return path;
}

void MMCropView::refreshOutline() {
    frameMoved_ = true;
    if (!linelay_) {
        linelay_ = std::make_shared<ShapeLayer>();
        linelay_->fillColor = Color::white();
        linelay_->strokeColor = VQColor::VQMainColor();
        linelay_->lineWidth = 2;
    }
    // The path is in the view's own coordinates, so the layer has to cover exactly the bounds.
    linelay_->frame = bounds();
    linelay_->path = outlinePath();
    if (linelay_->superlayer() != &layer()) layer().addSublayer(linelay_);
    markDisplayDirty();
}

void MMCropView::setNeedsDisplayAndDraw() {
    setNeedsDisplay();
    // The display pass of a view in a window follows at once.
    if (window()) refreshOutline();
}

void MMCropView::didMoveToWindow() {
    // Changes made outside a window only mark the view for display; the outline layer catches up
    // here.
    if (window()) refreshOutline();
}

void MMCropView::draw(GraphicsContext& ctx, const Rect&) {
    frameMoved_ = true;
    // The straight lines enclose no area, so this fills just the pills; the coloured stroke comes
    // from linelay_.
    ctx.fillPath(outlinePath(), Color::white());
}
