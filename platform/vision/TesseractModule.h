#pragma once
// The table of the text module: Tesseract (with Leptonica and OpenMP) opened
// at the first recognition, not at launch. One handle is one engine, used by
// one thread at a time.
#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vision {

struct TesseractLine {
    std::string text;  // as the engine gave it, UTF-8
    float confidence = 0;  // 0...100
    int left = 0, top = 0, right = 0, bottom = 0;  // pixels, top-left origin
};

struct TesseractTable {
    void* (*create)();
    void (*destroy)(void* engine);
    // The packaged models: LSTM only, automatic page segmentation, spaces
    // between words kept. The engine's own messages (it prints them on
    // stderr otherwise) go to `messagesFile` when one is named; the file is
    // the process's, opened by the engine at its first message.
    bool (*start)(void* engine, const std::string& languages, const std::string& messagesFile);
    // The 8-bit RGB or grey pixels `page` gives when this engine's turn at
    // the full-size steps comes (engines take turns, so a page waiting for
    // its turn is not yet decoded), at a 300 dpi hint; the engine's text
    // lines in reading order. The pixels are released as the engine's
    // picture is made from them.
    bool (*recognize)(void* engine, const std::function<cv::Mat()>& page, std::vector<TesseractLine>& lines);
    // From any thread: the page under way ends soon (between two words) with
    // nothing, and every later one at once. For good: the engine is only
    // destroyed after this.
    void (*cancel)(void* engine);
};

}  // namespace vision
