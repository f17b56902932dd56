#pragma once
// Localised text tables in the platform's .strings syntax (UTF-8):
//   /* comment */  "key" = "text";  // comment
// with the escapes \" \\ \n \t \r and \Uxxxx.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace foundation {

using StringsTable = std::map<std::string, std::string>;

// Tables larger than this are not read.
constexpr std::uintmax_t kMaxStringsFileBytes = 16u << 20;

// Nothing when the text is not a valid table.
std::optional<StringsTable> parseStrings(const std::string& text);
std::optional<StringsTable> loadStringsFile(const std::filesystem::path& path);

}  // namespace foundation
