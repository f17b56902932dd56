/*
 * Lays out, draws and answers an on-screen keyboard. keyboardKeys picks one of two layouts from
 * the type and the device, and returns the keys as plain values; nothing keeps them, so
 * drawKeyboard and keyboardTouch each compute them afresh from the same frame and type. A touch is
 * followed through one shared KeyPress: Began records the index of the key, and Ended sends text,
 * a backspace or a return to the Application if the finger is still on that key.
 */
#include "platform/uikit/Keyboard.h"

#include <utility>

#include "platform/foundation/SystemStrings.h"
#include "platform/uikit/Audit.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {

const char* const kShift = "\xE2\x87\xA7";   // ⇧
const char* const kDelete = "\xE2\x8C\xAB";  // ⌫

KeyboardKey textKey(const Rect& frame, const std::string& text) {
    KeyboardKey k;
    k.frame = frame;
    k.label = k.text = text;
    return k;
}

KeyboardKey functionKey(KeyboardKey::Kind kind, const Rect& frame, const std::string& label, bool special = true) {
    KeyboardKey k;
    k.kind = kind;
    k.frame = frame;
    k.label = label;
    k.special = special;
    // Space shows a localized word but types a blank, so its text is set apart from its label.
    if (kind == KeyboardKey::Kind::Space) k.text = " ";
    return k;
}

// The phone's number pad: three columns of digits, each with its letters,
// the 0 between an empty place and the delete key; no suggestion bar.
std::vector<KeyboardKey> phoneNumberPad(const Rect& frame) {
    static const char* const kLetters[] = {"", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
    const double side = 6, gap = 6, top = 6;
    // The bottom safe area is left free below the rows. With a frame 216 high and no inset, each
    // of the four rows gets (216 - 12 - 18) / 4 = 46.5 points.
    const double rowH = (frame.height() - DeviceProfile::current().safeAreaInsets.bottom - 2 * top - 3 * gap) / 4;
    const double w = (frame.width() - 2 * side - 2 * gap) / 3;
    std::vector<KeyboardKey> keys;
    auto place = [&](int row, int col) {
        return Rect{frame.x() + side + col * (w + gap), frame.y() + top + row * (rowH + gap), w, rowH};
    };
    for (int d = 1; d <= 9; ++d) {
        // Digits fill the rows from the left: 5 gives row 4 / 3 = 1 and column 4 % 3 = 1, the
        // middle of the pad.
        auto k = textKey(place((d - 1) / 3, (d - 1) % 3), std::to_string(d));
        k.subtitle = kLetters[d - 1];
        keys.push_back(k);
    }
    keys.push_back(textKey(place(3, 1), "0"));
    keys.push_back(functionKey(KeyboardKey::Kind::Delete, place(3, 2), kDelete, false));
    return keys;
}

// The ten-column keyboard: a suggestion bar, then four rows. `rows` are the
// three rows of characters (the third between the shift or sign key and
// delete), then the mode key, space and return.
std::vector<KeyboardKey> tenColumns(const Rect& frame, const std::string (&rows)[3], const std::string& left,
                                    const std::string& mode) {
    const bool pad = DeviceProfile::current().idiom == Idiom::Pad;
    const double bar = pad ? 56 : 44, rowH = pad ? 66 : 54, keyH = pad ? 54 : 42, gap = 6, side = 3;
    // The width of one key in a full row of ten. A frame 375 wide gives (375 - 6 - 54) / 10 =
    // 31.5; the widths below are multiples of it.
    const double unit = (frame.width() - 2 * side - 9 * gap) / 10;
    // Each key is centred in its row's height: on a phone row 0 starts 44 + (54 - 42) / 2 = 50
    // points below the top of the frame.
    auto rowTop = [&](int row) { return frame.y() + bar + row * rowH + (rowH - keyH) / 2; };
    std::vector<KeyboardKey> keys;
    // A row of single-byte characters from `left`, each key `w` wide.
    auto characters = [&](const std::string& chars, int row, double left, double w) {
        for (size_t i = 0; i < chars.size(); ++i)
            keys.push_back(textKey({left + double(i) * (w + gap), rowTop(row), w, keyH}, chars.substr(i, 1)));
    };
    characters(rows[0], 0, frame.x() + side, unit);
    // A shorter row is centred by indenting it half a column for each key it lacks: nine letters
    // at a unit of 31.5 start 18.75 points further in, ten would start at the side.
    characters(rows[1], 1, frame.x() + side + (10 - double(rows[1].size())) * (unit + gap) / 2, unit);
    const double wide = unit * 1.3;
    keys.push_back(functionKey(KeyboardKey::Kind::Shift, {frame.x() + side, rowTop(2), wide, keyH}, left));
    // The third row spreads its keys over the room of seven letters.
    const double span = 7 * unit + 6 * gap, n = double(rows[2].size());
    // With seven letters the width comes out as exactly one unit. Five signs share the same room
    // in wider keys: at a unit of 31.5 the span is 256.5, so each is (256.5 - 24) / 5 = 46.5 wide.
    characters(rows[2], 2, frame.x() + side + (unit + gap) * 1.5, (span - (n - 1) * gap) / n);
    keys.push_back(functionKey(KeyboardKey::Kind::Delete, {frame.maxX() - side - wide, rowTop(2), wide, keyH}, kDelete));
    const double modeW = unit * 2 + gap, returnW = unit * 2.4;
    keys.push_back(functionKey(KeyboardKey::Kind::Mode, {frame.x() + side, rowTop(3), modeW, keyH}, mode));
    const double spaceX = frame.x() + side + modeW + gap;
    const double returnX = frame.maxX() - side - returnW;
    // Space takes what the mode and return keys leave, less a gap on either side: 212.4 points in
    // a frame 375 wide.
    keys.push_back(functionKey(KeyboardKey::Kind::Space, {spaceX, rowTop(3), returnX - gap - spaceX, keyH},
                               foundation::systemText("Key_space"), false));
    keys.push_back(functionKey(KeyboardKey::Kind::Return, {returnX, rowTop(3), returnW, keyH},
                               foundation::systemText("Key_return")));
    return keys;
}

// The touch that began on the keyboard, and the key it began on.
struct KeyPress {
    bool active = false;
    int key = -1;
};
// The one press shared by successive keyboardTouch calls; it follows a single touch at a time.
KeyPress& press() {
    static KeyPress p;
    return p;
}

}  // namespace

