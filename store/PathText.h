// Paths as text, for lists of paths kept as strings.
#pragma once

#include <string>
#include <string_view>

namespace pathtext {

// What follows the last '/', or the whole path without one.
std::string lastComponent(std::string_view path);
// What comes before the last '/', or "" without one.
std::string directoryOf(std::string_view path);

}  // namespace pathtext
