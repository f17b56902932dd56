#include "platform/render/WindowHost.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/Plugin.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/WindowFit.h"
#include "platform/render/WindowModule.h"
#include "platform/render/Renderer.h"
#include "platform/render/WindowInput.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Pasteboard.h"

namespace render {

using namespace uikit;

namespace {
// Is an image animating somewhere on screen (animation images or an animated image)?
bool animatesImages(const View& v) {
    if (v.isHidden() || v.alpha() <= 0) return false;
    if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
        if (iv->isAnimating()) return true;
        if (iv->image() && iv->image()->frames().size() > 1 && iv->image()->duration() > 0) return true;
    }
    for (auto& s : v.subviews())
        if (animatesImages(*s)) return true;
    return false;
}

// The window takes the size w x h (its present one when none is given)
// about its centre, wholly on its screen with the desktop's frame; where the
// screen is unknown its top-left corner stays.
void placeOnScreen(const WindowTable& sdl, void* host, std::optional<std::pair<int, int>> size = std::nullopt) {
    DesktopRect inside, usable;
    FrameExtents frame;
    const bool known = sdl.where(host, inside, frame, usable);
    const int w = size ? size->first : inside.w, h = size ? size->second : inside.h;
    const DesktopRect next = known ? resizedOnScreen(inside, w, h, frame, usable) : DesktopRect{inside.x, inside.y, w, h};
    if (next != inside) sdl.setFrame(host, next);
}
}  // namespace

bool WindowHost::displayConfigured() {
    const char* d = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (d && *d) || (w && *w);
}

bool WindowHost::showMessage(const std::string& title, const std::string& text) {
    auto* sdl = foundation::plugin<WindowTable>("window");
    return sdl && sdl->showMessage(title, text);
}

int WindowHost::run(const std::shared_ptr<Window>& window, const Options& options, std::string* error) {
    std::string why;
    auto* sdl = foundation::plugin<WindowTable>("window", &why);
    // The window fits the screen it opens on: the scale is lowered when the
    // device's screen would not fit at the one asked for.
    std::optional<DesktopRect> usable;
    if (DesktopRect area; sdl && sdl->usableArea(area)) usable = area;
    const auto placement = placeWindow(window->bounds().size, options.scale, usable);
    const double scale = placement.scale;
    int w = placement.frame.w, h = placement.frame.h;
    void* host = sdl ? sdl->open(options.title, placement.frame, placement.centred, why) : nullptr;
    if (!host) {
        if (error) *error = why;
        return 1;
    }
    // The desktop's frame is known now that the window is mapped.
    placeOnScreen(*sdl, host);
    // Copies reach the desktop's clipboard while the window runs.
    Pasteboard::general().setSystemSink([sdl](const std::string& text) { sdl->setClipboard(text); });
    Renderer renderer;
    auto canvas = std::make_unique<Canvas>(w, h, scale);
    auto& loop = foundation::RunLoop::main();
    auto& app = Application::shared();
    bool changed = true;
    unsigned long long lastGeneration = 0;
    double lastFrame = 0;
    bool animating = false;
    // The desktop window is the host: a phone's portrait screen in a wide
    // window is drawn letterboxed, and the mouse is mapped onto the screen.
    window->setHostSize({w / scale, h / scale});
    WindowInput input(window, scale);
    // The orientations the screen shown allows: when they change so that
    // the window's shape is no longer one of them, the window turns.
    unsigned lastMask = app.supportedOrientations(*window);

    while (!input.quit()) {
        double now = foundation::Clock::monotonic();
        double next = loop.nextTimerDue();
        int waitMs = loop.hasPendingTasks() ? 0 : int(std::clamp((next - now) * 1000, 0.0, 50.0));
        if (input.pinching()) waitMs = std::min(waitMs, 50);
        if (animating) waitMs = std::min(waitMs, 33);
        WindowEvent e;
        if (sdl->waitEvent(host, waitMs, e)) {
            if (input.handle(e)) changed = true;
            while (sdl->waitEvent(host, 0, e))
                if (input.handle(e)) changed = true;
        }
        if (input.endIdlePinch(foundation::Clock::monotonic())) changed = true;
        if (loop.runUntilIdle() > 0) changed = true;
        app.layoutAll();
        if (const unsigned mask = app.supportedOrientations(*window); mask != lastMask) {
            lastMask = mask;
            if (auto turned = turnedHost(window->hostSize(), mask))
                placeOnScreen(*sdl, host,
                              std::pair{int(std::lround(turned->width * scale)), int(std::lround(turned->height * scale))});
        }
        if (displayGeneration() != lastGeneration) changed = true;
        // Animated images move on by themselves: about 30 frames a second while one shows.
        animating = animatesImages(*window);
        if (animating && foundation::Clock::monotonic() - lastFrame >= 1.0 / 30) changed = true;
        if (changed) {
            lastFrame = foundation::Clock::monotonic();
            lastGeneration = displayGeneration();
            const Size now = window->hostSize();
            const int cw = int(std::lround(now.width * scale)), ch = int(std::lround(now.height * scale));
            if (cw > 0 && ch > 0 && (cw != canvas->width() || ch != canvas->height()))
                canvas = std::make_unique<Canvas>(cw, ch, scale);
            renderer.renderHostedInto(*canvas, *window);
            sdl->present(host, canvas->data(), canvas->width(), canvas->height(), canvas->stride());
            changed = false;
        }
    }
    Pasteboard::general().setSystemSink(nullptr);
    sdl->close(host);
    return 0;
}

}  // namespace render
