/*
 * Reads one stored variant as whatever type the caller asks for, without throwing: a kind that
 * does not fit gives false, 0, an empty text or container, or nil. The text readers share one
 * integer parser, and the container readers fall back on shared empty constants, so they can
 * return references. Subscripting builds on the dictionary reader, and equality on both container
 * readers.
 */
#include "platform/foundation/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace foundation {
namespace {

// Leading integer of a text, as the platform's integerValue reads it: optional
// blanks and sign, then digits; anything else reads 0.
std::int64_t leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Tests before multiplying, so v never overflows; too large a number stops at the limit of
        // its sign. "9223372036854775808" gives INT64_MAX, and with a minus INT64_MIN, which is
        // its exact value.
        if (v > (INT64_MAX - (s[i] - '0')) / 10) return neg ? INT64_MIN : INT64_MAX;
        v = v * 10 + (s[i] - '0');
    }
    return neg ? -v : v;
}

const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const Value kNil;

}  // namespace

bool Value::asBool() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i != 0;
    if (auto d = std::get_if<double>(&v_)) return *d != 0;
    if (auto s = std::get_if<std::string>(&v_)) {
        // The platform's boolValue: "Y", "y", "T", "t" or a non-zero number at the start.
        size_t i = 0;
        while (i < s->size() && ((*s)[i] == ' ' || (*s)[i] == '\t')) ++i;
        if (i < s->size()) {
            char c = (*s)[i];
            if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        }
        // Other texts count by their leading integer: "-3" is true, "0" and "no" are false.
        return leadingInteger(*s) != 0;
    }
    return false;
}

std::int64_t Value::asInt() const {
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    // The cast drops the fraction, 2.9 to 2 and -2.9 to -2; NaN and the infinities have no integer
    // and read 0.
    if (auto d = std::get_if<double>(&v_)) return std::isfinite(*d) ? static_cast<std::int64_t>(*d) : 0;
    if (auto s = std::get_if<std::string>(&v_)) return leadingInteger(*s);
    return 0;
}

double Value::asDouble() const {
    if (auto d = std::get_if<double>(&v_)) return *d;
    if (auto s = std::get_if<std::string>(&v_)) {
        double out = 0;
        const char* b = s->data();
        while (b < s->data() + s->size() && (*b == ' ' || *b == '\t')) ++b;
        // from_chars takes a minus but no plus, so the plus is stepped over here. At the end of
        // the text *b is the string's closing null, which may be read.
        if (*b == '+') ++b;
        // Parsing stops at the first character that does not fit: "2.5kg" gives 2.5. On failure
        // out keeps its 0.
        std::from_chars(b, s->data() + s->size(), out);
        return out;
    }
    if (auto dt = std::get_if<Date>(&v_)) return dt->secondsSince1970;
    return static_cast<double>(asInt());
}

std::string Value::asString() const {
    if (auto s = std::get_if<std::string>(&v_)) return *s;
    if (auto b = std::get_if<bool>(&v_)) return *b ? "1" : "0";
    if (auto i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v_)) {
        char buf[64];
        // Fifteen significant digits hide binary rounding: 0.1 gives "0.1" and 2.0 gives "2".
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return {};
}

std::optional<Date> Value::date() const {
    if (auto d = std::get_if<Date>(&v_)) return *d;
    return std::nullopt;
}

const Array& Value::array() const {
    if (auto a = std::get_if<std::shared_ptr<const Array>>(&v_)) return **a;
    return kEmptyArray;
}

const Dictionary& Value::dictionary() const {
    if (auto d = std::get_if<std::shared_ptr<const Dictionary>>(&v_)) return **d;
    return kEmptyDictionary;
}

const Value& Value::operator[](const std::string& key) const {
    const auto& d = dictionary();
    auto it = d.find(key);
    // A missing key or a value that is no dictionary gives the shared nil, so lookups can be
    // chained: v["a"]["b"] is nil when "a" is absent.
    return it == d.end() ? kNil : it->second;
}

std::shared_ptr<Object> Value::object() const {
    if (auto o = std::get_if<std::shared_ptr<Object>>(&v_)) return *o;
    return nullptr;
}

bool Value::operator==(const Value& other) const {
    // Kinds must match first: integer 1 equals neither real 1.0 nor true.
    if (v_.index() != other.v_.index()) return false;
    // The variant holds lists and dictionaries by pointer, so its own comparison would tell equal
    // contents apart; objects do compare by pointer below.
    if (isArray()) return array() == other.array();
    if (isDictionary()) return dictionary() == other.dictionary();
    return v_ == other.v_;
}

}  // namespace foundation
