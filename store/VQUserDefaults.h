#pragma once
// The app's small settings, switches, hints and counters, in the property
// list "DefaultSet.plist" in Documents. Every call reads the file (its parse
// is reused while the bytes are the same); every change writes the whole
// file back atomically.
#include <string>

#include "platform/foundation/Value.h"

class VQUserDefaults {
public:
    // Sets the key (nil removes it) and writes the file.
    static void SaveData(const foundation::Value& value, const std::string& key);
    // The stored value, nil when the file or the key is missing. A value still
    // kept by the standard user defaults is moved into the file first.
    static foundation::Value GetDataforKey(const std::string& key);
    static bool HasDataforkey(const std::string& key);
    // Removes the key and writes the file (also when nothing changed).
    static void SetNilForKey(const std::string& key);
    static std::string createUUID();

    static std::string filePath();
};
