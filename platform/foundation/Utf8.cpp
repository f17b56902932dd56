/*
 * Finds where a cursor may stand in UTF-8 text, as byte offsets, so that moving and cutting do not
 * split what a reader sees as one character. The other functions search the ascending list from
 * characterBoundaries, which is worked out afresh on each call.
 */
#include "platform/foundation/Utf8.h"

#include <pango/pango.h>

#include <algorithm>

namespace foundation {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The starts of the UTF-8 sequences, for text the text library cannot take.
std::vector<std::size_t> sequenceBoundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!continuation(text[i])) out.push_back(i);
    if (!text.empty()) out.push_back(text.size());
    return out;
}

}  // namespace

std::vector<std::size_t> characterBoundaries(std::string_view text) {
    // The list is never empty and starts at 0, which the searches below rely on when they step
    // back one entry.
    if (text.empty()) return {0};
    const auto length = static_cast<gssize>(text.size());
    if (text.size() > std::size_t(G_MAXINT) || !g_utf8_validate(text.data(), length, nullptr))
        return sequenceBoundaries(text);
    const glong count = g_utf8_strlen(text.data(), length);
    // Pango fills one entry per code point and one for the end of the text.
    std::vector<PangoLogAttr> attrs(std::size_t(count) + 1);
    pango_get_log_attrs(text.data(), int(length), -1, pango_language_from_string("en"), attrs.data(),
                        int(attrs.size()));
    std::vector<std::size_t> out;
    const char* p = text.data();
    for (glong c = 0; c <= count; ++c) {
        if (c == 0 || c == count || attrs[std::size_t(c)].is_cursor_position)
            out.push_back(std::size_t(p - text.data()));
        if (c < count) p = g_utf8_next_char(p);
    }
    return out;
}

// In "aé" the boundaries are 0, 1 and 3, so offset 2, inside the é, gives 1; an offset on a
// boundary gives itself.
std::size_t characterStart(std::string_view text, std::size_t i) {
    if (i >= text.size()) return text.size();
    const auto b = characterBoundaries(text);
    return *std::prev(std::upper_bound(b.begin(), b.end(), i));
}

// Goes strictly before i: in "aé" both 3 and 2 give 1.
std::size_t previousCharacter(std::string_view text, std::size_t i) {
    if (i > text.size()) i = text.size();
    if (i == 0) return 0;
    const auto b = characterBoundaries(text);
    return *std::prev(std::lower_bound(b.begin(), b.end(), i));
}

std::size_t nextCharacter(std::string_view text, std::size_t i) {
    if (i >= text.size()) return text.size();
    const auto b = characterBoundaries(text);
    return *std::upper_bound(b.begin(), b.end(), i);
}

// May return fewer than maxBytes: "aé" cut to 2 bytes gives "a".
std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    return std::string(text.substr(0, characterStart(text, maxBytes)));
}

}  // namespace foundation
