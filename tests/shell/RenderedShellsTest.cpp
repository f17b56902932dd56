// Both shells drawn as the window shows them: the raised scan button above
// the iPhone tab bar, the iPad side bar and the dimmed panes behind the open
// overlay. Screenshots go to $LUMADOC_SHOTS when it is set.
#include <cstdlib>

#include "platform/render/Renderer.h"
#include "shell/iPadShell.h"
#include "shell/VQTabBar.h"
#include "shell/VQTabBarController.h"
#include "tests/shell/ShellTest.h"

namespace {

void keep(const render::Canvas& canvas, const char* name) {
    if (const char* dir = std::getenv("LUMADOC_SHOTS")) canvas.writePNG(std::filesystem::path(dir) / name);
}

bool near(const uikit::Color& a, const uikit::Color& b, double tolerance = 0.04) {
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
}

const uikit::Color kTeal = uikit::Color::rgb255(0, 196, 180);

}  // namespace

TEST_F(ShellTest, TheIPhoneShellIsDrawnWithTheScanButtonRaisedAboveTheBar) {
    ASSERT_TRUE(launch());
    auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
    auto bar = std::dynamic_pointer_cast<VQTabBar>(tabs->tabBarPtr());
    render::Renderer renderer;
    auto canvas = renderer.render(window(), 2);
    ASSERT_TRUE(canvas);
    keep(*canvas, "iphone-shell.png");
    const double top = bar->frame().minY();
    // The button's disc shows above the bar's top edge and inside the bar.
    EXPECT_TRUE(near(canvas->pixelAtPoint({195 - 20, top - 8}), kTeal));
    EXPECT_TRUE(near(canvas->pixelAtPoint({195 - 20, top + 8}), kTeal));
    // Beside it, above the bar, the list's white.
    EXPECT_TRUE(near(canvas->pixelAtPoint({20, top - 8}), uikit::Color::white()));
}

TEST_F(ShellTest, TheIPadShellIsDrawnWithItsSideBarAndDimsThePanesUnderTheOverlay) {
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(launch());
    auto main = VQControllerClass::instance()->MainVC;
    render::Renderer renderer;
    auto closed = renderer.render(window(), 1);
    ASSERT_TRUE(closed);
    keep(*closed, "ipad-shell.png");
    EXPECT_TRUE(near(closed->pixelAtPoint({40, 700}), uikit::Color::rgb255(247, 249, 250)));
    EXPECT_TRUE(near(closed->pixelAtPoint({700, 300}), uikit::Color::white()));

    main->closeSlider();
    advance(0.3);
    auto open = renderer.render(window(), 1);
    keep(*open, "ipad-overlay.png");
    EXPECT_TRUE(near(open->pixelAtPoint({40, 700}), uikit::Color::white()));                   // the overlay
    EXPECT_TRUE(near(open->pixelAtPoint({700, 300}), uikit::Color::white(0.8)));               // dimmed by black at 0.2
}
