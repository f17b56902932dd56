#pragma once
// What a test needs to know of a written PDF, read back with qpdf: its pages
// with their media boxes and, per page, the images drawn with where they land.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PdfImage {
    std::string filter;              // "/DCTDecode", "/FlateDecode", ...
    int width = 0, height = 0;       // pixels
    std::vector<std::uint8_t> raw;   // the stream as stored
    double x = 0, y = 0, w = 0, h = 0;  // the drawn rectangle in points, origin bottom-left
};

struct PdfPage {
    double width = 0, height = 0;  // media box
    std::vector<PdfImage> images;
};

struct PdfFacts {
    std::vector<PdfPage> pages;
    bool hasInfo = false;  // a document information dictionary
    bool hasOutline = false;
    bool encrypted = false;
};

std::optional<PdfFacts> readPdf(const std::string& path);
