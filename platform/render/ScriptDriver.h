#pragma once
// Drives a window from a small script, headless and on the virtual clock.
// One step a line; blank lines and lines starting with # are skipped:
//   tap X Y                 tap at a window point (points)
//   tap "TEXT"              tap the centre of the frontmost visible view whose
//                           text, title, placeholder, accessibility identifier
//                           or label is TEXT
//   longpress X Y [SECONDS] | longpress "TEXT" [SECONDS]
//   drag X1 Y1 X2 Y2 [SECONDS]
//   scroll X Y DX DY        the mouse wheel
//   pinch X Y SCALE         a two-finger pinch from 1 to SCALE
//   type TEXT               text for the first responder
//   key return|backspace
//   wait SECONDS            the virtual clock moves on
//   idle SECONDS            the main loop runs in real time (servers, network,
//                           background queues), the clock moving with it
//   until "TEXT" [SECONDS]  as idle, until a visible view shows TEXT (as tap
//                           finds it); fails after SECONDS (120 unless given)
//   until file PATH [SECONDS]  the same, until the file exists
//   settle [SECONDS]        real time until the background queues are done,
//                           the clock standing still; fails after SECONDS
//   resize WIDTH HEIGHT     the host gives the window a new size (points), as
//                           when it is dragged to another size; the screen
//                           takes it as far as the orientations (and a
//                           phone's width) allow, and is letterboxed in it
//                           otherwise (Window::setHostSize)
//   turn landscape|portrait the device turns: the host takes the screen's
//                           size in that orientation
//   background              the app leaves the foreground, as when the
//                           window is minimised or hidden
//   foreground              the app comes back, as when it is restored
//   screenshot FILE.png     the host as drawn (letterboxed screen included);
//                           relative paths are taken from the output folder
// and the steps the program adds (addStep).
// Points of tap, drag and the like are the screen's (the window's) points.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/uikit/Window.h"

namespace render {

class ScriptDriver {
public:
    ScriptDriver(std::shared_ptr<uikit::Window> window, double scale);

    struct Result {
        bool ok = true;
        int line = 0;           // the failing line (1-based)
        std::string error;
        int steps = 0;          // steps carried out
        std::vector<std::filesystem::path> screenshots;
    };
    Result runFile(const std::filesystem::path& script);
    Result runText(const std::string& text);
    // One step; an error message when it failed.
    std::optional<std::string> step(const std::string& line);

    // A step of the program's own: `handler` gets the words after its name
    // and returns an error message when it failed.
    using StepHandler = std::function<std::optional<std::string>(const std::vector<std::string>& args)>;
    void addStep(const std::string& name, StepHandler handler);

    // A script checked whole before anything runs: every line's step is one
    // the driver knows, with the words it takes, or one of `ownSteps` (the
    // program's own, each with the check of the words after its name), and
    // every quoted word is closed where the word ends. What
    // only the screens can answer (a text to tap, a field to type in) is
    // left to the run. The first bad line, or nothing.
    struct Problem {
        int line = 0;  // 1-based
        std::string error;
    };
    static std::optional<Problem> check(const std::string& text, const std::map<std::string, StepHandler>& ownSteps);

    std::filesystem::path outputDirectory = ".";
    // The frontmost visible view showing `text` (nullptr when none).
    uikit::ViewPtr findView(const std::string& text) const;
    void settle();  // runs what is due now and lays out

private:
    // Runs the main loop in real time, the clock moving with the wall clock,
    // until `done` holds (true) or the seconds have passed (false).
    bool runInRealTime(double seconds, const std::function<bool()>& done);

    std::shared_ptr<uikit::Window> window_;
    double scale_;
    Renderer renderer_;
    Result* current_ = nullptr;
    std::map<std::string, StepHandler> extraSteps_;
};

}  // namespace render
