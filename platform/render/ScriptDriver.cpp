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

// Splits a line into words; "quoted text" is one word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            out.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            out.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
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
    auto w = words(raw);
    if (w.empty() || w[0][0] == '#') return std::nullopt;
    const std::string& cmd = w[0];
    // The four numbers after the command (two points, or a point and a delta).
    auto fourNumbers = [&](double (&v)[4]) -> std::optional<std::string> {
        for (int i = 0; i < 4; ++i) {
            auto n = number(w[1 + i]);
            if (!n) return "not a number: " + w[1 + i];
            v[i] = *n;
        }
        return std::nullopt;
    };
    auto need = [&](size_t n) -> std::optional<std::string> {
        if (w.size() < n + 1) return cmd + ": needs " + std::to_string(n) + " argument(s)";
        return std::nullopt;
    };
    auto point = [&](size_t at, Point& p, size_t& used) -> std::optional<std::string> {
        // Either X Y or "TEXT".
        if (at < w.size()) {
            auto x = number(w[at]);
            if (x && at + 1 < w.size()) {
                auto y = number(w[at + 1]);
                if (!y) return "not a number: " + w[at + 1];
                p = {*x, *y};
                used = 2;
                return std::nullopt;
            }
            auto v = findView(w[at]);
            if (!v) return "no visible view shows \"" + w[at] + "\"";
            p = v->convertPoint(v->bounds().center(), nullptr);
            used = 1;
            return std::nullopt;
        }
        return cmd + ": needs a point or a text";
    };
    auto& loop = foundation::RunLoop::main();
    if (cmd == "tap") {
        Point p;
        size_t used;
        if (auto e = point(1, p, used)) return e;
        window_->tap(p);
    } else if (cmd == "longpress") {
        Point p;
        size_t used;
        if (auto e = point(1, p, used)) return e;
        double secs = 0.8;
        if (w.size() > 1 + used) {
            auto s = number(w[1 + used]);
            if (!s || *s < 0) return "not a duration: " + w[1 + used];
            secs = *s;
        }
        window_->longPress(p, secs);
    } else if (cmd == "drag") {
        if (auto e = need(4)) return e;
        double v[4];
        if (auto e = fourNumbers(v)) return e;
        double secs = 0.25;
        if (w.size() > 5) {
            auto s = number(w[5]);
            if (!s || *s <= 0) return "not a duration: " + w[5];
            secs = *s;
        }
        window_->drag({v[0], v[1]}, {v[2], v[3]}, 10, secs);
    } else if (cmd == "scroll") {
        if (auto e = need(4)) return e;
        double v[4];
        if (auto e = fourNumbers(v)) return e;
        window_->scrollWheel({v[0], v[1]}, v[2], v[3]);
    } else if (cmd == "pinch") {
        if (auto e = need(3)) return e;
        auto x = number(w[1]), y = number(w[2]), s = number(w[3]);
        if (!x || !y || !s || *s <= 0) return "pinch: X Y SCALE";
        window_->pinch({*x, *y}, 1.0, TouchPhase::Began);
        window_->pinch({*x, *y}, *s, TouchPhase::Moved);
        window_->pinch({*x, *y}, *s, TouchPhase::Ended);
    } else if (cmd == "type") {
        size_t at = raw.find("type");
        std::string text = raw.substr(at + 4);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        if (!Application::shared().firstResponder()) return "type: no text field is editing";
        Application::shared().sendText(text);
    } else if (cmd == "key") {
        if (auto e = need(1)) return e;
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
        else return "key: return, backspace, escape, left, right, up, down, home, end or delete";
    } else if (cmd == "wait") {
        if (auto e = need(1)) return e;
        auto s = number(w[1]);
        if (!s || *s < 0) return "not a duration: " + w[1];
        loop.advance(*s);
        // Background work already under way gets as long in real time to
        // finish and hand its results to the main loop.
        if (foundation::backgroundTasksInFlight() > 0) foundation::drainForTests(*s);
    } else if (cmd == "idle") {
        // Real time: background queues, servers and the network proceed while
        // the main loop keeps running, and the clock moves with the wall clock.
        if (auto e = need(1)) return e;
        auto s = number(w[1]);
        if (!s || *s < 0) return "not a duration: " + w[1];
        runInRealTime(*s, [] { return false; });
    } else if (cmd == "until") {
        // Real time, as idle, until a visible view shows the text: for work
        // that ends by itself beyond the background queues (sign-ins,
        // uploads, servers). A limit that passes fails the step.
        if (auto e = need(1)) return e;
        // `until file PATH`: until the file exists (something outside the
        // program, such as a test's client, is done).
        const bool file = w[1] == "file" && w.size() > 2;
        const std::string what = file ? w[2] : w[1];
        const size_t limitAt = file ? 3 : 2;
        double limit = 120;
        if (w.size() > limitAt) {
            auto s = number(w[limitAt]);
            if (!s || *s <= 0) return "not a duration: " + w[limitAt];
            limit = *s;
        }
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
        double limit = 600;
        if (w.size() > 1) {
            auto s = number(w[1]);
            if (!s || *s <= 0) return "not a duration: " + w[1];
            limit = *s;
        }
        if (!foundation::drainForTests(limit)) {
            std::ostringstream msg;
            msg << "settle: background work still running after " << limit << " s";
            return msg.str();
        }
    } else if (cmd == "resize") {
        if (auto e = need(2)) return e;
        auto width = number(w[1]), height = number(w[2]);
        if (!width || !height || *width < 1 || *height < 1) return "resize: WIDTH HEIGHT";
        window_->setHostSize({*width, *height});
    } else if (cmd == "turn") {
        // The device turns: the host takes the screen's size in that orientation.
        if (auto e = need(1)) return e;
        if (w[1] != "landscape" && w[1] != "portrait") return "turn: landscape or portrait";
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
        if (auto e = need(1)) return e;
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

ScriptDriver::Result ScriptDriver::runText(const std::string& text) {
    Result r;
    current_ = &r;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    settle();
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (auto e = step(line)) {
            r.ok = false;
            r.line = n;
            r.error = *e;
            break;
        }
        ++r.steps;
    }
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
