// SDL writes an X11 window's names through Xlib's conversions to the current
// locale. The program runs in the C locale, where a title with a character
// outside Latin-1 (the em dash of "Lumadoc — iPhone") cannot be converted:
// _NET_WM_NAME, the name window managers show, is then left unset, and
// WM_NAME carries the UTF-8 bytes read as Latin-1. The title is UTF-8, and
// _NET_WM_NAME is UTF-8 by definition, so both names are written here as
// UTF8_STRING, with no locale in between. (Kept apart from the rest of the
// module: Xlib's headers define macros such as None and Status.)
#include "platform/render/module/X11WindowName.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace render {

void nameX11Window(SDL_Window* window, const std::string& title) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    for (const Atom name : {XInternAtom(display, "_NET_WM_NAME", False), Atom(XA_WM_NAME)})
        XChangeProperty(display, xwindow, name, utf8, 8, PropModeReplace, bytes, length);
    XFlush(display);
#else
    (void)window;
    (void)title;
#endif
}

}  // namespace render
