#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <sys/stat.h>
#include <cerrno>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/foundation/Files.h"

namespace foundation {
namespace {

// libplist counts dates from 2001-01-01, the platform's reference date.
constexpr double kReferenceDate = 978307200.0;

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Deeper nesting than any settings file has is refused before it is parsed:
// the parser and the conversion below both recurse once per level.
constexpr int kMaxDepth = 64;

// The deepest nesting of arrays and dictionaries in XML text, counted from
// the tags alone (a comment or text that looks like a tag only counts more).
bool xmlNestingWithin(const std::string& text, int limit) {
    int depth = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const bool closing = at + 1 < text.size() && text[at + 1] == '/';
        const std::size_t name = at + (closing ? 2 : 1);
        std::size_t length = 0;
        if (text.compare(name, 5, "array") == 0) length = 5;
        else if (text.compare(name, 4, "dict") == 0) length = 4;
        if (length == 0) continue;
        const char after = name + length < text.size() ? text[name + length] : '>';
        if (std::isalnum(static_cast<unsigned char>(after)) || after == '_' || after == '-') continue;  // another name
        if (closing) {
            depth = std::max(depth - 1, 0);
            continue;
        }
        const std::size_t end = text.find('>', name);
        if (end != std::string::npos && text[end - 1] == '/') continue;  // <array/>
        if (++depth > limit) return false;
    }
    return true;
}

// Whether any dictionary key between <key> and </key> holds a NUL byte.
bool xmlKeyHoldsNul(const std::string& text) {
    for (std::size_t at = text.find("<key>"); at != std::string::npos; at = text.find("<key>", at + 5)) {
        const std::size_t end = text.find("</key>", at + 5);
        if (text.find('\0', at + 5) < std::min(end, text.size())) return true;
        if (end == std::string::npos) return false;
    }
    return false;
}

// The same for a binary property list, from its object table: the height of
// the object tree (a reference cycle counts as too deep). A dictionary key
// holding a NUL character fails too: libplist asserts on such a key when it
// hands it out, so the list is refused before it is parsed.
bool binaryTreeSound(const std::string& b, int limit) {
    auto u = [&](std::size_t at, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    if (b.size() < 40) return true;  // the parser refuses it
    const std::size_t trailer = b.size() - 32;
    const std::size_t offsetSize = static_cast<unsigned char>(b[trailer + 6]);
    const std::size_t refSize = static_cast<unsigned char>(b[trailer + 7]);
    const std::uint64_t count = u(trailer + 8, 8), top = u(trailer + 16, 8), table = u(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || top >= count || table > trailer ||
        count > (trailer - table) / offsetSize)
        return true;  // the parser refuses it
    auto offsetOf = [&](std::uint64_t object) { return u(std::size_t(table + object * offsetSize), offsetSize); };
    // An object's type and element count, moving `at` past its header; false
    // when the header runs past the object area.
    auto header = [&](std::uint64_t& at, unsigned& type, std::uint64_t& n) {
        if (at >= trailer) return false;
        const unsigned marker = static_cast<unsigned char>(b[at]);
        type = marker >> 4;
        n = marker & 0xF;
        ++at;
        if (n != 0xF || type < 0x4) return true;
        // The count follows as an integer object.
        if (at >= trailer) return false;
        const unsigned intMarker = static_cast<unsigned char>(b[at]);
        const std::size_t bytes = std::size_t(1) << (intMarker & 0xF);
        if ((intMarker >> 4) != 1 || bytes > 8 || at + 1 + bytes > trailer) return false;
        n = u(std::size_t(at + 1), bytes);
        at += 1 + bytes;
        return true;
    };
    // Whether a string object (ASCII or UTF-16) holds a NUL character.
    auto holdsNul = [&](std::uint64_t object) {
        std::uint64_t at = offsetOf(object);
        unsigned type = 0;
        std::uint64_t n = 0;
        if (!header(at, type, n) || (type != 0x5 && type != 0x6)) return false;
        const std::uint64_t width = type == 0x6 ? 2 : 1;
        if (n > (trailer - at) / width) return false;  // the parser refuses it
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::size_t c = std::size_t(at + i * width);
            if (b[c] == 0 && (width == 1 || b[c + 1] == 0)) return true;
        }
        return false;
    };
    // The references an array, set or dictionary holds; none for other
    // objects. False for a dictionary with a key holding a NUL.
    auto children = [&](std::uint64_t object, std::vector<std::uint64_t>& out) {
        out.clear();
        std::uint64_t at = offsetOf(object);
        unsigned type = 0;
        std::uint64_t n = 0;
        if (!header(at, type, n) || (type != 0xA && type != 0xC && type != 0xD)) return true;
        const std::uint64_t keys = type == 0xD ? n : 0;
        if (type == 0xD) n *= 2;
        if (n > (trailer - at) / refSize) return true;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t ref = u(std::size_t(at + i * refSize), refSize);
            if (ref >= count) continue;
            if (i < keys && holdsNul(ref)) return false;
            out.push_back(ref);
        }
        return true;
    };
    // Heights by a walk that keeps its own stack.
    std::vector<int> height(std::size_t(count), -1);  // -1 unseen, -2 on the current path
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> kids;
        std::size_t next = 0;
        int tallest = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({top, {}});
    if (!children(top, stack.back().kids)) return false;
    height[std::size_t(top)] = -2;
    while (!stack.empty()) {
        auto& f = stack.back();
        if (f.next < f.kids.size()) {
            const std::uint64_t kid = f.kids[f.next++];
            const int h = height[std::size_t(kid)];
            if (h == -2) return false;  // a cycle
            if (h >= 0) {
                f.tallest = std::max(f.tallest, h);
                continue;
            }
            if (int(stack.size()) >= limit) return false;
            height[std::size_t(kid)] = -2;
            Frame next{kid, {}};
            if (!children(kid, next.kids)) return false;
            stack.push_back(std::move(next));
            continue;
        }
        const int h = f.tallest + 1;
        height[std::size_t(f.object)] = h;
        stack.pop_back();
        if (!stack.empty()) stack.back().tallest = std::max(stack.back().tallest, h);
    }
    return true;
}

