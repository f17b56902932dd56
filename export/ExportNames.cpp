/*
 * Turns names into single path components and finds paths not yet taken. The two steps are
 * separate: the path functions do not clean the name they get, so callers pass it through
 * safeFileName first.
 */
#include "export/ExportNames.h"

#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Utf8.h"

namespace files = foundation::files;

namespace exportfiles {

namespace {

// Room for a date, a number and an extension within the usual 255-byte limit.
constexpr size_t kMaxNameBytes = 200;

// Nothing is created here, so asking twice before creating the file gives the same path twice. An
// empty join ends the search at once.
std::string firstFree(const std::string& dir, const std::string& base, const std::string& ext) {
    std::string name = base + ext;
    auto path = files::checkedJoinString(dir, name);
    if (path.empty() || !files::exists(path)) return path;
    for (long n = 1;; ++n) {
        path = files::checkedJoinString(dir, base + "(" + std::to_string(n) + ")" + ext);
        if (path.empty() || !files::exists(path)) return path;
    }
}

}  // namespace

std::string safeFileName(const std::string& name) {
    std::vector<std::string> parts{""};
    for (char c : name) {
        if (c == '/' || c == '\\') parts.emplace_back();
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) parts.back() += '_';
        else parts.back() += c;
    }
    std::string out;
    for (const auto& p : parts) {
        // Dropped parts leave no extra "_": "a/../b" becomes "a_b".
        if (p.empty() || p == "." || p == "..") continue;
        if (!out.empty()) out += '_';
        out += p;
    }
    size_t dots = out.find_first_not_of('.');
    out = dots == std::string::npos ? std::string() : out.substr(dots);
    out = foundation::utf8Prefix(out, kMaxNameBytes);
    return out.empty() ? "_" : out;
}

std::string uniqueFilePath(const std::string& dir, const std::string& name) {
    auto dot = name.rfind('.');
    // A name that starts with its only dot has no base, so it is kept whole. "a.tar.gz" splits at
    // the last dot and gives "a.tar(1).gz".
    if (dot == std::string::npos || dot == 0) return firstFree(dir, name, "");
    return firstFree(dir, name.substr(0, dot), name.substr(dot));
}

std::string uniqueDirectoryPath(const std::string& dir, const std::string& name) { return firstFree(dir, name, ""); }

}  // namespace exportfiles
