#include "platform/render/ScriptDriver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/AppLifecycle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Controls.h"

namespace render {

using namespace uikit;

namespace {

// A line's words; "quoted text" is one word. A quote that opens a word must
// close it: a quote left open, or one closed with more text stuck to it, is a
// line that cannot be read as written, told in `problem`.
struct Words {
    std::vector<std::string> list;
    std::string problem;
};

Words words(const std::string& line) {
    Words out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                if (out.problem.empty()) out.problem = "a quote opened in column " + std::to_string(i + 1) + " is not closed";
                end = line.size();
            } else if (end + 1 < line.size() && !std::isspace(static_cast<unsigned char>(line[end + 1])) &&
                       out.problem.empty()) {
                out.problem = "text follows the quote closed in column " + std::to_string(end + 1);
            }
            out.list.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            out.list.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// What keeps a step's line from being read as written, before its words are
// looked at. `type` takes the rest of its line as it stands, quotes and all.
std::optional<std::string> quotingProblem(const Words& w) {
    if (w.problem.empty() || w.list[0] == "type") return std::nullopt;
    return w.list[0] + ": " + w.problem;
}

// The whole word as a finite number (no exception for a word that is none:
// most words tried are texts to tap).
std::optional<double> number(const std::string& s) {
    const char* first = s.data() + (s.size() > 1 && s[0] == '+' ? 1 : 0);
    const char* last = s.data() + s.size();
    double v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || first == last || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool visibleInTree(const View* v) {
    for (; v; v = v->superviewRaw())
        if (v->isHidden() || v->alpha() <= 0.01) return false;
    return true;
}

std::string textOf(const View& v) {
    if (auto* l = dynamic_cast<const Label*>(&v)) return l->text();
    if (auto* b = dynamic_cast<const Button*>(&v)) return b->currentTitle();
    return "";
}

// The words of a built-in step as it takes them, before it runs: its
// numbers, durations and choices. Nothing for a step it does not name.
std::optional<std::string> wordsProblem(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    auto need = [&](size_t n) -> std::optional<std::string> {
        if (w.size() < n + 1) return cmd + ": needs " + std::to_string(n) + " argument(s)";
        return std::nullopt;
    };
    auto numbers = [&](size_t from, size_t count) -> std::optional<std::string> {
        for (size_t i = from; i < from + count; ++i)
            if (!number(w[i])) return "not a number: " + w[i];
        return std::nullopt;
    };
    // An optional duration at `at`: above 0, or from 0 on when `zero` is allowed.
    auto duration = [&](size_t at, bool zero) -> std::optional<std::string> {
        if (w.size() <= at) return std::nullopt;
        auto s = number(w[at]);
        if (!s || *s < 0 || (!zero && *s == 0)) return "not a duration: " + w[at];
        return std::nullopt;
    };
    // X Y or "TEXT": how many words it takes.
    auto pointWords = [&](size_t at) -> size_t { return number(w[at]) && at + 1 < w.size() ? 2 : 1; };
    if (cmd == "tap" || cmd == "longpress") {
        if (w.size() < 2) return cmd + ": needs a point or a text";
        const size_t used = pointWords(1);
        if (used == 2)
            if (auto e = numbers(2, 1)) return e;
        if (cmd == "longpress") return duration(1 + used, true);
    } else if (cmd == "drag" || cmd == "scroll") {
        if (auto e = need(4)) return e;
        if (auto e = numbers(1, 4)) return e;
        if (cmd == "drag") return duration(5, false);
    } else if (cmd == "pinch") {
        if (auto e = need(3)) return e;
        auto s = number(w[3]);
        if (numbers(1, 3) || !s || *s <= 0) return "pinch: X Y SCALE";
    } else if (cmd == "key") {
        if (auto e = need(1)) return e;
        static const char* const kKeys[] = {"return", "backspace", "escape", "left", "right",
                                            "up",     "down",      "home",   "end",  "delete"};
        if (std::find(std::begin(kKeys), std::end(kKeys), w[1]) == std::end(kKeys))
            return "key: return, backspace, escape, left, right, up, down, home, end or delete";
    } else if (cmd == "wait" || cmd == "idle") {
        if (auto e = need(1)) return e;
        return duration(1, true);
    } else if (cmd == "until") {
        if (auto e = need(1)) return e;
        return duration(w[1] == "file" && w.size() > 2 ? 3 : 2, false);
    } else if (cmd == "settle") {
        return duration(1, false);
    } else if (cmd == "resize") {
        if (auto e = need(2)) return e;
        auto width = number(w[1]), height = number(w[2]);
        if (!width || !height || *width < 1 || *height < 1) return "resize: WIDTH HEIGHT";
    } else if (cmd == "turn") {
        if (auto e = need(1)) return e;
        if (w[1] != "landscape" && w[1] != "portrait") return "turn: landscape or portrait";
    } else if (cmd == "screenshot") {
        return need(1);
    }
    return std::nullopt;
}

// Calls `step` with each line of a script that holds a step (not blank, not
// a comment), its 1-based number and its words, until `step` returns false.
template <class Step>
void eachStep(const std::string& text, const Step& step) {
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = words(line);
        if (w.list.empty() || w.list[0][0] == '#') continue;
        if (!step(line, n, w)) return;
    }
}

bool isBuiltInStep(const std::string& cmd) {
    static const char* const kSteps[] = {"tap",    "longpress", "drag",       "scroll",     "pinch",  "type",
                                         "key",    "wait",      "idle",       "until",      "settle", "resize",
                                         "turn",   "background", "foreground", "screenshot"};
    return std::find(std::begin(kSteps), std::end(kSteps), cmd) != std::end(kSteps);
}

}  // namespace

ScriptDriver::ScriptDriver(std::shared_ptr<Window> window, double scale) : window_(std::move(window)), scale_(scale) {}

void ScriptDriver::settle() {
    foundation::RunLoop::main().runUntilIdle();
    Application::shared().layoutAll();
    foundation::RunLoop::main().runUntilIdle();
}

bool ScriptDriver::runInRealTime(double seconds, const std::function<bool()>& done) {
    auto& loop = foundation::RunLoop::main();
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    double passed = 0;
    while (passed < seconds) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        double now = std::min(seconds, std::chrono::duration<double>(clock::now() - start).count());
        loop.advance(now - passed);
        passed = now;
    }
    return done();
}

