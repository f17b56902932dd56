#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {
// The longest start of text of at most maxBytes bytes that ends on a whole UTF-8 character.
inline std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}
}  // namespace foundation
