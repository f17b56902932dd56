// The crop editor's drag, edge and re-labelling rules, the crossed-outline
// repair, its drawing, and the loupe.
#include <cmath>

#include "tests/editing_screens/EditingTest.h"

using uikit::Point;
using uikit::Rect;

namespace {

std::shared_ptr<MMCropView> editor(Rect frame, Point D, Point C, Point B, Point A) {
    auto e = MMCropView::initWithFrame(frame);
    e->topLeftCornerToCGPoint(D);
    e->topRightCornerToCGPoint(C);
    e->bottomRightCornerToCGPoint(B);
    e->bottomLeftCornerToCGPoint(A);
    return e;
}

// Corner centres as D, C, B, A.
std::array<Point, 4> corners(const MMCropView& e) { return e.cornerCentres(); }

// A window holding the editor at its origin, for drags through the recognisers.
struct Host {
    std::shared_ptr<uikit::Window> window = std::make_shared<uikit::Window>(Rect{0, 0, 390, 844});
    explicit Host(const std::shared_ptr<MMCropView>& e) {
        window->makeKeyAndVisible();
        window->addSubview(e);
    }
};

}  // namespace

using CropEditorTest = EditingTest;

TEST_F(CropEditorTest, ACornerFollowsTheTouchClampedToTheEditor) {
    struct Case {
        Point to, expected;
    } cases[] = {{{-20, 500}, {0, 400}}, {{120, 80}, {120, 80}}, {{310, -4}, {300, 0}}};
    for (auto& c : cases) {
        auto e = editor({0, 0, 300, 400}, {50, 50}, {250, 50}, {250, 350}, {50, 350});
        e->setActivePoint(e->pointD());
        e->moveActivePointToLocation(c.to);
        EXPECT_EQ(e->pointD()->center(), c.expected) << c.to.x << "," << c.to.y;
        // The mid-edge handles follow: G sits between C and D.
        auto g = e->handleWithTag(7)->center();
        EXPECT_DOUBLE_EQ(g.x, (c.expected.x + 250) / 2);
    }
}

TEST_F(CropEditorTest, LettingGoPutsTheCornersBackInOrder) {
    // D dragged below A: the top-left handle takes A's place and the
    // bottom-left handle the dragged point.
    auto e = editor({0, 0, 300, 400}, {10, 10}, {100, 0}, {100, 110}, {5, 100});
    e->setActivePoint(e->pointD());
    e->moveActivePointToLocation({0, 150});
    e->ChangeView();
    auto c = corners(*e);
    EXPECT_EQ(c[0], (Point{5, 100}));   // top-left
    EXPECT_EQ(c[1], (Point{100, 0}));   // top-right
    EXPECT_EQ(c[2], (Point{100, 110})); // bottom-right
    EXPECT_EQ(c[3], (Point{0, 150}));   // bottom-left
    EXPECT_EQ(e->d, (Point{5, 100}));
    EXPECT_EQ(e->a, (Point{0, 150}));
}

TEST_F(CropEditorTest, EdgeDragsFollowTheLengthRules) {
    // The outline D (50, 50), C (250, 50), B (250, 150), A (50, 150): its left
    // side is 100, not more than the 104 the bottom edge needs.
    struct Case {
        const char* name;
        Point grab, to;
        bool moves;
    } cases[] = {
        {"bottom edge towards A", {150, 150}, {140, 150}, false},
        {"bottom edge up, away from A", {150, 150}, {150, 130}, true},
        {"right edge out", {250, 100}, {270, 100}, true},
        {"top edge down", {150, 50}, {150, 70}, true},
    };
    for (auto& c : cases) {
        auto e = editor({0, 0, 400, 300}, {50, 50}, {250, 50}, {250, 150}, {50, 150});
        auto before = corners(*e);
        e->findPointAtLocation(c.grab);
        ASSERT_TRUE(e->middlePoint()) << c.name;
        e->moveActivePointToLocation(c.to);
        auto after = corners(*e);
        EXPECT_EQ(after != before, c.moves) << c.name;
    }
    // The allowed bottom drag moves A and B up by 20.
    auto e = editor({0, 0, 400, 300}, {50, 50}, {250, 50}, {250, 150}, {50, 150});
    e->findPointAtLocation({150, 150});
    e->moveActivePointToLocation({150, 130});
    EXPECT_EQ(e->pointA()->center(), (Point{50, 130}));
    EXPECT_EQ(e->pointB()->center(), (Point{250, 130}));
}

