#pragma once
// The interface audit: with LUMADOC_UI_AUDIT=FILE set, texts drawn cut and
// image names missing from the resources are written to FILE, one line each
// ("cut <screen class> <text>", "missing-image <screen class> <name>"), so a
// tour of the screens can fail on any of them. Without it nothing is checked.
#include <string>

#include "platform/uikit/Geometry.h"

namespace uikit {

class Label;
class View;

namespace audit {

bool enabled();
// The screen a view is on: the class of its view controller, else of the
// key window's front screen.
std::string screenOf(const View* view);
// The key window's front screen: presented screens first, then the shown
// screen of a navigation stack or a tab bar.
std::string frontScreen();
// Writes the line once per run.
void write(const std::string& kind, const std::string& screen, const std::string& what);

// Whether the label's text, laid out in `bounds`, is ellipsized or needs
// more lines than it may draw or its frame holds, or runs past the window
// or a clipping view around it (scrolled content is meant to be clipped).
bool labelTextCut(const Label& label);

// Lets the image finder report names it cannot find.
void missingImage(const std::string& name);

}  // namespace audit
}  // namespace uikit
