// The text module: Tesseract behind the table of
// platform/vision/TesseractModule.h. No exception leaves the module.
#include "platform/vision/TesseractModule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <malloc.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "platform/foundation/Plugin.h"
#include "platform/vision/module/PageMemory.h"
#include "platform/vision/module/PagePixels.h"

namespace {

struct Engine {
    tesseract::TessBaseAPI api;
    bool started = false;
    std::atomic<bool> cancelled{false};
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

bool start(void* engine, const std::string& languages, const std::string& messagesFile) {
    auto* e = as(engine);
    try {
        if (e->started) e->api.End();
        // Named before the models load, so that what loading says goes there too.
        std::vector<std::string> names, values;
        if (!messagesFile.empty()) names.push_back("debug_file"), values.push_back(messagesFile);
        e->started = e->api.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                                 false) == 0;
        if (!e->started) return false;
        e->api.SetPageSegMode(tesseract::PSM_AUTO);
        e->api.SetVariable("preserve_interword_spaces", "1");
        return true;
    } catch (...) {
        e->started = false;
        return false;
    }
}

// The steps with a page's full-size copies (its decode, its picture, the
// thresholding) run on one engine at a time: pages that start together
// do not stack those copies, and they take a fraction of a second of a
// page's seconds.
std::mutex gFullSizeSteps;

// Those steps are the process's highest point: the other engines are reading
// their pages meanwhile, freeing and taking small blocks, and the heaps keep
// what they free. It goes back to the system first (a few milliseconds,
// once a page).
void releaseFreedHeap() { malloc_trim(0); }

// The engine asks between words whether to go on.
bool stopAsked(void* engine, int) { return as(engine)->cancelled.load(); }

void cancel(void* engine) { as(engine)->cancelled = true; }

bool recognize(void* engine, const std::function<cv::Mat()>& page, std::vector<vision::TesseractLine>& lines) {
    auto* e = as(engine);
    if (!e->started || e->cancelled) return false;
    auto& api = e->api;
    try {
        // The engine copies every picture it is given, and its thresholding
        // adds a grey page and a page of thresholds. So the page's picture is
        // built here (giving back the decoded rows as it grows) and
        // thresholded here as the engine would; the engine is given the
        // small black-and-white page to copy, for its layout analysis, and
        // the picture itself to cut its lines from: the same lines from the
        // same pixels, with one full-size copy of the page.
        {
            std::lock_guard lock(gFullSizeSteps);
            if (e->cancelled) return false;  // stopped while it waited for its turn
            releaseFreedHeap();
            cv::Mat pixels = page();
            Pix* pix = vision::pagepixels::pictureOf(pixels);
            pixels.release();
            Pix* binary = vision::pagepixels::blackAndWhite(pix);
            if (!binary) {
                pixDestroy(&pix);
                return false;
            }
            api.SetImage(binary);
            pixDestroy(&binary);
            api.SetSourceResolution(300);
            api.SetInputImage(pix);  // the engine owns it now
        }
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = stopAsked;
        monitor.cancel_this = e;
        if (api.Recognize(&monitor) != 0 || e->cancelled) {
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

const vision::TesseractTable kTable{create, destroy, start, recognize, cancel};

}  // namespace

LUMADOC_PLUGIN_ENTRY(text, kTable)
