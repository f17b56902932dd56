#pragma once
// What the app hands to the desktop or another app (a URL opened, a file
// shared or printed, a mail written) is noted in <home>/handoff.log, one line
// each, so that scripts and reviewers can see it.
#include <string>

namespace foundation {

// Appends `line` to the home's handoff.log; false when there is no home, the
// line holds a line break, or it could not be written.
bool noteHandoff(const std::string& line);

}  // namespace foundation
