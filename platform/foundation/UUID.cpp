/*
 * Builds random UUID text digit by digit and checks text for the same layout.
 */
#include "platform/foundation/UUID.h"

#include <cctype>
#include <random>

namespace foundation {

std::string makeUUIDString() {
    // One generator per thread, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> hex(0, 15);
    const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        int v = hex(rng);
        if (i == 12) v = 4;                // version 4
        // Keeps the low two bits and sets the top one: 6 becomes 2, then A, so this digit is 8, 9,
        // A or B.
        if (i == 16) v = (v & 0x3) | 0x8;  // RFC 4122 variant
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += digits[v];
    }
    return out;
}

// Checks the layout only, not the version or variant digits.
bool isUUIDForm(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace foundation