TEST_F(CropEditorTest, AShortEdgeCannotBeDraggedAndCornersStayInside) {
    // The top edge is 60 long: its drag does nothing.
    auto e = editor({0, 0, 400, 300}, {50, 50}, {110, 50}, {110, 250}, {50, 250});
    auto before = corners(*e);
    e->findPointAtLocation({80, 50});
    ASSERT_EQ(e->currentIndex(), 6);
    e->moveActivePointToLocation({80, 90});
    EXPECT_EQ(corners(*e), before);

    // An edge pushed past the editor keeps its corners 1 point inside.
    auto f = editor({0, 0, 400, 300}, {50, 50}, {250, 50}, {250, 250}, {50, 250});
    f->findPointAtLocation({250, 150});
    f->moveActivePointToLocation({400, 150});
    EXPECT_DOUBLE_EQ(f->pointB()->center().x, 399);
    EXPECT_DOUBLE_EQ(f->pointC()->center().x, 399);
}

TEST_F(CropEditorTest, AnEdgeDragThatIsRefusedEndsTheGesture) {
    auto e = editor({0, 0, 390, 600}, {50, 50}, {250, 50}, {250, 150}, {50, 150});
    Host host(e);
    auto before = corners(*e);
    // The bottom handle dragged towards A: refused at once, and the rest of
    // the drag moves nothing.
    host.window->drag({150, 150}, {90, 150}, 12, 0.3);
    idle();
    EXPECT_EQ(corners(*e), before);
    EXPECT_FALSE(e->middlePoint());
    EXPECT_FALSE(e->activePoint());
}

TEST_F(CropEditorTest, MouseDragsMoveCornersAndTheFreeDragMovesTheNearestCorner) {
    auto e = editor({0, 0, 390, 600}, {50, 50}, {250, 50}, {250, 350}, {50, 350});
    Host host(e);
    // A corner handle jumps to the pointer; past the editor it is clamped.
    host.window->drag({50, 50}, {20, 30}, 10, 0.3);
    idle();
    EXPECT_EQ(corners(*e)[0], (Point{20, 30}));
    host.window->drag({250, 350}, {500, 700}, 10, 0.3);
    idle();
    EXPECT_EQ(corners(*e)[2], (Point{390, 600}));
    // A drag in the open moves the nearest corner (C) by the pointer's
    // movement after the pan began, without jumping to the pointer.
    auto c0 = corners(*e)[1];
    host.window->drag({200, 120}, {200, 180}, 12, 0.3);
    idle();
    auto c1 = corners(*e)[1];
    EXPECT_DOUBLE_EQ(c1.x, c0.x);
    EXPECT_GT(c1.y, c0.y + 40);
    EXPECT_LT(c1.y, c0.y + 60);
    EXPECT_EQ(corners(*e)[0], (Point{20, 30}));
}

TEST_F(CropEditorTest, ChoosingAHandleAtATouchPrefersTheNearestFrameOrigin) {
    auto e = editor({0, 0, 400, 300}, {50, 50}, {250, 50}, {250, 250}, {50, 250});
    e->findPointAtLocation({45, 45});
    EXPECT_EQ(e->activePoint(), e->pointD());
    EXPECT_EQ(e->currentIndex(), 0);
    EXPECT_FALSE(e->middlePoint());
    e->findPointAtLocation({200, 200});
    EXPECT_FALSE(e->activePoint());
    EXPECT_EQ(e->coordinatesForPoint(5, 1), (Point{0, 0}));
    EXPECT_EQ(e->coordinatesForPoint(4, 2), (Point{25, 25}));
}

TEST_F(CropEditorTest, CrossedOutlinesAreRepairedAndTheRepairEnds) {
    // A plain outline traced clockwise: every turn negative, left alone.
    auto square = editor({0, 0, 400, 300}, {0, 0}, {100, 0}, {100, 100}, {0, 100});
    square->checkangle(0);
    EXPECT_EQ(square->k(), 0);
    EXPECT_EQ(square->pointD()->center(), (Point{0, 0}));

    // A bow-tie whose top and bottom edges cross: D and A trade places, and
    // the test runs again until the outline D, C, B, A is plain.
    auto bow = editor({0, 0, 400, 300}, {0, 0}, {100, 100}, {100, 0}, {0, 100});
    bow->checkangle(0);
    EXPECT_EQ(bow->pointA()->center(), (Point{0, 0}));
    auto p = bow->getPoints();
    EXPECT_FALSE(cropLinesCross(cropLineMake(p[0], p[1]), cropLineMake(p[2], p[3])));
    EXPECT_FALSE(cropLinesCross(cropLineMake(p[0], p[3]), cropLineMake(p[2], p[1])));

    // Two coinciding corners: the swaps would undo each other for ever.
    auto stuck = editor({0, 0, 400, 300}, {50, 50}, {150, 150}, {150, 50}, {50, 50});
    stuck->checkangle(0);
    SUCCEED();
}

