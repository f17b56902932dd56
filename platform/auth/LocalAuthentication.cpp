/*
 * Answers biometric questions from a simulated device kept in one process-wide record. The record
 * is read from the environment on first use, or replaced through setCurrent(), and gMutex guards
 * it together with the last reason text. A Context first checks whether the policy can be
 * evaluated, then takes the configured result and sends the reply through the global queue.
 */
#include "platform/auth/LocalAuthentication.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/Dispatch.h"

namespace auth {
namespace {

std::mutex gMutex;
std::optional<BiometricDevice> gDevice;
std::string gLastReason;

// Null means no usable setting: unset, empty, or anything but "success" and a whole number from
// -99 to -1. "-2" gives -2, while "-2x", "5" and "-100" give null.
std::optional<int> resultFromEnvironment() {
    const char* v = std::getenv("LUMADOC_BIOMETRY_RESULT");
    if (!v || !*v) return std::nullopt;
    std::string s = v;
    if (s == "success") return 0;
    char* end = nullptr;
    long code = std::strtol(v, &end, 10);
    if (end && *end == 0 && code < 0 && code > -100) return int(code);
    return std::nullopt;
}

BiometricDevice fromEnvironment() {
    const char* v = std::getenv("LUMADOC_BIOMETRY");
    std::string s = v ? v : "";
    BiometricDevice d;
    if (s == "touchid" || s == "touchid-unenrolled") d.type = BiometryType::TouchID;
    if (s == "faceid" || s == "faceid-unenrolled") d.type = BiometryType::FaceID;
    // The "-unenrolled" words set a type but leave this false; an unknown word leaves both at
    // their defaults.
    d.enrolled = s == "touchid" || s == "faceid";
    d.evaluationResult = resultFromEnvironment();
    return d;
}

}  // namespace

BiometricDevice BiometricDevice::current() {
    std::lock_guard lock(gMutex);
    // Later changes to the environment are not noticed until resetFromEnvironment().
    if (!gDevice) gDevice = fromEnvironment();
    return *gDevice;
}

void BiometricDevice::setCurrent(BiometricDevice device) {
    std::lock_guard lock(gMutex);
    gDevice = device;
}

void BiometricDevice::resetFromEnvironment() {
    std::lock_guard lock(gMutex);
    gDevice = fromEnvironment();
}

bool Context::canEvaluateBiometricPolicy(std::string* error) {
    int code = 0;
    // The int pointer selects the other overload, which does the check; this one only turns its
    // code into text and leaves *error alone on success.
    bool ok = canEvaluateBiometricPolicy(&code);
    if (!ok && error) {
        switch (code) {
            case LAErrorBiometryNotAvailable: *error = "Biometry is not available on this device."; break;
            case LAErrorBiometryNotEnrolled: *error = "No identities are enrolled."; break;
            case LAErrorPasscodeNotSet: *error = "Passcode not set."; break;
            default: *error = "Biometry cannot be used now."; break;
        }
    }
    return ok;
}

bool Context::canEvaluateBiometricPolicy(int* errorCode) {
    auto device = BiometricDevice::current();
    // Without an enrolled identity the check fails and reports no biometry.
    type_ = BiometryType::None;
    int code = 0;
    // A configured refusal comes first, so it also stops a device with an enrolled finger or face.
    if (device.refusal) code = *device.refusal;
    else if (device.type == BiometryType::None) code = LAErrorBiometryNotAvailable;
    else if (!device.enrolled) code = LAErrorBiometryNotEnrolled;
    if (errorCode) *errorCode = code;
    if (code != 0) return false;
    type_ = device.type;
    return true;
}

void Context::evaluatePolicy(const std::string& localizedReason, Reply reply) {
    {
        // The lock ends with this block because the check below takes gMutex again through
        // current(), and a std::mutex locked twice by one thread deadlocks.
        std::lock_guard lock(gMutex);
        gLastReason = localizedReason;
    }
    int refusal = 0;
    int result = 0;
    if (!canEvaluateBiometricPolicy(&refusal)) {
        result = refusal;
    } else {
        auto device = BiometricDevice::current();
        // No sensor answers on this machine unless a result is configured.
        result = device.evaluationResult.value_or(LAErrorUserCancel);
    }
    // Even a refusal is answered through the queue and not inside this call. The result is
    // captured by value, so the Context may be gone by then.
    foundation::dispatch_async(foundation::globalQueue(), [reply = std::move(reply), result] {
        if (reply) reply(result == 0, result);
    });
}

std::string Context::lastReason() {
    std::lock_guard lock(gMutex);
    return gLastReason;
}

}  // namespace auth
