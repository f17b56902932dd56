#pragma once
// Byte offsets on whole characters as the user sees them (grapheme
// clusters: a flag, an emoji with its skin tone or joined with others, a
// letter with its combining accents): a cut, a caret or a delete never
// splits one. The boundaries are the text library's cursor positions, the
// same the text is drawn with; text that is not valid UTF-8 steps by its
// UTF-8 sequences.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Every boundary between characters, from 0 to text.size() (both included).
std::vector<std::size_t> characterBoundaries(std::string_view text);
// The start of the character holding byte i (text.size() at or past the end).
std::size_t characterStart(std::string_view text, std::size_t i);
// The start of the character before the boundary i (0 at the start).
std::size_t previousCharacter(std::string_view text, std::size_t i);
// The boundary after the character holding byte i (text.size() at the end).
std::size_t nextCharacter(std::string_view text, std::size_t i);
// The longest start of text of at most maxBytes bytes that ends on a whole character.
std::string utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace foundation
