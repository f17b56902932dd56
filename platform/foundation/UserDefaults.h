#pragma once
// The platform's standard user defaults: a property-list dictionary kept in
// the app's home (Library/Preferences). Only read and cleared by the app's
// settings migration; written by earlier versions.
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

class UserDefaults {
public:
    static UserDefaults& standard();
    Value objectForKey(const std::string& key);
    void setObject(const Value& value, const std::string& key);  // nil removes
    void removeObjectForKey(const std::string& key);
};

}  // namespace foundation
