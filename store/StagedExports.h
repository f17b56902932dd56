#pragma once
// Files the app stages inside the library for an export (a page's PDF in its
// document's directory): each is listed before it is written, and going to
// the background removes the listed files, and nothing else, then forgets
// the list. A file of the same name the user put there is never taken for one.
// The list is the PathList "Documents/.staged-exports".
#include <string>

namespace stagedexports {

// Any thread. False when the list could not be written: the caller must not
// write the file then.
bool record(const std::string& path);
// Removes the staged files that are still regular files where they were
// written, and forgets them (any thread).
void removeStaged();

}  // namespace stagedexports
