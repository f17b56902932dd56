/*
 * Measures text through boundingRect, passing 0 for the side left open, and caps the result by the
 * sample's measure times the line count.
 */
#include "shell/ui/VQStringMeasure.h"

#include <algorithm>

using uikit::boundingRect;

double VQStringMeasure::getStrHeightFont(const std::string& text, const uikit::Font& font, double width,
                                         int numberOfLines) {
    double h = boundingRect(text, font, {width, 0}).height;
    // With a sample 20 high and numberOfLines 2, a text 70 high comes back as 40.
    if (numberOfLines > 0) h = std::min(h, boundingRect(kSample, font, {width, 0}).height * numberOfLines);
    return h;
}

double VQStringMeasure::getStrWidthFont(const std::string& text, const uikit::Font& font, double height,
                                        int numberOfLines) {
    double w = boundingRect(text, font, {0, height}).width;
    if (numberOfLines > 0) w = std::min(w, boundingRect(kSample, font, {0, height}).width * numberOfLines);
    return w;
}
