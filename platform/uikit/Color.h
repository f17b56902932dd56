#pragma once
// An RGBA colour (components 0..1, straight alpha).
#include <cmath>

namespace uikit {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    static Color rgb255(double r, double g, double b, double alpha = 1) { return {r / 255, g / 255, b / 255, alpha}; }
    static Color white(double w = 1, double alpha = 1) { return {w, w, w, alpha}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    // The platform's default tint (system blue).
    static Color systemBlue() { return rgb255(0, 122, 255); }
    // What the platform draws a disabled control's tinted parts in (a
    // system button's title and template image, a bar button's).
    static Color systemDisabled() { return rgb255(60, 60, 67, 0.3); }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    bool operator==(const Color& o) const {
        auto eq = [](double x, double y) { return std::fabs(x - y) < 1e-9; };
        return eq(r, o.r) && eq(g, o.g) && eq(b, o.b) && eq(a, o.a);
    }
};

}  // namespace uikit
