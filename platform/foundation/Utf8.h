#pragma once
// Byte offsets on whole UTF-8 characters: a cut, a caret or a delete never
// splits a character's bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// The start of the character holding byte i (text.size() at or past the end).
inline std::size_t characterStart(std::string_view text, std::size_t i) {
    if (i >= text.size()) return text.size();
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}
// The start of the character before the boundary i (0 at the start).
inline std::size_t previousCharacter(std::string_view text, std::size_t i) {
    if (i > text.size()) i = text.size();
    return i == 0 ? 0 : characterStart(text, i - 1);
}
// The boundary after the character starting at i (text.size() at the end).
inline std::size_t nextCharacter(std::string_view text, std::size_t i) {
    if (i >= text.size()) return text.size();
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}
// The longest start of text of at most maxBytes bytes that ends on a whole UTF-8 character.
inline std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, characterStart(text, maxBytes)));
}

}  // namespace foundation
