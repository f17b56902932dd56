#pragma once
// The biometric check. Linux has no Touch ID or Face ID, so the device's
// biometry is a setting: none by default, or what $LUMADOC_BIOMETRY says
// ("touchid", "faceid"; "touchid-unenrolled" for hardware without a finger),
// and what tests set by hand. What the sensor answers to an evaluation is a
// setting too: $LUMADOC_BIOMETRY_RESULT ("success" or an error code such as
// "-2"), else a user cancel, since no sensor is there to answer.
#include <functional>
#include <optional>
#include <string>

namespace auth {

enum class BiometryType { None = 0, TouchID = 1, FaceID = 2 };

// The platform's error codes.
enum LAError : int {
    LAErrorAuthenticationFailed = -1,
    LAErrorUserCancel = -2,
    LAErrorUserFallback = -3,
    LAErrorSystemCancel = -4,
    LAErrorPasscodeNotSet = -5,
    LAErrorBiometryNotAvailable = -6,
    LAErrorBiometryNotEnrolled = -7,
    LAErrorBiometryLockout = -8,
    LAErrorAppCancel = -9,
    LAErrorInvalidContext = -10,
};

struct BiometricDevice {
    BiometryType type = BiometryType::None;
    bool enrolled = false;
    // When set, the error code every "can evaluate" question is refused with.
    std::optional<int> refusal;
    // What an evaluation answers: 0 success, else an error code.
    std::optional<int> evaluationResult;

    static BiometricDevice current();
    static void setCurrent(BiometricDevice device);  // tests
    static void resetFromEnvironment();
};

// One check, as the platform's authentication context.
class Context {
public:
    // The title of the fallback button of the system prompt (empty: none).
    std::string localizedFallbackTitle;

    // Whether the device-owner biometric policy can be evaluated; fills biometryType().
    bool canEvaluateBiometricPolicy(std::string* error = nullptr);
    // The same with the refusal's error code (0 when it can).
    bool canEvaluateBiometricPolicy(int* errorCode);
    BiometryType biometryType() const { return type_; }

    // Evaluates the biometric policy. The reply comes on a worker queue, as the
    // platform's does: success, or false with an error code.
    using Reply = std::function<void(bool success, int errorCode)>;
    void evaluatePolicy(const std::string& localizedReason, Reply reply);
    // The reason text of the last evaluation started in this process (tests).
    static std::string lastReason();

private:
    BiometryType type_ = BiometryType::None;
};

}  // namespace auth
