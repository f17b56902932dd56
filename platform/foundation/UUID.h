#pragma once
#include <string>
#include <string_view>

namespace foundation {
// A new random (version 4) UUID in upper case, 8-4-4-4-12, as the platform's UUIDString.
std::string makeUUIDString();
// Whether text has the form makeUUIDString gives: 8-4-4-4-12 hex digits (either case).
bool isUUIDForm(std::string_view text);
}  // namespace foundation
