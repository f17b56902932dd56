// The keyboard stand-in's keys on each device: the letter keyboard for a
// plain field, the number pad for a field that asks for it. Every key lies on
// the keyboard, apart from the others; a tap on a key types it into the
// field being edited (a mouse click is such a tap), a press let go on another
// key types nothing, and no touch on the keyboard reaches the screen under it.
#include <set>

#include "UiTest.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Keyboard.h"

using namespace uikit;

namespace {

class DigitField : public TextField, public TextInputTraits {
public:
    KeyboardType keyboardType() const override { return KeyboardType::NumberPad; }
};

struct KeysCase {
    DeviceProfile device;
    bool digits;
};

class KeyboardKeysTest : public UiTest, public testing::WithParamInterface<KeysCase> {};

const KeyboardKey* keyFor(const std::vector<KeyboardKey>& keys, const std::string& text, KeyboardKey::Kind kind) {
    for (const auto& k : keys)
        if (k.kind == kind && (kind != KeyboardKey::Kind::Text || k.text == text)) return &k;
    return nullptr;
}

TEST_P(KeyboardKeysTest, TappedKeysTypeIntoTheFieldAndNothingUnderTheKeyboardIsTouched) {
    DeviceProfile::setCurrent(GetParam().device);
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    std::shared_ptr<TextField> field = GetParam().digits ? std::make_shared<DigitField>() : std::make_shared<TextField>();
    field->setFrame({20, 80, 200, 30});
    root->view()->addSubview(field);
    // A button over the whole lower half, under where the keyboard comes.
    auto under = std::make_shared<Button>();
    const Rect screen = window->bounds();
    under->setFrame({0, screen.height() / 2, screen.width(), screen.height() / 2});
    int underTaps = 0;
    under->addAction(ControlEventTouchUpInside, [&](Control&) { ++underTaps; });
    root->view()->addSubview(under);
    ASSERT_TRUE(field->becomeFirstResponder());
    idle();
    auto& app = Application::shared();
    ASSERT_TRUE(app.isKeyboardVisible());
    EXPECT_EQ(currentKeyboardType(), GetParam().digits ? KeyboardType::NumberPad : KeyboardType::Default);

    const Rect board = app.keyboardFrame();
    const auto keys = keyboardKeys(board, currentKeyboardType());
    std::set<std::string> typed;
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(board.contains(keys[i].frame.origin) && board.contains({keys[i].frame.maxX() - 0.01, keys[i].frame.maxY() - 0.01}))
            << "the key \"" << keys[i].label << "\" leaves the keyboard";
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i].frame.intersects(keys[j].frame)) << keys[i].label << " and " << keys[j].label;
        if (keys[i].kind == KeyboardKey::Kind::Text) typed.insert(keys[i].text);
    }
    for (const char* d : {"0", "1", "5", "9"}) EXPECT_EQ(typed.count(d), GetParam().digits ? 1u : 0u) << d;
    EXPECT_EQ(typed.count("q"), GetParam().digits ? 0u : 1u);
    if (GetParam().digits && GetParam().device.idiom == Idiom::Phone) { EXPECT_EQ(typed.size(), 10u) << "digits only"; }

    const std::string first = GetParam().digits ? "2" : "q", second = GetParam().digits ? "0" : "w";
    auto* a = keyFor(keys, first, KeyboardKey::Kind::Text);
    auto* b = keyFor(keys, second, KeyboardKey::Kind::Text);
    auto* del = keyFor(keys, "", KeyboardKey::Kind::Delete);
    ASSERT_TRUE(a && b && del);
    window->tap(a->frame.center());
    window->tap(b->frame.center());
    window->tap(a->frame.center());
    EXPECT_EQ(field->text(), first + second + first);
    window->tap(del->frame.center());
    EXPECT_EQ(field->text(), first + second);
    // Pressed on one key and let go on another, as the mouse is dragged off it.
    window->sendTouch(TouchPhase::Began, a->frame.center());
    window->sendTouch(TouchPhase::Moved, b->frame.center());
    window->sendTouch(TouchPhase::Ended, b->frame.center());
    EXPECT_EQ(field->text(), first + second);
    // Between the keys, on the keyboard: nothing typed, nothing under it touched.
    window->tap({board.minX() + 1, board.maxY() - 1});
    idle();
    EXPECT_EQ(field->text(), first + second);
    EXPECT_EQ(underTaps, 0);
    EXPECT_TRUE(field->isFirstResponder());
    // Above the keyboard the screen takes taps as before.
    field->resignFirstResponder();
    idle();
    window->tap({screen.midX(), board.minY() + 10});
    idle();
    EXPECT_EQ(underTaps, 1);
}

// The letter keyboard's function keys: Shift makes the next letter (only)
// a capital, the mode key shows the digits and signs (and their second
// page) and brings the letters back; a field edited anew starts on the
// letters in lowercase.
TEST_F(UiTest, ShiftCapitalisesTheNextLetterAndTheModeKeyShowsDigitsAndBack) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto field = std::make_shared<TextField>(Rect{20, 80, 200, 30});
    auto other = std::make_shared<TextField>(Rect{20, 120, 200, 30});
    root->view()->addSubview(field);
    root->view()->addSubview(other);
    ASSERT_TRUE(field->becomeFirstResponder());
    idle();
    auto& app = Application::shared();
    // Taps the key showing `label` on the keyboard as it is now.
    auto press = [&](const std::string& label) {
        const auto keys = keyboardKeys(app.keyboardFrame(), currentKeyboardType());
        for (const auto& k : keys)
            if (k.label == label) {
                window->tap(k.frame.center());
                idle();
                return true;
            }
        ADD_FAILURE() << "no key " << label;
        return false;
    };
    const std::string shift = "\xE2\x87\xA7";
    const struct {
        std::vector<std::string> keys;
        std::string typed;  // what the keys add to the field
    } steps[] = {
        {{shift, "T", "o"}, "To"},               // the capital once, then lowercase again
        {{shift, shift, "p"}, "p"},              // a second Shift lets go
        {{"123", "4", "2", "ABC", "x"}, "42x"},  // digits, then the letters back
        {{"123", "#+=", "[", "123", "7", "ABC", "y"}, "[7y"},
        {{"123", "space", "ABC", "z"}, " z"},
    };
    std::string expected;
    for (const auto& step : steps) {
        for (const auto& k : step.keys) press(k);
        expected += step.typed;
        EXPECT_EQ(field->text(), expected);
    }
    // Another field starts on the letters, in lowercase.
    press("123");
    press("#+=");
    ASSERT_TRUE(other->becomeFirstResponder());
    idle();
    press("q");
    EXPECT_EQ(other->text(), "q");
}

INSTANTIATE_TEST_SUITE_P(Devices, KeyboardKeysTest,
                         testing::Values(KeysCase{DeviceProfile::iphone(), true}, KeysCase{DeviceProfile::iphoneSE(), true},
                                         KeysCase{DeviceProfile::ipad(), true}, KeysCase{DeviceProfile::iphone(), false},
                                         KeysCase{DeviceProfile::ipad(), false}),
                         [](const auto& info) {
                             std::string n = info.param.device.name + (info.param.digits ? "_number_pad" : "_letters");
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