KeyboardType currentKeyboardType() {
    // The cast gives null both when there is no first responder and when it states no traits;
    // either way the letter keyboard is used.
    auto* traits = dynamic_cast<const TextInputTraits*>(Application::shared().firstResponder());
    return traits ? traits->keyboardType() : KeyboardType::Default;
}

bool keyboardTouch(TouchPhase phase, Point p) {
    auto& app = Application::shared();
    auto& pressed = press();
    if (phase == TouchPhase::Began) {
        // A new touch drops whatever was left of an earlier one, even when it begins outside the
        // keyboard.
        pressed = {};
        if (!app.isKeyboardVisible() || !app.keyboardFrame().contains(p)) return false;
        pressed.active = true;
        const auto keys = keyboardKeys(app.keyboardFrame(), currentKeyboardType());
        // A touch in the gaps or on the suggestion bar leaves key at -1: it types nothing but
        // still belongs to the keyboard.
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].frame.contains(p)) pressed.key = int(i);
        return true;
    }
    if (!pressed.active) return false;
    if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) return true;
    // The press is cleared before any action runs, so both an end and a cancel leave no active
    // touch behind.
    const int key = std::exchange(pressed, {}).key;
    if (phase != TouchPhase::Ended || key < 0 || !app.isKeyboardVisible()) return true;
    // Released on the key it was pressed on.
    const auto keys = keyboardKeys(app.keyboardFrame(), currentKeyboardType());
    // The keys may have changed since the press, if another field became first responder. The
    // letter keyboard has 31 keys and the phone pad 11, so index 20 from the first would lie past
    // the end of the second.
    if (size_t(key) >= keys.size() || !keys[size_t(key)].frame.contains(p)) return true;
    switch (const auto& k = keys[size_t(key)]; k.kind) {
        case KeyboardKey::Kind::Text:
        case KeyboardKey::Kind::Space: app.sendText(k.text); break;
        case KeyboardKey::Kind::Delete: app.sendBackspace(); break;
        case KeyboardKey::Kind::Return: app.sendReturn(); break;
        case KeyboardKey::Kind::Shift:
        case KeyboardKey::Kind::Mode: break;
    }
    markDisplayDirty();
    return true;
}