std::optional<Value> toValue(plist_t node, int depth = 0) {
    if (depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<long long>(u));  // negative integers come back in two's complement
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            // By its length: a string holding a NUL byte trips libplist's copying getter.
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return Value(s ? std::string(s, length) : std::string());
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{kReferenceDate + sec + usec / 1e6});
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &d, &len);
            Data out(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + len);
            std::free(d);
            return Value(std::move(out));
        }
        case PLIST_ARRAY: {
            Array a;
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                auto v = toValue(plist_array_get_item(node, i), depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto v = toValue(item, depth + 1);
                std::string k = key ? key : "";
                std::free(key);
                if (!v) {
                    std::free(it);
                    return std::nullopt;
                }
                d[k] = std::move(*v);
            }
            std::free(it);
            return Value(std::move(d));
        }
        default: return std::nullopt;
    }
}

plist_t toPlist(const Value& v) {
    const auto& s = v.storage();
    if (auto b = std::get_if<bool>(&s)) return plist_new_bool(*b);
    if (auto i = std::get_if<std::int64_t>(&s)) return plist_new_uint(static_cast<uint64_t>(*i));
    if (auto d = std::get_if<double>(&s)) return plist_new_real(*d);
    if (auto str = std::get_if<std::string>(&s)) return plist_new_string(str->c_str());
    if (auto dt = std::get_if<Date>(&s)) {
        // libplist keeps whole seconds in 32 bits: a date beyond them (read
        // from another list) is written as the nearest one it can hold.
        double rel = dt->secondsSince1970 - kReferenceDate;
        if (std::isnan(rel)) rel = 0;
        rel = std::clamp(rel, double(INT32_MIN), double(INT32_MAX));
        double sec = std::floor(rel);
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(std::lround((rel - sec) * 1e6)));
    }
    if (auto data = std::get_if<Data>(&s))
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    if (v.isArray()) {
        plist_t a = plist_new_array();
        for (const auto& e : v.array()) {
            plist_t item = toPlist(e);
            if (!item) {
                plist_free(a);
                return nullptr;
            }
            plist_array_append_item(a, item);
        }
        return a;
    }
    if (v.isDictionary()) {
        plist_t d = plist_new_dict();
        for (const auto& [k, e] : v.dictionary()) {
            plist_t item = toPlist(e);
            if (!item) {
                plist_free(d);
                return nullptr;
            }
            plist_dict_set_item(d, k.c_str(), item);
        }
        return d;
    }
    return nullptr;
}

}  // namespace

