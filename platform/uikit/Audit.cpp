#include "platform/uikit/Audit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace uikit::audit {

namespace {

struct Sink {
    std::mutex lock;
    std::FILE* file = nullptr;
    std::set<std::string> written;
};

Sink* sink() {
    static Sink* s = [] () -> Sink* {
        const char* path = std::getenv("LUMADOC_UI_AUDIT");
        if (!path || !*path) return nullptr;
        auto* made = new Sink;
        made->file = std::fopen(path, "a");
        if (!made->file) {
            delete made;
            return nullptr;
        }
        return made;
    }();
    return s;
}

// One line of text: no line breaks inside a line of the audit file.
std::string oneLine(std::string s) {
    for (auto& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

ViewController* front(ViewController* vc) {
    for (int depth = 0; vc && depth < 64; ++depth) {
        if (auto p = vc->presentedViewController()) {
            vc = p.get();
        } else if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->visibleViewController()) {
            if (nav->visibleViewController().get() == vc) break;
            vc = nav->visibleViewController().get();
        } else if (auto* tab = dynamic_cast<TabBarController*>(vc); tab && tab->selectedViewController()) {
            vc = tab->selectedViewController().get();
        } else {
            break;
        }
    }
    return vc;
}

}  // namespace

bool enabled() { return sink() != nullptr; }

void write(const std::string& kind, const std::string& screen, const std::string& what) {
    Sink* s = sink();
    if (!s) return;
    std::string line = kind + " " + (screen.empty() ? "UIWindow" : screen) + " " + oneLine(what);
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->written.insert(line).second) return;
    std::fprintf(s->file, "%s\n", line.c_str());
    std::fflush(s->file);
}

std::string frontScreen() {
    Window* w = Application::shared().keyWindow();
    if (!w || !w->rootViewController()) return "UIWindow";
    ViewController* vc = front(w->rootViewController().get());
    return vc ? vc->className() : "UIWindow";
}

std::string screenOf(const View* view) {
    if (view)
        if (ViewController* vc = view->viewController()) return vc->className();
    return frontScreen();
}

bool labelTextCut(const Label& label) {
    const std::string& text = label.text();
    const Rect b = label.bounds();
    if (text.empty() || b.width() <= 0 || b.height() <= 0) return false;
    const double slack = 0.5;
    TextMeasurer& m = TextMeasurer::current();
    auto measure = [&](double maxWidth, int maxLines) {
        TextMeasureOptions o;
        o.maxWidth = maxWidth;
        o.maxLines = maxLines;
        if (label.textRuns().empty() && label.lineSpacing() == 0) return m.measure(text, label.font(), o);
        return m.measureRuns(text, label.textRuns(), label.lineSpacing(), label.font(), o);
    };
    Size drawn;
    if (label.numberOfLines == 1) {
        drawn = measure(0, 1);
        if (drawn.width > b.width() + slack) return true;
    } else {
        Size whole = measure(b.width(), 0);
        drawn = label.numberOfLines > 0 ? measure(b.width(), label.numberOfLines) : whole;
        if (whole.height > drawn.height + slack) return true;
        // Lines the frame cannot hold are not drawn (one line always is; the
        // drawing gives the text at least 1.2 times the font size).
        const double lineHeight = measure(0, 1).height;
        const double room = std::max(b.height(), label.font().size * 1.2);
        if (lineHeight > 0 && drawn.height > lineHeight + slack && drawn.height > room + slack) return true;
    }
    // Where the text sits in the label, in the window.
    const double width = std::min(drawn.width, b.width());
    double x = b.x();
    if (label.textAlignment == TextAlignment::Center) x += (b.width() - width) / 2;
    if (label.textAlignment == TextAlignment::Right) x += b.width() - width;
    const double height = std::min(drawn.height, b.height());
    const Rect textRect{x, b.y() + (b.height() - height) / 2, width, height};
    Rect visible = label.convertRect(textRect, nullptr);
    const Rect whole = visible;
    for (const View* up = label.superviewRaw(); up; up = up->superviewRaw()) {
        if (dynamic_cast<const ScrollView*>(up)) return false;
        if (up->clipsToBounds() || !up->superviewRaw()) {
            Rect clip = up->convertRect(up->bounds(), nullptr);
            double x0 = std::max(visible.x(), clip.x()), y0 = std::max(visible.y(), clip.y());
            double x1 = std::min(visible.maxX(), clip.maxX()), y1 = std::min(visible.maxY(), clip.maxY());
            if (x1 <= x0 || y1 <= y0) return false;  // not on screen at all
            visible = {x0, y0, x1 - x0, y1 - y0};
        }
    }
    return visible.width() < whole.width() - 1 || visible.height() < whole.height() / 2;
}

void missingImage(const std::string& name) {
    if (enabled()) write("missing-image", frontScreen(), name);
}

}  // namespace uikit::audit
