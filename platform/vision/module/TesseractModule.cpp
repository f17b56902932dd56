// The text module: Tesseract behind the table of
// platform/vision/TesseractModule.h. No exception leaves the module.
#include "platform/vision/TesseractModule.h"

#include <memory>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/foundation/Plugin.h"

namespace {

struct Engine {
    tesseract::TessBaseAPI api;
    bool started = false;
};

Engine* as(void* engine) { return static_cast<Engine*>(engine); }

void* create() {
    try {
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

bool recognize(void* engine, const cv::Mat& pixels, std::vector<vision::TesseractLine>& lines) {
    auto* e = as(engine);
    if (!e->started) return false;
    auto& api = e->api;
    try {
        api.SetImage(pixels.data, pixels.cols, pixels.rows, pixels.channels(), static_cast<int>(pixels.step));
        api.SetSourceResolution(300);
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
