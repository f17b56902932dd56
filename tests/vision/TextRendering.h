#pragma once
// Pages of known text for recognition tests, drawn with Pango (Noto CJK for
// Chinese) on white, returned as RGB pixels.
#include <string>

#include <cairo.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <pango/pangocairo.h>

inline cv::Mat renderTextPage(const std::string& text, int width = 1200, int height = 500,
                              const char* font = "Noto Sans CJK SC 36") {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 60, 60);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_surface_flush(surface);
    cv::Mat bgra(height, width, CV_8UC4, cairo_image_surface_get_data(surface),
                 cairo_image_surface_get_stride(surface));
    cv::Mat rgb;
    cv::cvtColor(bgra, rgb, cv::COLOR_BGRA2RGB);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return rgb;
}
