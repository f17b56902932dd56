#pragma once
// The application's URL opener: a URL handed over to the desktop. Every
// hand-over is written to <home>/handoff.log ("open-url URL"); on a desktop
// session with a display, http(s), file and mailto URLs also go to xdg-open.
// The platform's own settings page ("app-settings:") exists only in the log.
#include <functional>
#include <string>

namespace web {

class URLOpener {
public:
    // Opens the URL; the completion (on the main queue) says whether it was handed over.
    static void open(const std::string& url, std::function<void(bool success)> completion = nullptr);
    // The address of this app's page in the system settings.
    static const char* settingsURL() { return "app-settings:"; }
    // Whether hand-overs start xdg-open (default: a display is configured and
    // the clock is real, so tests and scripted runs only record).
    static void setLaunchesDesktop(bool on);
};

}  // namespace web
