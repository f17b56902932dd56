// Where the desktop window opens: wholly on the usable part of the screen,
// its scale lowered only when the one asked for would not fit; and the shape
// it turns to when the screen shown allows only the other orientation.
#include <gtest/gtest.h>

#include "platform/render/WindowFit.h"
#include "platform/uikit/Device.h"

using render::DesktopRect;
using uikit::Size;

namespace {

TEST(WindowFit, TheWindowOpensWhollyOnTheScreenAtTheScaleAskedForOrLower) {
    const struct {
        const char* name;
        Size points;
        double scale;
        DesktopRect usable;
        double expectScale;  // 0: lowered to fit
    } cases[] = {
        {"ipad_at_2_on_1280x1024", {1024, 1366}, 2, {0, 0, 1280, 1024}, 0},
        {"ipad_at_2_on_1600x1200", {1024, 1366}, 2, {0, 0, 1600, 1200}, 0},
        {"iphone_at_2_on_1600x1200", {390, 844}, 2, {0, 0, 1600, 1200}, 0},
        {"iphone_at_1_fits", {390, 844}, 1, {0, 0, 1600, 1200}, 1},
        {"ipad_at_0.6_fits", {1024, 1366}, 0.6, {0, 0, 1600, 1200}, 0.6},
        {"panel_at_the_top_of_a_second_screen", {390, 844}, 1, {1600, 40, 1280, 984}, 1},
        {"iphone_at_1_on_a_small_screen", {390, 844}, 1, {0, 0, 1024, 768}, 0},
    };
    for (const auto& c : cases) {
        const auto p = render::placeWindow(c.points, c.scale, c.usable);
        if (c.expectScale > 0) EXPECT_DOUBLE_EQ(p.scale, c.expectScale) << c.name;
        else EXPECT_LT(p.scale, c.scale) << c.name;
        EXPECT_FALSE(p.centred) << c.name;
        const auto& f = p.frame;
        // The window on the usable area with room for the frame's title bar
        // above it, and below it for a desktop that puts the window under
        // its title bar.
        const int titleRoom = (render::kFrameRoomY - render::kFrameRoomX / 2) / 2;
        EXPECT_GE(f.x, c.usable.x) << c.name;
        EXPECT_GE(f.y - titleRoom, c.usable.y) << c.name;
        EXPECT_LE(f.x + f.w, c.usable.x + c.usable.w) << c.name;
        EXPECT_LE(f.y + f.h + titleRoom, c.usable.y + c.usable.h) << c.name;
        // The screen's shape kept.
        EXPECT_NEAR(double(f.w) / f.h, c.points.width / c.points.height, 0.01) << c.name;
    }
    // An unknown desktop: the scale asked for, the window centred by it.
    const auto unknown = render::placeWindow({390, 844}, 2, std::nullopt);
    EXPECT_DOUBLE_EQ(unknown.scale, 2);
    EXPECT_TRUE(unknown.centred);
    EXPECT_EQ(unknown.frame.w, 780);
}

// A window taking a new size turns about its centre and stays wholly on the
// usable area with its frame; turned and turned back it is where it was.
TEST(WindowFit, AResizedWindowKeepsItsCentreAndStaysWhollyOnTheScreen) {
    const render::FrameExtents openbox{1, 22, 1, 1};
    const DesktopRect screen{0, 0, 1280, 1024};
    const struct {
        const char* name;
        DesktopRect inside;
        int w, h;
        render::FrameExtents frame;
        DesktopRect usable;
        DesktopRect expect;
    } cases[] = {
        {"iphone_centred_turns_to_landscape_about_its_centre", {415, 36, 451, 976}, 976, 451, openbox, screen,
         {153, 298, 976, 451}},
        {"and_back_to_portrait_centred_again", {153, 298, 976, 451}, 451, 976, openbox, screen, {415, 36, 451, 976}},
        {"near_the_right_edge_stays_inside_with_its_border", {700, 100, 451, 800}, 976, 451, openbox, screen,
         {303, 274, 976, 451}},
        {"near_the_top_left_keeps_its_title_bar_on_screen", {0, 0, 300, 200}, 300, 200, openbox, screen,
         {1, 22, 300, 200}},
        {"a_panel_above_the_usable_area", {500, 10, 300, 300}, 300, 300, openbox, {0, 30, 1280, 994},
         {500, 52, 300, 300}},
        {"on_a_second_screen", {1700, 200, 400, 300}, 300, 400, openbox, {1280, 0, 1920, 1080},
         {1750, 150, 300, 400}},
        {"larger_than_the_screen_keeps_its_top_left_on_it", {100, 100, 400, 400}, 2000, 1200, openbox, screen,
         {1, 22, 2000, 1200}},
        {"no_frame_known", {1000, 500, 200, 200}, 400, 200, {}, screen, {880, 500, 400, 200}},
    };
    for (const auto& c : cases) {
        const auto got = render::resizedOnScreen(c.inside, c.w, c.h, c.frame, c.usable);
        EXPECT_EQ(got, c.expect) << c.name << ": " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    }
}

TEST(WindowFit, TheWindowTurnsWhenTheScreenShownAllowsOnlyTheOtherShape) {
    using namespace uikit;
    const struct {
        const char* name;
        Size host;
        unsigned mask;
        std::optional<Size> turned;
    } cases[] = {
        {"signature_pad_opens_on_a_portrait_window", {390, 844}, OrientationMaskLandscape, Size{844, 390}},
        {"signature_pad_closed_on_a_landscape_window", {844, 390}, OrientationMaskPortrait, Size{390, 844}},
        {"portrait_screen_in_a_portrait_window", {390, 844}, OrientationMaskPortrait, std::nullopt},
        {"ipad_takes_every_shape", {1366, 1024}, OrientationMaskAll, std::nullopt},
        {"no_mask_allows_every_shape", {844, 390}, 0, std::nullopt},
        {"upside_down_counts_as_portrait", {844, 390}, OrientationMaskPortraitUpsideDown, Size{390, 844}},
    };
    for (const auto& c : cases) EXPECT_EQ(render::turnedHost(c.host, c.mask), c.turned) << c.name;
}

}  // namespace