std::optional<Value> propertyListFromBytes(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    if (bytes.size() > kMaxPropertyListBytes) return std::nullopt;
    plist_t root = nullptr;
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        if (!binaryTreeSound(bytes, kMaxDepth)) return std::nullopt;
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        if (!xmlNestingWithin(bytes, kMaxDepth) || xmlKeyHoldsNul(bytes)) return std::nullopt;
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    if (!root) return std::nullopt;
    PlistPtr guard(root);
    return toValue(root);
}

std::optional<std::string> xmlPropertyList(const Value& value) {
    plist_t root = toPlist(value);
    if (!root) return std::nullopt;
    PlistPtr guard(root);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    if (!xml) return std::nullopt;
    std::string out(xml, len);
    std::free(xml);
    return out;
}

namespace {

// The file's device, inode, size and change times; `settled` when both
// times lie more than two seconds in the past. File times advance in coarse
// ticks, so a file changed within the last tick can change again, in place
// and at the same size, without its stamp changing; an older one cannot.
std::optional<std::array<long long, 7>> stampOf(const std::filesystem::path& path, bool& settled) {
    struct stat st {};
    settled = false;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    settled = now.tv_sec - st.st_mtim.tv_sec > 2 && now.tv_sec - st.st_ctim.tv_sec > 2;
    return std::array<long long, 7>{(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size,
                                    (long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec,
                                    (long long)st.st_ctim.tv_sec, (long long)st.st_ctim.tv_nsec};
}

}  // namespace

PropertyListFile::State PropertyListFile::refresh(const std::filesystem::path& path) {
    // A file unchanged since a read whose stamp tells changes is not read
    // again (settings are read many times per screen).
    bool settled = false;
    const auto stamp = stampOf(path, settled);
    if (!stamp && errno == ENOENT) {
        bytes_.reset();
        return State::Missing;
    }
    if (bytes_ && stampTells_ && stamp && *stamp == stamp_ && path == path_) return State::Read;
    if (stamp && (*stamp)[2] > static_cast<long long>(kMaxPropertyListBytes)) {
        bytes_.reset();
        return State::Unreadable;
    }
    auto text = files::readText(path, kMaxPropertyListBytes);
    if (!text) {
        bytes_.reset();
        return files::exists(path) ? State::Unreadable : State::Missing;
    }
    path_ = path;
    stamp_ = stamp.value_or(std::array<long long, 7>{});
    stampTells_ = stamp && settled;
    if (bytes_ && *bytes_ == *text) return State::Read;
    bytes_.reset();
    auto v = propertyListFromBytes(*text);
    if (!v) return State::Unreadable;
    value_ = std::move(*v);
    bytes_ = std::move(*text);
    return State::Read;
}

PropertyListFile::Contents PropertyListFile::read(const std::filesystem::path& path) {
    const State state = refresh(path);
    return {state, state == State::Read ? value_ : Value()};
}

bool PropertyListFile::write(const std::filesystem::path& path, const Value& value) {
    auto xml = xmlPropertyList(value);
    if (!xml || !files::createDirectories(path.parent_path()) || !files::atomicWrite(path, *xml)) {
        bytes_.reset();
        return false;
    }
    bool settled = false;
    const auto stamp = stampOf(path, settled);
    path_ = path;
    stamp_ = stamp.value_or(std::array<long long, 7>{});
    stampTells_ = stamp.has_value();  // a new file of our own, whole
    value_ = value;
    bytes_ = std::move(*xml);
    return true;
}

}  // namespace foundation