// A user's drag of a corner across the outline, through the editor's own
// recognisers: when it is let go, the outline is never crossed.
TEST_F(CropEditorTest, ACornerDraggedAcrossTheOutlineNeverLeavesACrossedCut) {
    struct Case {
        Point from, to;
    } cases[] = {
        {{50, 50}, {300, 400}},   // the top-left corner past the bottom-right one
        {{250, 50}, {20, 380}},   // the top-right corner past the bottom-left one
        {{250, 350}, {40, 40}},   // the bottom-right corner onto the top-left one
        {{50, 350}, {260, 60}},   // the bottom-left corner past the top-right one
        {{150, 200}, {380, 30}},  // a drag in the open: the nearest corner follows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        auto e = editor({0, 0, 390, 600}, {50, 50}, {250, 50}, {250, 350}, {50, 350});
        Host host(e);
        host.window->drag(c.from, c.to, 12, 0.3);
        idle();
        auto p = e->getPoints();
        EXPECT_FALSE(cropLinesCross(cropLineMake(p[0], p[1]), cropLineMake(p[2], p[3])));
        EXPECT_FALSE(cropLinesCross(cropLineMake(p[0], p[3]), cropLineMake(p[2], p[1])));
        // The stored corners the cut is made from are the handles' places.
        EXPECT_EQ(e->d, p[0]);
        EXPECT_EQ(e->c, p[1]);
        EXPECT_EQ(e->b, p[2]);
        EXPECT_EQ(e->a, p[3]);
    }
}

TEST_F(CropEditorTest, SegmentsMeetOnlyWithinThemselves) {
    auto l = [](double x1, double y1, double x2, double y2) { return cropLineMake({x1, y1}, {x2, y2}); };
    EXPECT_EQ(cropLineIntersection(l(0, 0, 10, 10), l(0, 10, 10, 0)), (Point{5, 5}));
    EXPECT_FALSE(cropLinesCross(l(0, 0, 10, 0), l(0, 5, 10, 5)));   // parallel
    EXPECT_FALSE(cropLinesCross(l(0, 0, 4, 4), l(0, 10, 10, 0)));   // would meet past the end
    EXPECT_EQ(cropLineIntersection(l(0, 0, 10, 0), l(2, 0, 8, 0)), (Point{5, 0}));  // one line
}

TEST_F(CropEditorTest, TheOutlineIsDrawnWithPillsAndFilledWhite) {
    auto e = editor({0, 0, 400, 300}, {50, 50}, {250, 50}, {250, 250}, {50, 250});
    EXPECT_FALSE(e->frameEdited());
    uikit::RecordingContext ctx;
    e->draw(ctx, e->bounds());
    EXPECT_TRUE(e->frameEdited());
    ASSERT_EQ(ctx.ops.size(), 1u);
    EXPECT_EQ(ctx.ops[0].color, uikit::Color::white());
    // Four pills 44 long and 12 wide on the edges' midpoints; lines stop 9
    // short of the corners.
    auto path = e->outlinePath();
    Rect b = path.bounds();
    EXPECT_NEAR(b.minX(), 44, 1e-6);  // the left pill reaches 6 outside its edge
    EXPECT_NEAR(b.maxX(), 256, 1e-6);
    int closes = 0;
    for (auto& el : path.elements()) closes += el.op == uikit::Path::Op::Close;
    EXPECT_EQ(closes, 4);
    // In a window the outline layer is drawn in the main colour.
    Host host(e);
    ASSERT_TRUE(e->linelay());
    EXPECT_EQ(e->linelay()->lineWidth, 2);
    EXPECT_EQ(*e->linelay()->strokeColor, VQColor::VQMainColor());
}

