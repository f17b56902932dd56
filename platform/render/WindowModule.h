#pragma once
// The table of the window module: SDL2 (with X11, Wayland, audio and their
// chains) opened when a window opens, so headless runs never load it.
#include <cstdint>
#include <string>

namespace render {

// One input event, in window pixels.
struct WindowEvent {
    // Hidden: minimised or hidden; Shown: restored or shown again; Exposed:
    // on screen, to be drawn.
    enum class Type { None, Quit, MouseDown, MouseMove, MouseUp, Wheel, Text, Backspace, Return, Key, WindowChanged,
                      Resized, Hidden, Shown, Exposed };
    // The keys of a Key event: the caret's, forward delete, and Escape.
    enum class Key { None, Left, Right, Up, Down, Home, End, Delete, Escape };
    Type type = Type::None;
    Key key = Key::None;
    int x = 0, y = 0;                     // mouse position (for a wheel: where the mouse is; resized: the new size)
    double wheelX = 0, wheelY = 0;       // a wheel's turn: x positive to the right, y away from the user
    bool ctrl = false;                    // the control key was down (wheel)
    std::string text;                     // typed text
};

// A rectangle of the desktop, in pixels.
struct DesktopRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const DesktopRect&) const = default;
};

// The frame the desktop draws around a window: its width on each side, in pixels.
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowTable {
    // The part of the screen a new window opens on that windows may take
    // (without panels and docks); false when it cannot be known.
    bool (*usableArea)(DesktopRect& area);
    // A window of w x h pixels the user may resize, its top-left corner at
    // (x, y), or centred by the desktop; null with the reason in `error`.
    void* (*open)(const std::string& title, const DesktopRect& frame, bool centred, std::string& error);
    void (*close)(void* window);
    // Waits up to `timeoutMs` for an event (0: only what is queued); false when none came.
    bool (*waitEvent)(void* window, int timeoutMs, WindowEvent& event);
    // Shows a frame of premultiplied ARGB pixels (w x h, `stride` bytes a row).
    void (*present)(void* window, const std::uint8_t* pixels, int w, int h, int stride);
    void (*setClipboard)(const std::string& text);
    // Where the window is: its inside on the desktop (always), the frame
    // drawn around it (zero where unknown) and the usable part of its
    // screen; false when that part cannot be known.
    bool (*where)(void* window, DesktopRect& inside, FrameExtents& frame, DesktopRect& usable);
    // The window's inside takes a new place and size, in desktop pixels.
    void (*setFrame)(void* window, const DesktopRect& inside);
    // A message in a window of its own until the user closes it; false when none could be shown.
    bool (*showMessage)(const std::string& title, const std::string& text);
    // What an SDL_Event (given as a pointer) is as a window event: the
    // translation waitEvent makes, for tests that feed it events.
    void (*translate)(const void* sdlEvent, WindowEvent& event);
};

}  // namespace render
