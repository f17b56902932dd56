#pragma once
// A PDF written in one pass, page after page: each page is a white media box
// with one picture centred on it, scaled down to fit and never enlarged.
// JPEG pictures are embedded byte for byte (DCTDecode); other pixels are
// deflated, their alpha kept as a soft mask. Nothing is held in memory but
// the page being written and the offsets of the objects.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

class PdfWriter {
public:
    // A page's picture: JPEG bytes that a viewer shows upright as they are
    // (grey or colour, no EXIF turn), else 8-bit RGB or RGBA pixels. An empty
    // picture gives a blank page.
    struct Picture {
        std::vector<std::uint8_t> jpeg;
        int components = 3;  // of the JPEG: 1 grey, 3 colour
        cv::Mat pixels;      // CV_8UC3 (RGB) or CV_8UC4 (RGBA)
        int width = 0, height = 0;
    };

    PdfWriter() = default;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;
    ~PdfWriter();

    // Starts the file at `path` (created or truncated). False when it cannot be.
    bool open(const std::string& path);
    // Appends one page of width x height points. False once a write failed.
    bool addPage(const Picture& picture, double width, double height);
    // Writes the page tree, the cross-reference table and the trailer and
    // closes the file. False when any write failed.
    bool finish();

private:
    std::uint32_t beginObject();
    void write(const void* bytes, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    void writeStream(const std::string& dictionary, const std::uint8_t* bytes, std::size_t size);
    std::uint32_t writeImage(const Picture& picture);

    int fd_ = -1;
    bool ok_ = false;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> offsets_;  // of objects 1, 2, 3, ...
    std::vector<std::uint32_t> pages_;    // object numbers of the pages
};
