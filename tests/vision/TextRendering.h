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

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/coreimage/Codecs.h"

// The page as a phone might photograph it: turned by `degrees` about its
// centre (white fills the corners), blurred a little, and through JPEG at
// the given quality.
inline cv::Mat photographLike(const cv::Mat& rgb, double degrees = 1.2, int quality = 70) {
    cv::Mat turned, blurred, out;
    const cv::Point2f centre(rgb.cols / 2.0f, rgb.rows / 2.0f);
    cv::warpAffine(rgb, turned, cv::getRotationMatrix2D(centre, degrees, 1.0), rgb.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
    cv::GaussianBlur(turned, blurred, cv::Size(3, 3), 0.8);
    std::vector<std::uint8_t> jpeg;
    coreimage::codecs::encode(".jpg", blurred, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
    return coreimage::codecs::decode(cv::Mat(jpeg, false), blurred.channels() == 1 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
}

inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Code points of UTF-8 text with every run of white space made one space
// (none at all when `dropSpaces`), trimmed at both ends.
inline std::u32string normalisedCodePoints(const std::string& text, bool dropSpaces) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + n > text.size()) n = 1;
        char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        const bool space = cp == ' ' || cp == '\n' || cp == '\t' || cp == '\r' || cp == 0x3000;
        if (space) {
            if (!dropSpaces && !out.empty() && out.back() != U' ') out.push_back(U' ');
        } else {
            out.push_back(cp);
        }
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

// Character error rate: the edit distance (insertions, deletions and
// substitutions of code points) from the recognised text to the known text,
// divided by the known text's length.
inline double characterErrorRate(const std::string& known, const std::string& recognised, bool dropSpaces) {
    const auto a = normalisedCodePoints(known, dropSpaces), b = normalisedCodePoints(recognised, dropSpaces);
    if (a.empty()) return b.empty() ? 0.0 : 1.0;
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return double(row[b.size()]) / double(a.size());
}
