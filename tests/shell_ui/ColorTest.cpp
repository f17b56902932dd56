/*
 * These tests check the theme colours against a table of expected light and dark values, then the
 * fallback for an undecided appearance, then the parsing of hexadecimal strings. The appearance is
 * switched through the current device profile, and the colour getters read it when they are
 * called. The last decided appearance is state shared by the getters, so the order of style
 * changes and getter calls matters.
 */
#include "shell/ui/VQColor.h"
#include "tests/shell_ui/KitTest.h"

using uikit::Color;
using uikit::UserInterfaceStyle;

namespace {

// Changes just the style on a copy of the current profile, so the rest of the simulated device
// stays as it was.
void setStyle(UserInterfaceStyle style) {
    auto d = uikit::DeviceProfile::current();
    d.userInterfaceStyle = style;
    uikit::DeviceProfile::setCurrent(d);
}

Color rgb(int r, int g, int b, double a = 1) { return Color::rgb255(r, g, b, a); }

// The getter is stored as a function pointer and not as a colour, so it can be called again after
// each change of style. A stored colour would be fixed at the moment the table was built.
struct Entry {
    const char* name;
    Color (*getter)();
    Color light, dark;
};

const Entry kTable[] = {
    {"VQTextColor", VQColor::VQTextColor, rgb(0, 0, 0), rgb(255, 255, 255)},
    {"VQTextColor1", VQColor::VQTextColor1, rgb(0, 0, 0), rgb(255, 255, 255)},
    {"VQTextColor2", VQColor::VQTextColor2, rgb(0, 0, 0), rgb(255, 255, 255)},
    {"VQTextColor3", VQColor::VQTextColor3, rgb(0, 0, 0), rgb(255, 255, 255)},
    {"VQMainColor", VQColor::VQMainColor, rgb(0, 196, 180), rgb(0, 196, 180)},
    {"VQBgColor", VQColor::VQBgColor, rgb(255, 255, 255), rgb(0, 0, 0)},
    {"VQNavColor", VQColor::VQNavColor, rgb(255, 255, 255), rgb(0, 0, 0)},
    {"VQTableBgColor", VQColor::VQTableBgColor, rgb(247, 249, 250), rgb(0, 0, 0)},
    {"VQCellBgColor", VQColor::VQCellBgColor, rgb(255, 255, 255), rgb(0, 0, 0)},
    {"VQAlertBgColor", VQColor::VQAlertBgColor, rgb(255, 255, 255), rgb(0, 0, 0)},
    {"VQSegColor", VQColor::VQSegColor, rgb(238, 238, 238), rgb(238, 238, 238)},
    {"VQPlaceholderColor", VQColor::VQPlaceholderColor, rgb(238, 238, 238), rgb(238, 238, 238)},
    {"VQNoDataColor", VQColor::VQNoDataColor, rgb(0, 0, 0, 0.2), rgb(255, 255, 255, 0.2)},
    {"VQTitleColor", VQColor::VQTitleColor, rgb(0, 0, 0), rgb(238, 238, 238)},
    {"VQSearchBarColor", VQColor::VQSearchBarColor, rgb(255, 255, 255), rgb(23, 23, 23)},
    {"VQBackColor", VQColor::VQBackColor, rgb(0, 0, 0), rgb(255, 255, 255)},
    {"NavColor", VQColor::NavColor, Color::white(), rgb(19, 20, 20)},
    {"NavTitleColor", VQColor::NavTitleColor, Color::black(), rgb(254, 255, 255)},
    {"SignBgColor", VQColor::SignBgColor, rgb(198, 226, 255, 0.7), rgb(198, 226, 255, 0.7)},
};

}  // namespace

TEST_F(KitTest, EveryThemeColourInLightAndDark) {
    for (const auto& e : kTable) {
        SCOPED_TRACE(e.name);
        setStyle(UserInterfaceStyle::Light);
        EXPECT_EQ(e.getter(), e.light);
        setStyle(UserInterfaceStyle::Dark);
        EXPECT_EQ(e.getter(), e.dark);
    }
}

TEST_F(KitTest, UnspecifiedAppearanceRepeatsTheLastDecidedOne) {
    // This depends on starting with nothing decided. A dark choice carried over from another test
    // would make the light expectations fail.
    setStyle(UserInterfaceStyle::Unspecified);
    EXPECT_FALSE(VQColor::lastAppearanceWasDark());
    for (const auto& e : kTable) EXPECT_EQ(e.getter(), e.light) << e.name;  // nothing decided yet: light

    setStyle(UserInterfaceStyle::Dark);
    // A theme getter is called while the style is dark, before the flag is read. The remembered
    // choice then decides the colours in the unspecified pass that follows.
    EXPECT_EQ(VQColor::VQTableBgColor(), Color::black());
    EXPECT_TRUE(VQColor::lastAppearanceWasDark());
    setStyle(UserInterfaceStyle::Unspecified);
    for (const auto& e : kTable) EXPECT_EQ(e.getter(), e.dark) << e.name;
    EXPECT_TRUE(VQColor::lastAppearanceWasDark());  // unspecified leaves the flag alone

    // The single colour does not take part in the choice.
    setStyle(UserInterfaceStyle::Light);
    VQColor::SignBgColor();
    setStyle(UserInterfaceStyle::Dark);
    VQColor::SignBgColor();
    setStyle(UserInterfaceStyle::Unspecified);
    EXPECT_EQ(VQColor::VQTextColor(), Color::rgb255(255, 255, 255));

    // A colour fetched earlier keeps its value when the appearance changes.
    setStyle(UserInterfaceStyle::Light);
    Color kept = VQColor::VQTableBgColor();
    // The style stays dark up to the end of the test, which is why the final check gets the second
    // of its two colours.
    setStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(kept, rgb(247, 249, 250));
    // SelectLightColor returns one of the two given colours as it is.
    EXPECT_EQ(VQColor::SelectLightColor(Color::red(), Color::blue()), Color::blue());
}

TEST_F(KitTest, HexadecimalColours) {
    // Surrounding white space and an 0x or 0X prefix are dropped, and exactly six characters must
    // remain; otherwise the result is grey. They are read as three pairs, so 03DAC5 gives 3, 218
    // and 197. A leading # is not removed and makes seven characters, while 0x3082f leaves just
    // five.
    struct Case {
        const char* text;
        Color expected;
    };
    const Case cases[] = {
        {" 03dac5 ", rgb(3, 218, 197)},
        {"03DAC5", rgb(3, 218, 197)},
        {"0x3082f2", rgb(48, 130, 242)},
        {"0X3082F2", rgb(48, 130, 242)},
        {"\n\t00C4B4\n", rgb(0, 196, 180)},
        {"#03DAC5", Color::gray()},
        {"03DAC", Color::gray()},
        {"", Color::gray()},
        {"03DAC5FF", Color::gray()},
        {"0x3082f", Color::gray()},
        {"12ZZ34", rgb(0x12, 0, 0x34)},  // a group without hex digits reads as 0
        {"1Z2Z3Z", rgb(1, 2, 3)},        // leading digits of a group are read
    };
    // The quotes around the text in the failure message make leading and trailing white space, or
    // an empty string, visible.
    for (const auto& c : cases) EXPECT_EQ(VQColor::colorWithHexString(c.text), c.expected) << '"' << c.text << '"';
}
