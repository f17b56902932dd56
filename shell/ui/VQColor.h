#pragma once
// The app's theme colours (the colour extension every screen takes its
// colours from). Each getter builds its light and dark values anew and picks
// one by the current appearance at the moment of the call: the result is a
// fixed colour, not one that follows later appearance changes.
#include <string>

#include "platform/uikit/Color.h"

class VQColor {
public:
    using Color = uikit::Color;

    static Color VQTextColor();
    static Color VQTextColor1();
    static Color VQTextColor2();
    static Color VQTextColor3();
    static Color VQMainColor();
    static Color VQBgColor();
    static Color VQNavColor();
    static Color VQTableBgColor();
    static Color VQCellBgColor();
    static Color VQAlertBgColor();
    static Color VQSegColor();
    static Color VQPlaceholderColor();
    static Color VQNoDataColor();
    static Color VQTitleColor();
    static Color VQSearchBarColor();
    static Color VQBackColor();
    static Color NavColor();
    static Color NavTitleColor();
    static Color SignBgColor();  // one colour in either appearance

    // Dark style: the dark colour; light: the light one; unspecified: the
    // appearance decided last (light when none was decided yet).
    static Color SelectLightColor(const Color& light, const Color& dark);
    // Six hexadecimal digits, optionally behind "0x"/"0X", blanks around
    // allowed; anything else gives the platform's grey.
    static Color colorWithHexString(const std::string& text);

    // Whether the last decided appearance was dark (false at launch).
    static bool lastAppearanceWasDark();
    static void resetAppearanceForTests();
};
