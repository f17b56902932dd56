#pragma once
// The form the app gives keys (VQUserClass::getUniqueUUID: 8-4-4-4-12 hex
// digits). At the top of the documents tree, which the Wi-Fi transfer page
// shares with the user, a directory of this name is a document's: only the
// app makes one there (the page refuses to).
#include <string_view>

#include "platform/foundation/UUID.h"

inline bool isKeyForm(std::string_view name) { return foundation::isUUIDForm(name); }
