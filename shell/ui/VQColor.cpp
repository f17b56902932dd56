/*
 * Supplies theme colours by choosing between a light and a dark value at each call, and parses
 * colours from hexadecimal text. The choice runs through SelectLightColor, which also remembers
 * the last definite appearance in a file-wide flag, used whenever the system reports neither
 * style.
 */
#include "shell/ui/VQColor.h"

#include <cctype>

#include "platform/uikit/Device.h"

using uikit::Color;

namespace {

bool gLastWasDark = false;

Color hex(unsigned rgb, double alpha = 1) {
    // Splits the packed value into bytes: 0x00C4B4 gives red 0, green 196, blue 180.
    return Color::rgb255((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

Color pick(unsigned light, unsigned dark) { return VQColor::SelectLightColor(hex(light), hex(dark)); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Upper case only; the parser converts its text before calling.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the leading hexadecimal digits of a two-character group (0 when none).
int hexPair(const std::string& s) {
    int value = 0;
    for (char c : s) {
        int d = hexDigit(c);
        // Stops at the first other character: "1G" gives 1 and "G1" gives 0.
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

Color VQColor::SelectLightColor(const Color& light, const Color& dark) {
    switch (uikit::DeviceProfile::current().userInterfaceStyle) {
        case uikit::UserInterfaceStyle::Dark:
            // Recorded even when both colours are equal, so any themed getter refreshes the
            // memory.
            gLastWasDark = true;
            return dark;
        case uikit::UserInterfaceStyle::Light:
            gLastWasDark = false;
            return light;
        default:
            return gLastWasDark ? dark : light;
    }
}

bool VQColor::lastAppearanceWasDark() { return gLastWasDark; }
void VQColor::resetAppearanceForTests() { gLastWasDark = false; }

Color VQColor::VQTextColor() { return pick(0x000000, 0xFFFFFF); }
Color VQColor::VQTextColor1() { return pick(0x000000, 0xFFFFFF); }
Color VQColor::VQTextColor2() { return pick(0x000000, 0xFFFFFF); }
Color VQColor::VQTextColor3() { return pick(0x000000, 0xFFFFFF); }
Color VQColor::VQMainColor() { return pick(0x00C4B4, 0x00C4B4); }
Color VQColor::VQBgColor() { return pick(0xFFFFFF, 0x000000); }
Color VQColor::VQNavColor() { return pick(0xFFFFFF, 0x000000); }
Color VQColor::VQTableBgColor() { return pick(0xF7F9FA, 0x000000); }
Color VQColor::VQCellBgColor() { return pick(0xFFFFFF, 0x000000); }
Color VQColor::VQAlertBgColor() { return pick(0xFFFFFF, 0x000000); }
Color VQColor::VQSegColor() { return pick(0xEEEEEE, 0xEEEEEE); }
Color VQColor::VQPlaceholderColor() { return pick(0xEEEEEE, 0xEEEEEE); }
// Calls the selector directly because pick has no way to pass the alpha.
Color VQColor::VQNoDataColor() { return SelectLightColor(hex(0x000000, 0.2), hex(0xFFFFFF, 0.2)); }
Color VQColor::VQTitleColor() { return pick(0x000000, 0xEEEEEE); }
Color VQColor::VQSearchBarColor() { return pick(0xFFFFFF, 0x171717); }
Color VQColor::VQBackColor() { return pick(0x000000, 0xFFFFFF); }
Color VQColor::NavColor() { return SelectLightColor(Color::white(), hex(0x131414)); }
Color VQColor::NavTitleColor() { return SelectLightColor(Color::black(), hex(0xFEFFFF)); }
Color VQColor::SignBgColor() { return hex(0xC6E2FF, 0.7); }

Color VQColor::colorWithHexString(const std::string& text) {
    auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    std::string s = text.substr(b, e - b);
    // Upper case lets one prefix test cover "0x" and "0X", and suits hexDigit.
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.size() < 6) return Color::gray();
    if (s.rfind("0X", 0) == 0) s = s.substr(2);
    // Checked again after the prefix goes: "0x12AB" passes the first test but leaves four
    // characters, so it gives grey.
    if (s.size() != 6) return Color::gray();
    return Color::rgb255(hexPair(s.substr(0, 2)), hexPair(s.substr(2, 2)), hexPair(s.substr(4, 2)));
}