ViewPtr ScriptDriver::findView(const std::string& text) const {
    ViewPtr found;
    // Front to back: the last subview is on top.
    std::function<bool(const ViewPtr&)> walk = [&](const ViewPtr& v) {
        if (v->isHidden() || v->alpha() <= 0.01) return false;
        auto subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            if (walk(*it)) return true;
        bool match = textOf(*v) == text || (!v->accessibilityIdentifier.empty() && v->accessibilityIdentifier == text) ||
                     (!v->accessibilityLabel.empty() && v->accessibilityLabel == text);
        if (auto* tf = dynamic_cast<const TextField*>(v.get()))
            match = match || tf->placeholder == text || (!tf->text().empty() && tf->text() == text);
        if (match && visibleInTree(v.get())) {
            found = v;
            return true;
        }
        return false;
    };
    walk(window_);
    // A label inside a button: tap the button.
    if (found && !found->isUserInteractionEnabled())
        for (View* p = found->superviewRaw(); p; p = p->superviewRaw())
            if (dynamic_cast<Control*>(p)) return p->self();
    return found;
}

std::optional<std::string> ScriptDriver::step(const std::string& raw) {
    const auto line = words(raw);
    const auto& w = line.list;
    if (w.empty() || w[0][0] == '#') return std::nullopt;
    const std::string& cmd = w[0];
    if (auto e = quotingProblem(line)) return e;
    if (auto e = wordsProblem(w)) return e;
    // The words' shape is checked: numbers and durations are there.
    auto at = [&](size_t i) { return *number(w[i]); };
    auto optional = [&](size_t i, double fallback) { return w.size() > i ? at(i) : fallback; };
    // X Y or "TEXT" from word 1; `used` words.
    auto point = [&](Point& p, size_t& used) -> std::optional<std::string> {
        if (number(w[1]) && w.size() > 2) {
            p = {at(1), at(2)};
            used = 2;
            return std::nullopt;
        }
        auto v = findView(w[1]);
        if (!v) return "no visible view shows \"" + w[1] + "\"";
        p = v->convertPoint(v->bounds().center(), nullptr);
        used = 1;
        return std::nullopt;
    };
    auto& loop = foundation::RunLoop::main();
    if (cmd == "tap") {
        Point p;
        size_t used;
        if (auto e = point(p, used)) return e;
        window_->tap(p);
    } else if (cmd == "longpress") {
        Point p;
        size_t used;
        if (auto e = point(p, used)) return e;
        window_->longPress(p, optional(1 + used, 0.8));
    } else if (cmd == "drag") {
        window_->drag({at(1), at(2)}, {at(3), at(4)}, 10, optional(5, 0.25));
    } else if (cmd == "scroll") {
        window_->scrollWheel({at(1), at(2)}, at(3), at(4));
    } else if (cmd == "pinch") {
        const Point centre{at(1), at(2)};
        window_->pinch(centre, 1.0, TouchPhase::Began);
        window_->pinch(centre, at(3), TouchPhase::Moved);
        window_->pinch(centre, at(3), TouchPhase::Ended);
    } else if (cmd == "type") {
        size_t from = raw.find("type");
        std::string text = raw.substr(from + 4);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        if (!Application::shared().firstResponder()) return "type: no text field is editing";
        Application::shared().sendText(text);
    } else if (cmd == "key") {
        auto& app = Application::shared();
        static const std::pair<const char*, EditingKey> kEditing[] = {{"left", EditingKey::Left},
                                                                      {"right", EditingKey::Right},
                                                                      {"up", EditingKey::Up},
                                                                      {"down", EditingKey::Down},
                                                                      {"home", EditingKey::Home},
                                                                      {"end", EditingKey::End},
                                                                      {"delete", EditingKey::DeleteForward}};
        auto editing = std::find_if(std::begin(kEditing), std::end(kEditing), [&](auto& k) { return w[1] == k.first; });
        if (w[1] == "return") app.sendReturn();
        else if (w[1] == "backspace") app.sendBackspace();
        else if (w[1] == "escape") app.sendEscape();
        else if (editing != std::end(kEditing)) app.sendEditingKey(editing->second);
    } else if (cmd == "wait") {
        const double s = at(1);
        loop.advance(s);
        // Background work already under way gets as long in real time to
        // finish and hand its results to the main loop.
        if (foundation::backgroundTasksInFlight() > 0) foundation::drainForTests(s);
    } else if (cmd == "idle") {
        // Real time: background queues, servers and the network proceed while
        // the main loop keeps running, and the clock moves with the wall clock.
        runInRealTime(at(1), [] { return false; });
    } else if (cmd == "until") {
        // Real time, as idle, until a visible view shows the text: for work
        // that ends by itself beyond the background queues (sign-ins,
        // uploads, servers). A limit that passes fails the step.
        // `until file PATH`: until the file exists (something outside the
        // program, such as a test's client, is done).
        const bool file = w[1] == "file" && w.size() > 2;
        const std::string what = file ? w[2] : w[1];
        const double limit = optional(file ? 3 : 2, 120);
        if (!runInRealTime(limit, [&] {
                settle();
                std::error_code ec;
                return file ? std::filesystem::exists(what, ec) : findView(what) != nullptr;
            })) {
            std::ostringstream msg;
            msg << "until: " << (file ? "no file " + what : "no visible view shows \"" + what + "\"") << " after "
                << limit << " s";
            return msg.str();
        }
    } else if (cmd == "settle") {
        // Real time until the background queues have no work left and the
        // main loop has run what they handed back; the clock stands still,
        // so timers and camera frames wait. Work still running after the
        // limit fails the step rather than letting the script run ahead.
        const double limit = optional(1, 600);
        if (!foundation::drainForTests(limit)) {
            std::ostringstream msg;
            msg << "settle: background work still running after " << limit << " s";
            return msg.str();
        }
    } else if (cmd == "resize") {
        window_->setHostSize({at(1), at(2)});
    } else if (cmd == "turn") {
        // The device turns: the host takes the screen's size in that orientation.
        const Size s = DeviceProfile::current().screenSize;
        const double shortSide = std::min(s.width, s.height), longSide = std::max(s.width, s.height);
        window_->setHostSize(w[1] == "landscape" ? Size{longSide, shortSide} : Size{shortSide, longSide});
    } else if (cmd == "background") {
        // As when the window is minimised: the app leaves the foreground.
        if (AppLifecycle::isInBackground()) return "background: the app is in the background already";
        AppLifecycle::enterBackground();
    } else if (cmd == "foreground") {
        // As when the window is restored: the app comes back.
        if (!AppLifecycle::isInBackground()) return "foreground: the app is not in the background";
        AppLifecycle::enterForeground();
    } else if (auto extra = extraSteps_.find(cmd); extra != extraSteps_.end()) {
        if (auto e = extra->second({w.begin() + 1, w.end()})) return cmd + ": " + *e;
    } else if (cmd == "screenshot") {
        std::filesystem::path out = w[1];
        if (out.is_relative()) out = outputDirectory / out;
        settle();
        auto canvas = renderer_.renderHosted(*window_, scale_);
        if (!canvas->writePNG(out)) return "could not write " + out.string();
        if (current_) current_->screenshots.push_back(out);
    } else {
        return "unknown step: " + cmd;
    }
    settle();
    return std::nullopt;
}

