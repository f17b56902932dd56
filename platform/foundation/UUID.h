#pragma once
#include <string>

namespace foundation {
// A new random (version 4) UUID in upper case, 8-4-4-4-12, as the platform's UUIDString.
std::string makeUUIDString();
}  // namespace foundation
