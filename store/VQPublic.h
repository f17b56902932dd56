#pragma once
// Shared class operations: the app language, version comparison and the
// device's biometry.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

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
    // Millimetres to points (1/72 inch), divided in double precision.
    static float mmchangetopt(float mm);
};
