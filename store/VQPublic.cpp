/*
 * Gathers small stateless helpers: the app language as a number, the comparison of versions, the
 * kind of biometry and a unit conversion. The language is derived anew from the system's preferred
 * languages on each call.
 */
#include "store/VQPublic.h"

#include <vector>

#include "platform/auth/LocalAuthentication.h"
#include "platform/foundation/Environment.h"

std::shared_ptr<VQPublic> VQPublic::instance() {
    // The pointer is never deleted, so the instance outlives the destruction of static objects at
    // exit.
    static auto* one = new std::shared_ptr<VQPublic>(std::make_shared<VQPublic>());
    return *one;
}

std::int64_t VQPublic::appLanguage() {
    auto langs = foundation::Environment::preferredLanguages();
    if (langs.empty()) return 0;
    // Only the first two letters count, so "zh-Hans" and "zh-Hant" both give 1.
    return langs.front().compare(0, 2, "zh") == 0 ? 1 : 0;
}

std::optional<std::string> VQPublic::twoLettersLanguageTitleWithValue(std::int64_t value) {
    if (value == 0) return "en";
    if (value == 1) return "zh-Hans";
    return std::nullopt;
}

std::int32_t VQPublic::compareVesionWithServerVersion(const std::string& first, const std::string& other) {
    auto split = [](const std::string& s) {
        std::vector<std::int64_t> parts;
        size_t start = 0;
        for (;;) {
            size_t dot = s.find('.', start);
            // The part is added before the test for the last dot, so a text without dots still
            // yields one component.
            parts.push_back(foundation::Value(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start))
                                .asInt());
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return parts;
    };
    auto a = split(first), b = split(other);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Components compare as numbers: 2.10 is newer than 2.9, which a text comparison would
        // reverse.
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

std::int64_t VQPublic::getBiometryType() {
    auth::Context context;
    context.canEvaluateBiometricPolicy();
    switch (context.biometryType()) {
        case auth::BiometryType::TouchID: return 1;
        case auth::BiometryType::FaceID: return 2;
        default: return 0;
    }
}

float VQPublic::mmchangetopt(float mm) { return static_cast<float>(static_cast<double>(mm) / 0.35277777777777775); }
