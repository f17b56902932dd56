#pragma once
// Pango layouts built the same way for measuring and for drawing.
#include <pango/pango.h>

#include <string>

#include "platform/uikit/Font.h"
#include "platform/uikit/Graphics.h"

namespace uikit {

// A new layout (caller unrefs) for text in the font; width <= 0 means no wrapping.
PangoLayout* newTextLayout(PangoContext* context, const std::string& text, const Font& font, double width,
                           int maxLines, TextAlignment alignment, LineBreakMode mode);
PangoFontDescription* newFontDescription(const Font& font);
// Gives the layout's text the runs' fonts and colours and the line spacing.
void applyTextRuns(PangoLayout* layout, const std::string& text, const std::vector<TextRun>& runs, double lineSpacing);

}  // namespace uikit
