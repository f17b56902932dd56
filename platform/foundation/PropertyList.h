#pragma once
// Property lists through libplist: XML (or binary) bytes to a Value and back.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

// Nothing when the bytes are not a property list.
std::optional<Value> propertyListFromBytes(const std::string& bytes);
// The XML form; nothing when the value holds something a property list cannot (nil, objects).
std::optional<std::string> xmlPropertyList(const Value& value);

}  // namespace foundation