std::vector<KeyboardKey> keyboardKeys(const Rect& frame, KeyboardType type) {
    const bool pad = DeviceProfile::current().idiom == Idiom::Pad;
    if (type == KeyboardType::NumberPad && !pad) return phoneNumberPad(frame);
    if (type == KeyboardType::NumberPad) {
        static const std::string kDigits[3] = {"1234567890", "-/:;()$&@", ".,?!'"};
        return tenColumns(frame, kDigits, "#+=", foundation::systemText("Key_letters"));
    }
    static const std::string kLetters[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    return tenColumns(frame, kLetters, kShift, foundation::systemText("Key_numbers"));
}

void drawKeyboard(GraphicsContext& ctx, const Rect& frame, KeyboardType type) {
    const audit::PlatformTextScope keyCaps;
    const bool pad = DeviceProfile::current().idiom == Idiom::Pad;
    ctx.fillRect(frame, Color::rgb255(209, 212, 217));
    const Color key = Color::white(), special = Color::rgb255(171, 177, 186), shadow = Color::rgb255(137, 138, 141);
    const Color ink = Color::black();
    const Font letterFont = Font::system(pad ? 24 : 22), nameFont = Font::system(pad ? 18 : 16);
    const Font digitFont = Font::system(25), subtitleFont = Font::systemWeight(10, 600);
    const bool phonePad = type == KeyboardType::NumberPad && !pad;
    auto text = [&](const std::string& s, const Font& f, double midY, const Rect& r) {
        const double lh = f.size * 1.25;
        ctx.drawText(s, f, ink, {r.x(), midY - lh / 2, r.width(), lh}, TextAlignment::Center, 1, LineBreakMode::Clip);
    };
    for (const auto& k : keyboardKeys(frame, type)) {
        const Rect& r = k.frame;
        // The phone pad's delete key is a sign on the keyboard's grey.
        const bool bare = phonePad && k.kind == KeyboardKey::Kind::Delete;
        if (!bare) {
            // The shadow goes first and one point lower, so only a thin edge of it shows under the
            // key.
            ctx.fillPath(Path::roundedRect(r.offsetBy(0, 1), 5), shadow);
            ctx.fillPath(Path::roundedRect(r, 5), k.special ? special : key);
        }
        if (phonePad && k.kind == KeyboardKey::Kind::Text) {
            // A digit with letters moves up 6 points to make room for them. The 1 has none but
            // moves too, to stay level with 2 and 3; the 0 stands alone in its row and is centred.
            text(k.label, digitFont, k.subtitle.empty() && k.label != "1" ? r.midY() : r.midY() - 6, r);
            if (!k.subtitle.empty()) text(k.subtitle, subtitleFont, r.midY() + 13, r);
        } else {
            const bool name = k.kind != KeyboardKey::Kind::Text;
            text(k.label, phonePad ? digitFont : name ? nameFont : letterFont, r.midY(), r);
        }
    }
}

// Takes the type from the first responder at drawing time, as keyboardTouch does, so the keys
// shown are the ones tested.
void drawKeyboard(GraphicsContext& ctx, const Rect& frame) { drawKeyboard(ctx, frame, currentKeyboardType()); }

}  // namespace uikit
