#include "platform/render/WindowHost.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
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

int WindowHost::run(const std::shared_ptr<Window>& window, const Options& options, std::string* error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return 1;
    }
    Rect b = window->bounds();
    int w = int(std::lround(b.width() * options.scale)), h = int(std::lround(b.height() * options.scale));
    SDL_Window* sdl = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    if (!sdl) {
        if (error) *error = SDL_GetError();
        SDL_Quit();
        return 1;
    }
    SDL_Renderer* ren = SDL_CreateRenderer(sdl, -1, 0);
    SDL_Texture* tex = ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    if (!tex) {
        if (error) *error = SDL_GetError();
        if (ren) SDL_DestroyRenderer(ren);
        SDL_DestroyWindow(sdl);
        SDL_Quit();
        return 1;
    }
    SDL_StartTextInput();
    // Copies reach the desktop's clipboard while the window runs.
    Pasteboard::general().setSystemSink([](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    Renderer renderer;
    Canvas canvas(w, h, options.scale);
    auto& loop = foundation::RunLoop::main();
    auto& app = Application::shared();
    bool running = true, mouseDown = false, changed = true;
    bool pinching = false;
    double pinchScale = 1, lastWheel = 0;
    Point pinchAt;
    unsigned long long lastGeneration = 0;
    double lastFrame = 0;
    bool animating = false;
    auto toPoint = [&](int x, int y) { return Point{x / options.scale, y / options.scale}; };

    auto handle = [&](const SDL_Event& e) {
        changed = true;
        switch (e.type) {
            case SDL_QUIT: running = false; break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown = true;
                    window->sendTouch(TouchPhase::Began, toPoint(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown) window->sendTouch(TouchPhase::Moved, toPoint(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    window->sendTouch(TouchPhase::Ended, toPoint(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEWHEEL: {
                int mx, my;
                SDL_GetMouseState(&mx, &my);
                Point p = toPoint(mx, my);
                if (SDL_GetModState() & KMOD_CTRL) {
                    if (!pinching) {
                        pinching = true;
                        pinchScale = 1;
                        pinchAt = p;
                        window->pinch(p, 1, TouchPhase::Began);
                    }
                    pinchScale *= std::pow(1.1, e.wheel.y);
                    window->pinch(pinchAt, pinchScale, TouchPhase::Moved);
                    lastWheel = foundation::Clock::monotonic();
                } else {
                    window->scrollWheel(p, -e.wheel.x * 40.0, -e.wheel.y * 40.0);
                }
                break;
            }
            case SDL_TEXTINPUT: app.sendText(e.text.text); break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_BACKSPACE) app.sendBackspace();
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) app.sendReturn();
                break;
            default: changed = e.type == SDL_WINDOWEVENT; break;
        }
    };

    while (running) {
        double now = foundation::Clock::monotonic();
        double next = loop.nextTimerDue();
        int waitMs = loop.hasPendingTasks() ? 0 : int(std::clamp((next - now) * 1000, 0.0, 50.0));
        if (pinching) waitMs = std::min(waitMs, 50);
        if (animating) waitMs = std::min(waitMs, 33);
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, waitMs)) {
            handle(e);
            while (SDL_PollEvent(&e)) handle(e);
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
            renderer.renderInto(canvas, *window);
            SDL_UpdateTexture(tex, nullptr, canvas.data(), canvas.stride());
            SDL_RenderClear(ren);
            SDL_RenderCopy(ren, tex, nullptr, nullptr);
            SDL_RenderPresent(ren);
            changed = false;
        }
    }
    SDL_StopTextInput();
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    Pasteboard::general().setSystemSink(nullptr);
    SDL_DestroyWindow(sdl);
    SDL_Quit();
    return 0;
}

}  // namespace render
