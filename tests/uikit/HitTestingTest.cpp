#include "UiTest.h"

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"

using namespace uikit;

namespace {

// A bar whose raised button sticks out above it, answering touches there as
// the app's tab bar does.
class RaisedBar : public View {
public:
    std::shared_ptr<Button> raised = std::make_shared<Button>();
    RaisedBar() { addSubview(raised); }
    ViewPtr hitTest(Point p) override {
        if (isHidden()) return View::hitTest(p);
        Point q = convertPoint(p, raised.get());
        if (raised->pointInside(q)) return raised;
        return View::hitTest(p);
    }
};

struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<View> back = std::make_shared<View>(Rect{0, 0, 390, 844});
    std::shared_ptr<View> front = std::make_shared<View>(Rect{50, 50, 100, 100});
    Scene() {
        window->addSubview(back);
        back->addSubview(front);
    }
};

}  // namespace

TEST_F(UiTest, HitTestFindsTheFrontmostDeepestViewAndSkipsViewsThatTakeNoTouches) {
    Scene s;
    EXPECT_EQ(s.window->hitTest({60, 60}), s.front);
    EXPECT_EQ(s.window->hitTest({10, 10}), s.back);

    struct Case {
        const char* name;
        std::function<void(View&)> change;
    } cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"alpha 0.01", [](View& v) { v.setAlpha(0.01); }},
        {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    for (auto& c : cases) {
        Scene t;
        c.change(*t.front);
        EXPECT_EQ(t.window->hitTest({60, 60}), t.back) << c.name;
    }
    // A disabled control passes touches to what lies under it; an enabled one takes them.
    Scene u;
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 40, 40});
    u.front->addSubview(button);
    EXPECT_EQ(u.window->hitTest({60, 60}), button);
    button->setEnabled(false);
    EXPECT_EQ(u.window->hitTest({60, 60}), u.front);
    // alpha just above the threshold still takes touches; a clear view with interaction catches them.
    Scene v;
    v.front->setAlpha(0.02);
    v.front->setBackgroundColor(Color::clear());
    EXPECT_EQ(v.window->hitTest({60, 60}), v.front);
}

TEST_F(UiTest, ChildOutsideItsParentAnswersOnlyWhenTheParentForwardsTheTouch) {
    auto window = std::make_shared<Window>();
    auto plain = std::make_shared<View>(Rect{0, 700, 390, 49});
    auto stickingOut = std::make_shared<View>(Rect{150, -30, 90, 60});
    plain->addSubview(stickingOut);
    window->addSubview(plain);
    // The platform's default: the parent answers nothing outside its bounds, clipping or not.
    plain->setClipsToBounds(false);
    EXPECT_EQ(window->hitTest({190, 680}), window);
    EXPECT_EQ(window->hitTest({190, 710}), stickingOut);

    auto bar = std::make_shared<RaisedBar>();
    bar->setFrame({0, 795, 390, 49});
    bar->raised->setFrame({130, -20, 130, 66});
    window->addSubview(bar);
    int taps = 0;
    bar->raised->addAction(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    window->makeKeyAndVisible();
    // 10 points above the bar's top edge, inside the raised button.
    window->tap({195, 785});
    EXPECT_EQ(taps, 1);
    bar->setHidden(true);
    EXPECT_NE(window->hitTest({195, 785}), bar->raised);
}

TEST_F(UiTest, HitTestingFollowsBoundsOriginsAndTransforms) {
    auto window = std::make_shared<Window>();
    auto scroller = std::make_shared<View>(Rect{0, 100, 390, 300});
    scroller->setBounds({0, 200, 390, 300});  // scrolled down by 200
    auto row = std::make_shared<View>(Rect{0, 250, 390, 44});
    scroller->addSubview(row);
    window->addSubview(scroller);
    // Row at content y 250 shows at window y 100 + 50.
    EXPECT_EQ(window->hitTest({10, 160}), row);
    EXPECT_EQ(row->convertPoint({0, 0}, nullptr), (Point{0, 150}));

    auto scaled = std::make_shared<View>(Rect{0, 500, 100, 100});
    scaled->setTransform(AffineTransform::makeScale(2, 2));  // frame becomes (-50, 450, 200, 200)
    window->addSubview(scaled);
    EXPECT_EQ(scaled->frame(), (Rect{-50, 450, 200, 200}));
    EXPECT_EQ(window->hitTest({140, 640}), scaled);
    Point local = scaled->convertPointFrom({140, 640}, nullptr);
    EXPECT_NEAR(local.x, 95, 1e-9);
    EXPECT_NEAR(local.y, 95, 1e-9);
}

TEST_F(UiTest, ResponderChainReachesTheOwningControllerAndTagsFindViews) {
    auto vc = std::make_shared<ViewController>();
    auto inner = std::make_shared<View>();
    inner->tag = 13579888;
    vc->view()->addSubview(inner);
    EXPECT_EQ(inner->viewController(), vc.get());
    EXPECT_EQ(vc->view()->viewWithTag(13579888), inner);
    EXPECT_EQ(vc->view()->viewWithTag(42), nullptr);
    auto label = std::make_shared<Label>();
    inner->addSubview(label);
    EXPECT_EQ(vc->view()->subviewOfClassName("UILabel"), label);
}
