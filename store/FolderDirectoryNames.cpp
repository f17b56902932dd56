// How a folder's name becomes its directory's name. Four forms, which no
// two names share:
//   kept      the name itself: a safe path component of at most 255 bytes
//             that holds no look-alike slash (U+2215), is not "_", "_." or
//             "_..", and does not end like an escaped or tagged name;
//   readable  a name with "/" (and no look-alike slash or NUL), or "", "."
//             or "..": "/" as the look-alike slash, the other three behind
//             "_" ("a/b" -> "a∕b", "." -> "_.");
//   escaped   any other name that fits: "%", "/" and NUL as "%25", "%2F"
//             and "%00", then "~%" ("a∕b" -> "a∕b~%", "_" -> "_~%");
//   tagged    a longer name: its start in whole characters, then "~" and 16
//             hex digits of a hash of the whole name.
// Kept images hold no look-alike slash and are not "_", "_.", "_..", and end
// neither in "~%" nor in a tag; readable images hold a look-alike slash or
// are one of those three, and end in neither; escaped images end in "~%",
// tagged ones in a hex digit. Within a form the name comes back from the
// image, except for tagged ones, which differ by their hash.
// The kept, readable and tagged forms of long names are what earlier
// versions gave, so the folders they made keep their directories.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/foundation/Files.h"
#include "platform/foundation/Utf8.h"
#include "store/VQUserClass.h"

namespace {

constexpr std::size_t kLimit = 255;  // bytes in a directory name
constexpr std::string_view kLookAlikeSlash = "\xE2\x88\x95";
constexpr std::string_view kEscapedEnd = "~%";

std::string tagOf(const std::string& name) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char tag[18];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(h));
    return tag;
}

bool endsTagged(std::string_view s) {
    if (s.size() < 17 || s[s.size() - 17] != '~') return false;
    for (char c : s.substr(s.size() - 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool endsLikeAStandIn(std::string_view s) { return s.ends_with(kEscapedEnd) || endsTagged(s); }

// "/" as the look-alike slash, NUL as "_", and "", "." and ".." behind "_".
std::string readable(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '/') out += kLookAlikeSlash;
        else if (c == '\0') out += '_';
        else out += c;
    }
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

std::string tagged(const std::string& start, const std::string& name) {
    return foundation::utf8Prefix(start, kLimit - 17) + tagOf(name);
}

std::string escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '%') out += "%25";
        else if (c == '/') out += "%2F";
        else if (c == '\0') out += "%00";
        else out += c;
    }
    return out + std::string(kEscapedEnd);
}

bool holdsLookAlikeSlash(const std::string& s) { return s.find(kLookAlikeSlash) != std::string::npos; }

}  // namespace

std::string VQUserClass::folderDirectoryName(const std::string& name) {
    const bool safe = foundation::files::isSafeComponent(name);
    if (safe && name.size() <= kLimit && !holdsLookAlikeSlash(name) && name != "_" && name != "_." && name != "_.." &&
        !endsLikeAStandIn(name))
        return name;
    if (!safe && name.find('\0') == std::string::npos && !holdsLookAlikeSlash(name)) {
        auto out = readable(name);
        if (out.size() <= kLimit && !endsLikeAStandIn(out)) return out;
    }
    if (auto out = escaped(name); out.size() <= kLimit) return out;
    return tagged(readable(name), name);
}

std::string VQUserClass::legacyFolderDirectoryName(const std::string& name) {
    auto out = foundation::files::isSafeComponent(name) ? name : readable(name);
    return out.size() <= kLimit ? out : tagged(out, name);
}
