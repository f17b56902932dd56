#include "platform/render/WindowHost.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/foundation/Plugin.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/WindowModule.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/AppLifecycle.h"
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
    Rect b = window->bounds();
    int w = int(std::lround(b.width() * options.scale)), h = int(std::lround(b.height() * options.scale));
    void* host = sdl ? sdl->open(options.title, w, h, why) : nullptr;
    if (!host) {
        if (error) *error = why;
        return 1;
    }
    // Copies reach the desktop's clipboard while the window runs.
    Pasteboard::general().setSystemSink([sdl](const std::string& text) { sdl->setClipboard(text); });
    Renderer renderer;
    auto canvas = std::make_unique<Canvas>(w, h, options.scale);
    auto& loop = foundation::RunLoop::main();
    auto& app = Application::shared();
    bool running = true, mouseDown = false, changed = true;
    bool pinching = false;
    double pinchScale = 1, lastWheel = 0;
    Point pinchAt;
    unsigned long long lastGeneration = 0;
    double lastFrame = 0;
    bool animating = false;
    // The desktop window is the host: a phone's portrait screen in a wide
    // window is drawn letterboxed, and the mouse is mapped onto the screen.
    window->setHostSize({w / options.scale, h / options.scale});
    auto toPoint = [&](int x, int y) { return window->hostFit().toScreen({x / options.scale, y / options.scale}); };
    auto onScreen = [&](Point p) { return window->bounds().contains(p); };

    using Type = WindowEvent::Type;
    auto handle = [&](const WindowEvent& e) {
        changed = e.type != Type::None;
        switch (e.type) {
            case Type::Quit: running = false; break;
            case Type::MouseDown:
                // A press on the letterbox's bands touches nothing.
                if (!onScreen(toPoint(e.x, e.y))) break;
                mouseDown = true;
                window->sendTouch(TouchPhase::Began, toPoint(e.x, e.y));
                break;
            case Type::MouseMove:
                if (mouseDown) window->sendTouch(TouchPhase::Moved, toPoint(e.x, e.y));
                break;
            case Type::MouseUp:
                if (mouseDown) {
                    mouseDown = false;
                    window->sendTouch(TouchPhase::Ended, toPoint(e.x, e.y));
                }
                break;
            case Type::Wheel: {
                Point p = toPoint(e.x, e.y);
                if (e.ctrl) {
                    if (!pinching) {
                        pinching = true;
                        pinchScale = 1;
                        pinchAt = p;
                        window->pinch(p, 1, TouchPhase::Began);
                    }
                    pinchScale *= std::pow(1.1, e.wheelY);
                    window->pinch(pinchAt, pinchScale, TouchPhase::Moved);
                    lastWheel = foundation::Clock::monotonic();
                } else {
                    window->scrollWheel(p, -e.wheelX * 40.0, -e.wheelY * 40.0);
                }
                break;
            }
            case Type::Text: app.sendText(e.text); break;
            case Type::Backspace: app.sendBackspace(); break;
            case Type::Return: app.sendReturn(); break;
            case Type::Resized:
                // The screen follows the window's new size as far as the
                // orientations allow; the frame is drawn anew at it.
                if (e.x > 0 && e.y > 0) window->setHostSize({e.x / options.scale, e.y / options.scale});
                break;
            // Minimised or hidden, the app goes to the background; restored
            // or shown, it comes back (each once, however many events come).
            case Type::Hidden: AppLifecycle::enterBackground(); break;
            case Type::Shown: AppLifecycle::enterForeground(); break;
            case Type::WindowChanged:
            case Type::None: break;
        }
    };

    while (running) {
        double now = foundation::Clock::monotonic();
        double next = loop.nextTimerDue();
        int waitMs = loop.hasPendingTasks() ? 0 : int(std::clamp((next - now) * 1000, 0.0, 50.0));
        if (pinching) waitMs = std::min(waitMs, 50);
        if (animating) waitMs = std::min(waitMs, 33);
        WindowEvent e;
        if (sdl->waitEvent(host, waitMs, e)) {
            handle(e);
            while (sdl->waitEvent(host, 0, e)) handle(e);
        }
        if (pinching && foundation::Clock::monotonic() - lastWheel > 0.3) {
            pinching = false;
            window->pinch(pinchAt, pinchScale, TouchPhase::Ended);
            changed = true;
        }
        if (loop.runUntilIdle() > 0) changed = true;
        app.layoutAll();
        if (displayGeneration() != lastGeneration) changed = true;
        // Animated images move on by themselves: about 30 frames a second while one shows.
        animating = animatesImages(*window);
        if (animating && foundation::Clock::monotonic() - lastFrame >= 1.0 / 30) changed = true;
        if (changed) {
            lastFrame = foundation::Clock::monotonic();
            lastGeneration = displayGeneration();
            const Size now = window->hostSize();
            const int cw = int(std::lround(now.width * options.scale)), ch = int(std::lround(now.height * options.scale));
            if (cw > 0 && ch > 0 && (cw != canvas->width() || ch != canvas->height()))
                canvas = std::make_unique<Canvas>(cw, ch, options.scale);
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
