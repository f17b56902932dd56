// The text module: Tesseract behind the table of
// platform/vision/TesseractModule.h. No exception leaves the module.
#include "platform/vision/TesseractModule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <malloc.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/foundation/Plugin.h"
#include "platform/vision/module/PageMemory.h"

namespace {

struct Engine {
    tesseract::TessBaseAPI api;
    bool started = false;
};

Engine* as(void* engine) { return static_cast<Engine*>(engine); }

void* create() {
    try {
        vision::pagememory::install();
        return new Engine;
    } catch (...) {
        return nullptr;
    }
}

void destroy(void* engine) {
    auto* e = as(engine);
    if (e->started) e->api.End();
    delete e;
}

bool start(void* engine, const std::string& languages) {
    auto* e = as(engine);
    try {
        if (e->started) e->api.End();
        e->started = e->api.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
        if (!e->started) return false;
        e->api.SetPageSegMode(tesseract::PSM_AUTO);
        e->api.SetVariable("preserve_interword_spaces", "1");
        return true;
    } catch (...) {
        e->started = false;
        return false;
    }
}

// The engine's picture of 8-bit RGB or grey pixels, laid out as the engine
// lays out raw pixels it is given (RGB in a 32-bit word, alpha zero).
Pix* pixOf(const cv::Mat& pixels) {
    if (pixels.depth() != CV_8U || (pixels.channels() != 3 && pixels.channels() != 1)) return nullptr;
    const bool rgb = pixels.channels() == 3;
    Pix* pix = pixCreate(pixels.cols, pixels.rows, rgb ? 32 : 8);
    if (!pix) return nullptr;
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < pixels.rows; ++y, data += wpl) {
        const std::uint8_t* row = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < pixels.cols; ++x) {
            if (rgb)
                data[x] = (l_uint32(row[3 * x]) << L_RED_SHIFT) | (l_uint32(row[3 * x + 1]) << L_GREEN_SHIFT) |
                          (l_uint32(row[3 * x + 2]) << L_BLUE_SHIFT);
            else SET_DATA_BYTE(data, x, row[x]);
        }
    }
    return pix;
}

// After thresholding, the engine keeps a grey copy and a page of
// thresholds beside the page while it reads, neither of which its line
// reader uses: the lines are cut from the page as it was given. So the page
// is thresholded first, then given again as its black-and-white form, with
// the page itself handed back as the picture the lines are cut from: the
// engine reads the same lines from the same pixels, without those copies.
void thresholdFirst(tesseract::TessBaseAPI& api) {
    Pix* page = api.GetInputImage();
    if (!page || pixGetDepth(page) == 1) return;
    page = pixClone(page);
    Pix* binary = api.GetThresholdedImage();
    if (binary) {
        api.SetImage(binary);
        api.SetSourceResolution(300);
        api.SetInputImage(page);  // the engine owns it now
        page = nullptr;
    }
    pixDestroy(&page);
    pixDestroy(&binary);
}

// The steps with a page's full-size copies (its decode, the engine's copy,
// the thresholding) run on one engine at a time: pages that start together
// do not stack those copies, and they take a fraction of a second of a
// page's seconds.
std::mutex gFullSizeSteps;

// Those steps are the process's highest point: the other engines are reading
// their pages meanwhile, freeing and taking small blocks, and the heaps keep
// what they free. It goes back to the system first (a few milliseconds,
// once a page).
void releaseFreedHeap() { malloc_trim(0); }

bool recognize(void* engine, const std::function<cv::Mat()>& page, std::vector<vision::TesseractLine>& lines) {
    auto* e = as(engine);
    if (!e->started) return false;
    auto& api = e->api;
    try {
        // The engine copies the picture it is given: the decoded pixels and
        // this picture go before and after that copy, so at most two of the
        // three full-size copies live at once.
        {
            std::lock_guard lock(gFullSizeSteps);
            releaseFreedHeap();
            cv::Mat pixels = page();
            Pix* pix = pixels.empty() ? nullptr : pixOf(pixels);
            pixels.release();
            if (!pix) return false;
            api.SetImage(pix);
            pixDestroy(&pix);
            api.SetSourceResolution(300);
            thresholdFirst(api);
        }
        if (api.Recognize(nullptr) != 0) {
            api.Clear();
            return false;
        }
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) {
            do {
                std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!raw) continue;
                vision::TesseractLine line;
                line.text = raw.get();
                it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
                line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
                lines.push_back(std::move(line));
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        api.Clear();
        return true;
    } catch (...) {
        api.Clear();
        return false;
    }
}

const vision::TesseractTable kTable{create, destroy, start, recognize};

}  // namespace

LUMADOC_PLUGIN_ENTRY(text, kTable)
