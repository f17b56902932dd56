#pragma once
// A small dynamic value: what the settings file, notification payloads, the
// build config and record attributes pass around (nil, Boolean, integer,
// real, text, date, bytes, list, dictionary or an object).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"

namespace foundation {

// Base of every object that can travel in a Value (records, views...).
class Object {
public:
    virtual ~Object() = default;
    virtual std::string className() const { return "NSObject"; }
};

using Data = std::vector<std::uint8_t>;
class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Data,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>,
                                 std::shared_ptr<Object>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}
    Value(Dictionary d) : v_(std::make_shared<const Dictionary>(std::move(d))) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> o) {
        if (o) v_ = std::shared_ptr<Object>(std::move(o));
    }

    bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isBool() || isInt() || isReal(); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isData() const { return std::holds_alternative<Data>(v_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<const Array>>(v_); }
    bool isDictionary() const { return std::holds_alternative<std::shared_ptr<const Dictionary>>(v_); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<Object>>(v_); }

    // Loose readers, as the platform's boolValue / integerValue / stringValue:
    // a Boolean stored as "1", 1 or YES reads true; text that is not a number reads 0.
    bool asBool() const;
    std::int64_t asInt() const;
    double asDouble() const;
    std::string asString() const;  // numbers in their plain decimal text; nil gives ""

    const std::string* string() const { return std::get_if<std::string>(&v_); }
    std::optional<Date> date() const;
    const Data* data() const { return std::get_if<Data>(&v_); }
    const Array& array() const;            // empty when not a list
    const Dictionary& dictionary() const;  // empty when not a dictionary
    const Value& operator[](const std::string& key) const;  // nil when absent
    std::shared_ptr<Object> object() const;
    template <class T>
    std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }

    const Storage& storage() const { return v_; }
    bool operator==(const Value& other) const;

private:
    Storage v_;
};

}  // namespace foundation
