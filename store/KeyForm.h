#pragma once
// The form the app gives keys (VQUserClass::getUniqueUUID: 8-4-4-4-12 hex
// digits), and the names the library keeps for itself at the top of the
// documents tree, which the Wi-Fi transfer page shares with the user.
#include <string_view>

#include "platform/foundation/UUID.h"

inline bool isKeyForm(std::string_view name) { return foundation::isUUIDForm(name); }

// Whether a name at the top of the documents tree is kept for a document's
// directory: a name in the key form (either case), or a key a document row
// holds, live or deleted, whatever its form (keys also come from backups and
// other devices). The library's own there are directories of such names and
// all they hold; the library never puts a file there, so a file at the top is
// the user's whatever its name. The launch sweep takes nothing else there as
// the library's, and the transfer page puts nothing under such a name.
template <class RowHoldsKey>
bool isDocumentDirectoryName(std::string_view name, const RowHoldsKey& rowHoldsKey) {
    return isKeyForm(name) || rowHoldsKey(name);
}
