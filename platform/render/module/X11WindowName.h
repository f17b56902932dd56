#pragma once
// The window's names on X11, written as UTF-8 whatever the locale.
#include <string>

struct SDL_Window;

namespace render {

// Gives an X11 window its title in _NET_WM_NAME and WM_NAME as UTF8_STRING;
// does nothing under another video driver (Wayland takes UTF-8 titles as they are).
void nameX11Window(SDL_Window* window, const std::string& title);

}  // namespace render
