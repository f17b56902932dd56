// The window module: SDL2 behind the table of platform/render/WindowModule.h.
#include "platform/render/WindowModule.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/foundation/Plugin.h"
#include "platform/render/module/X11WindowName.h"

namespace {

using render::WindowEvent;

// Opens one SDL2 window, turns SDL's events into WindowEvents and shows finished frames of pixels
// in it. The Window made by open travels through the table as an opaque pointer, and where,
// setFrame, present and close cast it back. Frames arrive as plain ARGB memory and reach the
// screen through a streaming texture, which present replaces when the frame's size changes. SDL
// itself is shared state: initVideo starts it on demand, while close and a failed open shut it
// down whole, so one window is open at a time.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // the texture's size
};

// Takes a half-built Window too, as open calls it after a failed step. The texture goes before the
// renderer because destroying a renderer also frees its textures.
void destroy(Window* w) {
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    if (w->window) SDL_DestroyWindow(w->window);
    delete w;
}

// May be called repeatedly: once video runs it returns true at once. After SDL_Quit the next call
// starts video again.
bool initVideo(std::string* error = nullptr) {
    // A click that gives the window focus also acts, as on any desktop
    // program (set before the video system starts).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (error) *error = SDL_GetError();
    return false;
}

// Leaves video running on success, so a following open finds it started. `area` is written only
// when the result is true.
bool usableArea(render::DesktopRect& area) {
    if (!initVideo()) return false;
    // A new window opens on the first display.
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
    area = {r.x, r.y, r.w, r.h};
    return true;
}

void* open(const std::string& title, const render::DesktopRect& frame, bool centred, std::string& error) {
    if (!initVideo(&error)) return nullptr;
    const int width = frame.w, height = frame.h;
    auto* w = new Window;
    // When centred, the frame's x and y carry no position and are ignored.
    const int x = centred ? int(SDL_WINDOWPOS_CENTERED) : frame.x, y = centred ? int(SDL_WINDOWPOS_CENTERED) : frame.y;
    w->window = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_RESIZABLE);
    // Each step runs only if the one before succeeded, so a null texture at the end stands for a
    // failure of any of them.
    if (w->window) w->renderer = SDL_CreateRenderer(w->window, -1, 0);
    // Named once the renderer is made: making it may put a new X11 window in
    // the old one's place.
    if (w->renderer) render::nameX11Window(w->window, title);
    if (w->renderer)
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    w->width = width, w->height = height;
    if (!w->texture) {
        // The message is copied before the clean-up, whose own SDL calls could replace it.
        error = SDL_GetError();
        destroy(w);
        SDL_Quit();
        return nullptr;
    }
    // SDL_TEXTINPUT events, the source of Text, arrive only while text input is on.
    SDL_StartTextInput();
    return w;
}