TEST_F(CropEditorTest, TheLoupeSitsAwayFromTheFingerAndShowsTheSnapshotPiece) {
    EXPECT_EQ(ASMagnifierManger::loupeCentreForTouch({10, 500}), (Point{290, 100}));
    EXPECT_EQ(ASMagnifierManger::loupeCentreForTouch({195, 500}), (Point{100, 100}));
    EXPECT_EQ(ASMagnifierManger::loupeCentreForTouch({380, 5}), (Point{100, 100}));

    auto& m = ASMagnifierManger::sharedInstance();
    m.setMagnification(1.0f);
    m.setMagnification(0.5f);
    EXPECT_FLOAT_EQ(m.magnification(), 1.5f);

    // A snapshot 140 x 100 whose pixel (x, y) has red = x and green = y.
    std::vector<std::uint8_t> px(140 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 140; ++x) {
            auto* p = &px[(y * 140 + x) * 4];
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 0, p[3] = 255;
        }
    auto shot = uikit::Image::fromRGBA(140, 100, px);
    // 2.0 in the editor: a 45-point square centred on the touch, 20 to the right.
    auto piece = ASMagnifierManger::ct_imageFromImage(shot, {50 - 22.5, 50 - 22.5, 45, 45});
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->pixelWidth(), 46);
    EXPECT_NEAR(piece->pixel(0, 0).r * 255, 47, 1e-6);
    EXPECT_NEAR(piece->pixel(0, 0).g * 255, 27, 1e-6);
    // Near the top the piece is clipped; wholly outside there is none.
    auto clipped = ASMagnifierManger::ct_imageFromImage(shot, {50, -20, 45, 45});
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->pixelHeight(), 25);
    EXPECT_FALSE(ASMagnifierManger::ct_imageFromImage(shot, {500, 500, 45, 45}));
}

TEST_F(CropEditorTest, TheLoupeShowsDuringACornerDragOnThePhoneOnly) {
    for (bool phone : {true, false}) {
        useDevice(phone ? uikit::DeviceProfile::iphone() : uikit::DeviceProfile::ipad());
        ASMagnifierManger::sharedInstance().resetForTests();
        auto e = editor({0, 50, 390, 600}, {50, 50}, {250, 50}, {250, 350}, {50, 350});
        Host host(e);
        bool seen = false;
        host.window->sendTouch(uikit::TouchPhase::Began, {50, 100});
        for (int i = 1; i <= 5; ++i) {
            host.window->sendTouch(uikit::TouchPhase::Moved, {50.0 + 6 * i, 100.0 + 6 * i});
            auto loupe = ASMagnifierManger::sharedInstance().cutImageView();
            seen = seen || loupe->superviewRaw() == host.window.get();
        }
        host.window->sendTouch(uikit::TouchPhase::Ended, {80, 130});
        EXPECT_EQ(seen, phone);
        EXPECT_FALSE(ASMagnifierManger::sharedInstance().cutImageView()->superviewRaw());
        EXPECT_FLOAT_EQ(ASMagnifierManger::sharedInstance().magnification(), phone ? 2.0f : 1.5f);
    }
}

// Each pill's ends are two quarter arcs whichever way its edge runs: an edge
// whose normal's angle wraps past a half turn drew whole circles instead
// (the left edge of an upright outline).
TEST_F(CropEditorTest, EveryPillEndTurnsAQuarterPerArc) {
    struct Case {
        const char* what;
        Point D, C, B, A;
    } cases[] = {
        {"upright", {50, 50}, {250, 50}, {250, 250}, {50, 250}},
        {"turned a little", {60, 40}, {260, 70}, {230, 270}, {30, 240}},
        {"turned the other way", {40, 70}, {240, 40}, {270, 240}, {70, 270}},
        {"a narrow trapezoid", {100, 50}, {180, 50}, {260, 250}, {20, 250}},
    };
    for (const auto& c : cases) {
        auto e = editor({0, 0, 400, 300}, c.D, c.C, c.B, c.A);
        int arcs = 0;
        const auto path = e->outlinePath();
        for (const auto& el : path.elements()) {
            if (el.op != uikit::Path::Op::Arc) continue;
            ++arcs;
            // The angle swept as the drawing sweeps it: decreasing for an
            // anticlockwise arc, an end past the start taken a turn lower.
            double sweep = el.clockwise ? el.endAngle - el.startAngle : el.startAngle - el.endAngle;
            while (sweep < 0) sweep += 2 * M_PI;
            EXPECT_NEAR(sweep, M_PI / 2, 1e-9) << c.what << " arc " << arcs;
        }
        EXPECT_EQ(arcs, 16) << c.what;
    }
}
