// Text recognition of pages through the shared worker pool.
#include "platform/foundation/Dispatch.h"
#include "store/Localization.h"
#include "store/VQPublic.h"

namespace {

// Every recognition reads Simplified Chinese with English beside it.
const char* kRecognitionLanguage = "zh-Hans";

void submit(vision::TextSource source, std::int64_t index, VQPublic::OcrBlock block) {
    vision::TextRecognitionPool::shared().recognize(
        std::move(source), vision::tesseractLanguages(kRecognitionLanguage),
        [index, block = std::move(block)](std::vector<vision::TextObservation> results) mutable {
            // Always a later turn of the main loop, even for a caller on it.
            foundation::dispatch_async(foundation::mainQueue(),
                                       [index, block = std::move(block), results = std::move(results)]() mutable {
                                           if (block) block(std::move(results), index);
                                       });
        });
}

}  // namespace

void VQPublic::ocrByImage(const coreimage::ImagePtr& image, std::int64_t index, OcrBlock block) {
    // The image's pixels are shared, never written: the worker reads them as they are.
    submit(image ? image->mat() : cv::Mat(), index, std::move(block));
}

void VQPublic::ocrByFile(const std::filesystem::path& pageFile, std::int64_t index, OcrBlock block) {
    submit(pageFile, index, std::move(block));
}

std::string VQPublic::textFromObservations(const std::vector<vision::TextObservation>& results) {
    if (results.empty()) return localizedText("OCR_NoText");
    std::string text;
    for (auto& r : results) text += r.text + "\n";
    return text;
}