// `inside` and `frame` are filled before the display is looked up, so they hold even when the
// result is false; `usable` is then left as it was.
bool where(void* window, render::DesktopRect& inside, render::FrameExtents& frame, render::DesktopRect& usable) {
    auto* w = static_cast<Window*>(window);
    SDL_GetWindowPosition(w->window, &inside.x, &inside.y);
    SDL_GetWindowSize(w->window, &inside.w, &inside.h);
    // Zero on each side when the desktop does not say.
    SDL_GetWindowBordersSize(w->window, &frame.top, &frame.left, &frame.bottom, &frame.right);
    SDL_Rect area;
    const int display = SDL_GetWindowDisplayIndex(w->window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return false;
    usable = {area.x, area.y, area.w, area.h};
    return true;
}

void setFrame(void* window, const render::DesktopRect& inside) {
    auto* w = static_cast<Window*>(window);
    SDL_SetWindowSize(w->window, inside.w, inside.h);
    SDL_SetWindowPosition(w->window, inside.x, inside.y);
}

// The pointer is dead afterwards, and SDL_Quit ends every SDL subsystem, not just video.
void close(void* window) {
    SDL_StopTextInput();
    destroy(static_cast<Window*>(window));
    SDL_Quit();
}

void translate(const SDL_Event& e, WindowEvent& out) {
    // Starting from a blank event means whatever isn't matched below, such as a right click, comes
    // out as None, which WindowInput::handle reports as no change.
    out = {};
    switch (e.type) {
        case SDL_QUIT: out.type = WindowEvent::Type::Quit; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) {
                out.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Type::MouseDown : WindowEvent::Type::MouseUp;
                out.x = e.button.x, out.y = e.button.y;
            }
            break;
        case SDL_MOUSEMOTION:
            out.type = WindowEvent::Type::MouseMove;
            out.x = e.motion.x, out.y = e.motion.y;
            break;
        case SDL_MOUSEWHEEL: {
            out.type = WindowEvent::Type::Wheel;
            out.x = e.wheel.mouseX, out.y = e.wheel.mouseY;
            // A "natural" (flipped) wheel reports both axes the other way round.
            const int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // For example, a flipped wheel reporting y = -1 gives wheelY = 1, which WindowInput
            // turns into a scroll of -40.
            out.wheelX = sign * e.wheel.x, out.wheelY = sign * e.wheel.y;
            // The wheel event carries no modifiers, so the keyboard's state at the time of
            // translation is used.
            out.ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
            break;
        }
        case SDL_TEXTINPUT:
            out.type = WindowEvent::Type::Text;
            out.text = e.text.text;
            break;
        case SDL_KEYDOWN: {
            using Key = WindowEvent::Key;
            auto key = [&out](Key k) {
                out.type = WindowEvent::Type::Key;
                out.key = k;
            };
            // Keys that type characters fall to the default: their text comes separately as
            // SDL_TEXTINPUT, and handling both would enter it twice.
            switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE: out.type = WindowEvent::Type::Backspace; break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: out.type = WindowEvent::Type::Return; break;
                case SDLK_LEFT: key(Key::Left); break;
                case SDLK_RIGHT: key(Key::Right); break;
                case SDLK_UP: key(Key::Up); break;
                case SDLK_DOWN: key(Key::Down); break;
                case SDLK_HOME: key(Key::Home); break;
                case SDLK_END: key(Key::End); break;
                case SDLK_DELETE: key(Key::Delete); break;
                case SDLK_ESCAPE: key(Key::Escape); break;
                default: break;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            // SIZE_CHANGED is sent for the program's own size changes as well as the user's, so a
            // turn made through setFrame also reaches the host as Resized. SDL_WINDOWEVENT_RESIZED
            // comes only for outside changes and ends up as WindowChanged below.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                out.type = WindowEvent::Type::Resized;
                out.x = e.window.data1, out.y = e.window.data2;
            } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                out.type = WindowEvent::Type::Hidden;
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                out.type = WindowEvent::Type::Shown;
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                out.type = WindowEvent::Type::Exposed;
            } else {
                out.type = WindowEvent::Type::WindowChanged;
            }
            break;
        default: break;
    }
}

// Reads SDL's one queue, whichever window is given. True means an event was taken, even one
// translated to None, so a caller draining the queue goes on until false; `event` is then
// untouched.
bool waitEvent(void*, int timeoutMs, WindowEvent& event) {
    SDL_Event e;
    bool got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
    if (got) translate(e, event);
    return got;
}

void present(void* window, const std::uint8_t* pixels, int width, int height, int stride) {
    auto* w = static_cast<Window*>(window);
    // For example, a window turned from 390 x 844 to 844 x 390 gets a new texture with its first
    // frame of that shape; later frames reuse it.
    if (width != w->width || height != w->height) {
        // The window was resized: a texture of the frame's new size.
        auto* texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        // The old texture and its recorded size stay in place, so this frame is skipped and the
        // next one tries again.
        if (!texture) return;
        SDL_DestroyTexture(w->texture);
        w->texture = texture;
        w->width = width, w->height = height;
    }
    SDL_UpdateTexture(w->texture, nullptr, pixels, stride);
    SDL_RenderClear(w->renderer);
    // With no rectangles given the texture is stretched over the whole window, so a frame drawn
    // just before a resize still fills it.
    SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
    SDL_RenderPresent(w->renderer);
}

void setClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// A message in a window of its own, answered with OK; false when none could be shown.
bool showMessage(const std::string& title, const std::string& text) {
    // SDL returns 0 on success. No parent window is passed, so it works before open has been
    // called.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) == 0;
}

void translateEvent(const void* sdlEvent, WindowEvent& event) { translate(*static_cast<const SDL_Event*>(sdlEvent), event); }

// Entries are matched by position and must follow the order of WindowTable's fields.
const render::WindowTable kTable{usableArea, open,    close,       waitEvent,     present,
                                 setClipboard, where, setFrame, showMessage, translateEvent};

}  // namespace

// WindowHost finds the table by this name, "window".
LUMADOC_PLUGIN_ENTRY(window, kTable)
