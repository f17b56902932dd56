#pragma once
// What the "Go to Settings" button of the camera and photo access alerts
// does on this system: an alert saying where the app's access is granted
// here (the camera's remembered answer and the photo folder are the app's
// own, not a system setting), and on a desktop session the desktop's own
// settings program where it has a page for it.
#include <string>
#include <vector>

namespace uikit {
class ViewController;
}

namespace VQAccessHelp {

enum class Kind { Camera, Photos };

// The alert's message, with the file or folder filled in.
std::string message(Kind kind);

// The desktop settings program for `kind` on the desktop named by
// XDG_CURRENT_DESKTOP (a colon-separated list): GNOME's camera page for
// the camera; nothing for photos (no desktop setting governs a folder) or
// on other desktops.
std::vector<std::string> desktopSettingsCommand(Kind kind, const std::string& currentDesktop);

// Shows the alert on the presenter (its navigation controller when it has
// one) and, only on a desktop session, starts the settings program.
void show(uikit::ViewController& presenter, Kind kind);

}  // namespace VQAccessHelp
