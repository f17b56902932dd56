#pragma once
// Pango layouts built the same way for measuring and for drawing.
#include <pango/pango.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/Font.h"
#include "platform/uikit/Graphics.h"

namespace uikit {

// The byte ranges of the Chinese words (a dictionary's words of two to four
// ideographs) in text that wrapping by words keeps whole: a line breaks
// between words, as between Latin words, never inside "内容".
std::vector<std::pair<size_t, size_t>> wordsKeptWhole(const std::string& text);

// A new layout (caller unrefs) for text in the font; width <= 0 means no wrapping.
// Wrapping (every mode but CharWrap) breaks lines between words: Chinese
// words too, unless the line is too narrow to hold one.
PangoLayout* newTextLayout(PangoContext* context, const std::string& text, const Font& font, double width,
                           int maxLines, TextAlignment alignment, LineBreakMode mode);
PangoFontDescription* newFontDescription(const Font& font);
// Gives the layout's text the runs' fonts and colours and the line spacing.
void applyTextRuns(PangoLayout* layout, const std::string& text, const std::vector<TextRun>& runs, double lineSpacing);

}  // namespace uikit
