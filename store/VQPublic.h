#pragma once
// Shared class operations: the app language, version comparison and the
// device's biometry.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/foundation/Value.h"
#include "platform/vision/TextRecognizer.h"

class VQPublic : public foundation::Object {
public:
    static std::shared_ptr<VQPublic> instance();
    std::string className() const override { return "VQPublic"; }

    // 1 when the first preferred language begins with "zh", else 0.
    static std::int64_t appLanguage();
    // "en" for 0, "zh-Hans" for 1, nothing otherwise.
    static std::optional<std::string> twoLettersLanguageTitleWithValue(std::int64_t value);
    // 1, 0 or -1, comparing dot-separated components as integers only as far
    // as the shorter list reaches (2.1 and 2.1.7 compare equal).
    static std::int32_t compareVesionWithServerVersion(const std::string& first, const std::string& other);
    // 1 Touch ID, 2 Face ID, else 0.
    static std::int64_t getBiometryType();

    // Text recognition of one page (Simplified Chinese with English) on the
    // bounded worker pool. Returns at once; the block, when given, is called
    // exactly once, on the main thread on a later turn of the loop, with the
    // observations (empty when nothing was found or the image was unreadable)
    // and the caller's index unchanged.
    using OcrBlock = std::function<void(std::vector<vision::TextObservation> results, std::int64_t index)>;
    static void ocrByImage(const coreimage::ImagePtr& image, std::int64_t index, OcrBlock block);
    // The same for a page file, decoded inside the worker.
    static void ocrByFile(const std::filesystem::path& pageFile, std::int64_t index, OcrBlock block);
    // A page's text from its observations: each line followed by "\n", or
    // the localised "OCR_NoText" when there is none.
    static std::string textFromObservations(const std::vector<vision::TextObservation>& results);
    // Millimetres to points (1/72 inch), divided in double precision.
    static float mmchangetopt(float mm);
};
