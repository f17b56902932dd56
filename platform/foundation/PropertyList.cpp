#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <sys/stat.h>
#include <cerrno>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/foundation/Files.h"

namespace foundation {
namespace {

// libplist counts dates from 2001-01-01, the platform's reference date.
constexpr double kReferenceDate = 978307200.0;

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Deeper nesting than any list of ours is refused before it exhausts the
// stack (a settings file nested thousands of levels deep).
constexpr int kMaxDepth = 100;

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
    plist_t root = nullptr;
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())))
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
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
    auto text = files::readText(path);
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