void ScriptDriver::addStep(const std::string& name, StepHandler handler) { extraSteps_[name] = std::move(handler); }

std::optional<ScriptDriver::Problem> ScriptDriver::check(const std::string& text,
                                                         const std::map<std::string, StepHandler>& ownSteps) {
    std::optional<Problem> problem;
    eachStep(text, [&](const std::string&, int n, const Words& line) {
        const auto& w = line.list;
        std::optional<std::string> error;
        if (auto own = ownSteps.find(w[0]); !isBuiltInStep(w[0]) && own == ownSteps.end())
            error = "unknown step: " + w[0];
        else if (auto quoting = quotingProblem(line)) error = quoting;
        else if (isBuiltInStep(w[0])) error = wordsProblem(w);
        else if (auto e = own->second({w.begin() + 1, w.end()})) error = w[0] + ": " + *e;
        if (error) problem = Problem{n, *error};
        return !problem;
    });
    return problem;
}

ScriptDriver::Result ScriptDriver::runText(const std::string& text) {
    Result r;
    current_ = &r;
    settle();
    eachStep(text, [&](const std::string& line, int n, const Words&) {
        if (auto e = step(line)) {
            r.ok = false;
            r.line = n;
            r.error = *e;
            return false;
        }
        ++r.steps;
        return true;
    });
    current_ = nullptr;
    return r;
}

ScriptDriver::Result ScriptDriver::runFile(const std::filesystem::path& script) {
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        Result r;
        r.ok = false;
        r.error = "cannot read the script " + script.string();
        return r;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return runText(ss.str());
}

}  // namespace render
