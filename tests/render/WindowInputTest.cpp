// The desktop window's events as the window host hands them on: the
// renderer making the window anew at the start (shown, hidden, shown again
// before the window is first on screen) is not the user leaving; a minimise
// or hide after the window was on screen is, and a restore brings the app back.
#include <string>
#include <vector>

#include "UiTest.h"
#include "platform/render/WindowInput.h"
#include "platform/uikit/AppLifecycle.h"

using namespace uikit;
using Type = render::WindowEvent::Type;

namespace {

struct CountingDelegate : ApplicationDelegate {
    std::string steps;
    void applicationDidEnterBackground() override { steps += "B"; }
    void applicationDidBecomeActive() override { steps += "F"; }
};

struct EventSequence {
    std::string name;
    std::vector<Type> events;
    std::string steps;  // B: did enter background, F: did become active
};

class WindowInputTest : public UiTest, public testing::WithParamInterface<EventSequence> {};

// The first six are what SDL gives at the start (its window made and made
// anew by the OpenGL renderer, all before the first frame); a minimise adds a
// hide (MINIMIZED and HIDDEN), a restore a show (RESTORED, SHOWN) and an expose.
const std::vector<Type> kStart = {Type::Shown, Type::Hidden, Type::Shown, Type::Exposed, Type::WindowChanged,
                                  Type::WindowChanged};

std::vector<Type> after(std::vector<Type> a, const std::vector<Type>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<EventSequence> kSequences = {
    {"renderer_makes_the_window_anew", kStart, ""},
    {"minimised_then_restored", after(kStart, {Type::Hidden, Type::Hidden, Type::Shown, Type::Shown, Type::Exposed}),
     "BF"},
    {"minimised_and_left_so", after(kStart, {Type::Hidden, Type::Hidden}), "B"},
    // Made anew before any expose at all (a window manager that maps late).
    {"made_anew_twice_before_the_first_expose",
     {Type::Shown, Type::Hidden, Type::Shown, Type::Hidden, Type::Shown, Type::Exposed}, ""},
    {"exposed_again_while_shown", after(kStart, {Type::Exposed, Type::Shown, Type::Exposed}), ""},
    {"hidden_twice_with_a_restore_between",
     after(kStart, {Type::Hidden, Type::Shown, Type::Exposed, Type::Hidden, Type::Shown}), "BFBF"},
};

TEST_P(WindowInputTest, OnlyAHideAfterTheWindowWasOnScreenSendsTheAppToTheBackground) {
    auto delegate = std::make_shared<CountingDelegate>();
    AppLifecycle::setDelegate(delegate);
    auto window = showWindow(std::make_shared<ViewController>());
    render::WindowInput input(window, 1);
    for (Type t : GetParam().events) {
        render::WindowEvent e;
        e.type = t;
        input.handle(e);
    }
    EXPECT_EQ(delegate->steps, GetParam().steps);
    EXPECT_EQ(AppLifecycle::isInBackground(), !GetParam().steps.empty() && GetParam().steps.back() == 'B');
    AppLifecycle::setDelegate({});
}

INSTANTIATE_TEST_SUITE_P(Sequences, WindowInputTest, testing::ValuesIn(kSequences),
                         [](const auto& info) { return info.param.name; });

}  // namespace
