// The desktop keyboard in the window: SDL's key, text and wheel events as the
// window module translates them, then what they do through the window's
// input to a text field in an alert (the caret's keys, forward delete,
// Escape as the alert's cancel, Return as its default).
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "UiTest.h"
#include "platform/foundation/Plugin.h"
#include "platform/render/WindowInput.h"
#include "platform/render/WindowModule.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/ScrollView.h"

using namespace uikit;
using Type = render::WindowEvent::Type;
using Key = render::WindowEvent::Key;

namespace {

const render::WindowTable& windowModule() {
    std::string why;
    auto* table = foundation::plugin<render::WindowTable>("window", &why);
    if (!table) ADD_FAILURE() << "the window module: " << why;
    return *table;
}

SDL_Event keyDown(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

TEST(WindowTranslation, KeysOfTheDesktopKeyboardBecomeWindowEvents) {
    const struct {
        SDL_Keycode sym;
        Type type;
        Key key;
    } cases[] = {
        {SDLK_LEFT, Type::Key, Key::Left},       {SDLK_RIGHT, Type::Key, Key::Right},
        {SDLK_UP, Type::Key, Key::Up},           {SDLK_DOWN, Type::Key, Key::Down},
        {SDLK_HOME, Type::Key, Key::Home},       {SDLK_END, Type::Key, Key::End},
        {SDLK_DELETE, Type::Key, Key::Delete},   {SDLK_ESCAPE, Type::Key, Key::Escape},
        {SDLK_BACKSPACE, Type::Backspace, Key::None}, {SDLK_RETURN, Type::Return, Key::None},
        {SDLK_KP_ENTER, Type::Return, Key::None},     {SDLK_a, Type::None, Key::None},  // letters come as text
        {SDLK_F5, Type::None, Key::None},
    };
    const auto& sdl = windowModule();
    for (const auto& c : cases) {
        const SDL_Event e = keyDown(c.sym);
        render::WindowEvent out;
        sdl.translate(&e, out);
        EXPECT_EQ(out.type, c.type) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(out.key, c.key) << SDL_GetKeyName(c.sym);
    }
    const SDL_Event text = typed("\xC3\xA9");
    render::WindowEvent out;
    sdl.translate(&text, out);
    EXPECT_EQ(out.type, Type::Text);
    EXPECT_EQ(out.text, "\xC3\xA9");
}

SDL_Event wheel(int x, int y, Uint32 direction, int atX, int atY) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x, e.wheel.y = y;
    e.wheel.direction = direction;
    e.wheel.mouseX = atX, e.wheel.mouseY = atY;
    return e;
}

// A wheel's turn, as SDL reports it, through the window's input: a turn to
// the right brings in what lies to the right, a turn down what lies below
// (on a strip that only scrolls sideways, what lies to the right), and a
// flipped ("natural") wheel reports both axes the other way round.
TEST_F(UiTest, WheelTurnsMoveAStripTheWayTheyPoint) {
    const struct {
        const char* name;
        int x, y;  // SDL's turn: x positive to the right, y positive away from the user
        Uint32 direction;
        double offset;  // the strip's offset after the turn, from 200
    } cases[] = {
        {"right", 1, 0, SDL_MOUSEWHEEL_NORMAL, 240},
        {"left", -1, 0, SDL_MOUSEWHEEL_NORMAL, 160},
        {"down", 0, -1, SDL_MOUSEWHEEL_NORMAL, 240},
        {"up", 0, 1, SDL_MOUSEWHEEL_NORMAL, 160},
        {"right_on_a_flipped_wheel", -1, 0, SDL_MOUSEWHEEL_FLIPPED, 240},
        {"down_on_a_flipped_wheel", 0, 1, SDL_MOUSEWHEEL_FLIPPED, 240},
    };
    const auto& sdl = windowModule();
    for (const auto& c : cases) {
        resetWorld();
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto strip = std::make_shared<ScrollView>(Rect{0, 300, 390, 80});
        strip->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        strip->setContentSize({1000, 80});
        root->view()->addSubview(strip);
        idle();
        strip->setContentOffset({200, 0});
        // The turn is where the mouse is, over the strip (scale 2).
        const SDL_Event e = wheel(c.x, c.y, c.direction, 100 * 2, 340 * 2);
        render::WindowEvent out;
        sdl.translate(&e, out);
        render::WindowInput input(window, 2);
        input.handle(out);
        EXPECT_EQ(strip->contentOffset().x, c.offset) << c.name;
        EXPECT_EQ(strip->contentOffset().y, 0) << c.name;
    }
}

// A step of a case: text typed (SDL_TEXTINPUT), or a key pressed.
struct Step {
    std::string text;
    SDL_Keycode sym = 0;
};
Step t(const char* s) { return {s, 0}; }
Step k(SDL_Keycode sym, int times = 1) { return {std::string(size_t(times), '\0'), sym}; }

struct FieldCase {
    const char* name;
    std::string start;  // the field's text when the alert shows
    bool selectAll;     // shown selected whole
    std::vector<Step> steps;
    std::string text;             // the field's text after the steps
    std::vector<std::string> ran;  // the alert's actions run
};

class DesktopKeysTest : public UiTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(DesktopKeysTest, AnAlertFieldTakesTheKeysAsADesktopFieldDoes) {
    const auto& c = GetParam();
    const auto& sdl = windowModule();
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto alert = std::make_shared<AlertController>("New Folder", "", AlertController::Style::Alert);
    std::vector<std::string> ran;
    alert->addTextField([&](TextField& f) {
        f.setText(c.start);
        f.selectsAllOnBeginEditing = c.selectAll;
    });
    // The app's cancel is drawn as a plain action, and named as the alert's cancel.
    alert->cancelAction = alert->addAction("Cancel", AlertAction::Style::Default, [&](AlertAction& a) { ran.push_back(a.title); });
    alert->addAction("OK", AlertAction::Style::Default, [&](AlertAction& a) { ran.push_back(a.title); });
    root->present(alert, false);
    idle();
    auto field = alert->textFields().front();
    field->becomeFirstResponder();
    idle();
    render::WindowInput input(window, 1);
    for (const auto& s : c.steps) {
        if (s.sym == 0) {
            const SDL_Event e = typed(s.text.c_str());
            render::WindowEvent out;
            sdl.translate(&e, out);
            input.handle(out);
            continue;
        }
        for (size_t i = 0; i < s.text.size(); ++i) {
            const SDL_Event e = keyDown(s.sym);
            render::WindowEvent out;
            sdl.translate(&e, out);
            input.handle(out);
        }
    }
    EXPECT_EQ(field->text(), c.text);
    advance(1);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(root->presentedViewController() == nullptr, !c.ran.empty());
}

const FieldCase kFieldCases[] = {
    {"left_three_then_a_letter", "", false, {t("abcdef"), k(SDLK_LEFT, 3), t("Z")}, "abcZdef", {}},
    {"home_and_end", "", false, {t("bc"), k(SDLK_HOME), t("a"), k(SDLK_END), t("d")}, "abcd", {}},
    {"right_past_the_end_stays", "", false, {t("ab"), k(SDLK_LEFT, 2), k(SDLK_RIGHT, 5), t("c")}, "abc", {}},
    {"left_past_the_start_stays", "", false, {t("bc"), k(SDLK_LEFT, 5), t("a")}, "abc", {}},
    {"delete_forward", "", false, {t("abcd"), k(SDLK_LEFT, 3), k(SDLK_DELETE, 2)}, "ad", {}},
    {"delete_at_the_end_does_nothing", "", false, {t("ab"), k(SDLK_DELETE)}, "ab", {}},
    {"backspace_in_the_middle", "", false, {t("abcd"), k(SDLK_LEFT), k(SDLK_BACKSPACE)}, "abd", {}},
    {"whole_characters", "", false, {t("a\xC3\xA9z"), k(SDLK_LEFT, 2), k(SDLK_DELETE)}, "az", {}},
    {"selected_name_replaced_by_a_letter", "Doc 1", true, {t("X")}, "X", {}},
    {"selected_name_kept_by_end", "Doc 1", true, {k(SDLK_END), t(" Invoice")}, "Doc 1 Invoice", {}},
    {"selected_name_left_goes_to_its_start", "Doc 1", true, {k(SDLK_LEFT), t("My ")}, "My Doc 1", {}},
    {"selected_name_deleted_forward", "Doc 1", true, {k(SDLK_DELETE)}, "", {}},
    {"escape_cancels", "", false, {t("abc"), k(SDLK_ESCAPE)}, "abc", {"Cancel"}},
    {"return_confirms", "", false, {t("abc"), k(SDLK_RETURN)}, "abc", {"OK"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, DesktopKeysTest, testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
