#pragma once
// The biometric check. Linux has no Touch ID or Face ID, so the device's
// biometry is a setting: none by default, or what $LUMADOC_BIOMETRY says
// ("touchid", "faceid"; "touchid-unenrolled" for hardware without a finger),
// and what tests set by hand.
#include <string>

namespace auth {

enum class BiometryType { None = 0, TouchID = 1, FaceID = 2 };

struct BiometricDevice {
    BiometryType type = BiometryType::None;
    bool enrolled = false;

    static BiometricDevice current();
    static void setCurrent(BiometricDevice device);  // tests
    static void resetFromEnvironment();
};

// One check, as the platform's authentication context.
class Context {
public:
    // Whether the device-owner biometric policy can be evaluated; fills biometryType().
    bool canEvaluateBiometricPolicy(std::string* error = nullptr);
    BiometryType biometryType() const { return type_; }

private:
    BiometryType type_ = BiometryType::None;
};

}  // namespace auth
