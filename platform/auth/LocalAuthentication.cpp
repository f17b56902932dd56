#include "platform/auth/LocalAuthentication.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace auth {
namespace {

std::mutex gMutex;
std::optional<BiometricDevice> gDevice;

BiometricDevice fromEnvironment() {
    const char* v = std::getenv("LUMADOC_BIOMETRY");
    std::string s = v ? v : "";
    if (s == "touchid") return {BiometryType::TouchID, true};
    if (s == "faceid") return {BiometryType::FaceID, true};
    if (s == "touchid-unenrolled") return {BiometryType::TouchID, false};
    if (s == "faceid-unenrolled") return {BiometryType::FaceID, false};
    return {};
}

}  // namespace

BiometricDevice BiometricDevice::current() {
    std::lock_guard lock(gMutex);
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
    auto device = BiometricDevice::current();
    // Without an enrolled identity the check fails and reports no biometry.
    type_ = BiometryType::None;
    if (device.type == BiometryType::None) {
        if (error) *error = "Biometry is not available on this device.";
        return false;
    }
    if (!device.enrolled) {
        if (error) *error = "No identities are enrolled.";
        return false;
    }
    type_ = device.type;
    return true;
}

}  // namespace auth
