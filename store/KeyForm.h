#pragma once
// The form the app gives keys (VQUserClass::getUniqueUUID: 8-4-4-4-12 hex
// digits). At the top of the documents tree, which the Wi-Fi transfer page
// shares with the user, a directory of this name is a document's: only the
// app makes one there (the page refuses to).
#include <cctype>
#include <string_view>

inline bool isKeyForm(std::string_view name) {
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}
