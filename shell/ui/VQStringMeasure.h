#pragma once
// Text measuring for cell layout (the string extension's UI-side half): the
// height of a text within a width, or its width within a height, capped at a
// number of lines of the sample text "行高".
#include <string>

#include "platform/uikit/Font.h"

class VQStringMeasure {
public:
    // The height within `width` (unbounded height); with numberOfLines above
    // 0 at most that many lines of the sample's height.
    static double getStrHeightFont(const std::string& text, const uikit::Font& font, double width, int numberOfLines);
    // The width within `height` (unbounded width); with numberOfLines above 0
    // at most that many times the sample's width.
    static double getStrWidthFont(const std::string& text, const uikit::Font& font, double height, int numberOfLines);

    static constexpr const char* kSample = "行高";
};
