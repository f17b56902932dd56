#pragma once
// Property lists through libplist: XML (or binary) bytes to a Value and back.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

// Nothing when the bytes are not a property list.
std::optional<Value> propertyListFromBytes(const std::string& bytes);
// The XML form; nothing when the value holds something a property list cannot (nil, objects).
std::optional<std::string> xmlPropertyList(const Value& value);

// A property list file whose parse is kept while its bytes stay the same:
// settings read many times a second cost a small read each, not a parse.
// Not thread-safe: its owner locks.
class PropertyListFile {
public:
    enum class State { Missing, Unreadable, Read };  // Unreadable: cannot be read or is no property list
    struct Contents {
        State state = State::Missing;
        Value value;
    };
    Contents read(const std::filesystem::path& path);

private:
    std::optional<std::string> bytes_;  // what value_ was parsed from
    Value value_;
};

}  // namespace foundation
