#pragma once
// Property lists through libplist: XML (or binary) bytes to a Value and back.
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

// Nothing when the bytes are not a property list, are larger than kMaxPropertyListBytes
// or nest arrays and dictionaries more than 64 deep.
std::optional<Value> propertyListFromBytes(const std::string& bytes);
constexpr std::size_t kMaxPropertyListBytes = 64u << 20;
// The XML form; nothing when the value holds something a property list cannot (nil, objects).
std::optional<std::string> xmlPropertyList(const Value& value);

// A property list file whose parse is kept while the file stays the same:
// settings read many times a second cost a stat (or, for a file changed in
// the last seconds by someone else, a small read), not a parse.
// Not thread-safe: its owner locks.
class PropertyListFile {
public:
    enum class State { Missing, Unreadable, Read };  // Unreadable: cannot be read or is no property list
    struct Contents {
        State state = State::Missing;
        Value value;
    };
    Contents read(const std::filesystem::path& path);
    // read() without the copy: brings the kept parse up to date; value() is
    // the file's value while this gives Read.
    State refresh(const std::filesystem::path& path);
    const Value& value() const { return value_; }
    // Writes the value as an XML property list (whole under a temporary
    // name, then renamed, making the folder if needed) and keeps it as the
    // file's parse: what this object wrote itself is not read back.
    bool write(const std::filesystem::path& path, const Value& value);

private:
    std::optional<std::string> bytes_;  // what value_ was parsed from
    Value value_;
    // The file's identity, size and change times when bytes_ were read, and
    // whether those times were old enough then to tell a later change.
    std::filesystem::path path_;
    std::array<long long, 7> stamp_{};
    bool stampTells_ = false;
};

}  // namespace foundation
