#pragma once
// The keyboard stand-in's keys: where each lies in the keyboard's frame, what
// it shows and what a tap on it types, for the letter keyboard and for the
// number pad a digit field asks for (on a phone the pad of three columns; on
// iPad, which has no such pad, the keyboard's digits and signs). Drawing and
// taps both go by these keys.
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/View.h"

namespace uikit {

class GraphicsContext;

enum class KeyboardType { Default, NumberPad };

// A text input that asks for other keys than the letter keyboard's (the
// text input traits of a field): the keyboard shows them while it is the
// first responder.
class TextInputTraits {
public:
    virtual ~TextInputTraits() = default;
    virtual KeyboardType keyboardType() const = 0;
};

// The keys the first responder asks for.
KeyboardType currentKeyboardType();

struct KeyboardKey {
    enum class Kind { Text, Delete, Return, Shift, Mode, Space };
    Kind kind = Kind::Text;
    Rect frame;
    std::string label;     // what the key shows
    std::string subtitle;  // the letters under a digit of the phone's pad
    std::string text;      // what a tap types (Text and Space)
    bool special = false;  // drawn in the darker grey of the keyboard's function keys
};

// The keys of the keyboard of `type` in `frame`, for the current device and language.
std::vector<KeyboardKey> keyboardKeys(const Rect& frame, KeyboardType type);

// Draws the keyboard stand-in in `frame`: its keys as keyboardKeys places them.
void drawKeyboard(GraphicsContext& ctx, const Rect& frame, KeyboardType type);

// A touch of the key window while the keyboard shows: a key pressed and
// released on it types (the first responder gets its text, a delete or a
// return); no touch that begins on the keyboard reaches the views under it.
// False when the touch is not the keyboard's. Cancelled forgets a touch.
bool keyboardTouch(TouchPhase phase, Point p);

}  // namespace uikit
