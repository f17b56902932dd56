#pragma once
// Draws a view tree (a window or any view) into an image at a device scale
// with Cairo and Pango: backgrounds, borders, corner radii, shadows, masks,
// sublayers, images and text, and writes it as PNG.
#include <cairo.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/uikit/Color.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace render {

// A rendered image: premultiplied ARGB32 pixels of the view's size times the scale.
class Canvas {
public:
    Canvas(int width, int height, double scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }
    cairo_surface_t* surface() const { return surface_; }
    const unsigned char* data() const;
    int stride() const;
    // The colour at a pixel, or at a point (in the view's points).
    uikit::Color pixel(int x, int y) const;
    uikit::Color pixelAtPoint(uikit::Point p) const;
    // Writes PNG; false on failure.
    bool writePNG(const std::filesystem::path& path) const;

private:
    int width_, height_;
    double scale_;
    cairo_surface_t* surface_;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The view's bounds drawn at `scale` pixels per point. A window also shows
    // the keyboard stand-in while it is up.
    std::unique_ptr<Canvas> render(uikit::View& root, double scale);
    // Draws into an existing canvas of the right size (the window's frames).
    void renderInto(Canvas& canvas, uikit::View& root);
    // A window as its host shows it: a canvas of the host's size, the screen
    // drawn where the host fit puts it (scaled and centred on black when the
    // screen does not fill the host).
    std::unique_ptr<Canvas> renderHosted(uikit::Window& window, double scale);
    void renderHostedInto(Canvas& canvas, uikit::Window& window);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Canvas> hostedScreen_;  // the letterboxed screen's own pixels
};

}  // namespace render
