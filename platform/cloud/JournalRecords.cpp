/*
 * Turns the raw bytes of a journal into typed rows for the importer, checking them against the
 * model without touching the store. Checks on the whole text run first, by size, nesting, syntax
 * and outer shape, and a failure there ends the reading with a refusal. After that each record is
 * judged on its own: it becomes a row or leaves a line saying why not. Attribute values are
 * converted by the type the model declares, so a journal cannot choose the type of what is stored.
 * No state is kept between calls.
 */
#include "platform/cloud/JournalRecords.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <limits>

#include "platform/foundation/Files.h"

namespace cloud {
namespace {

using nlohmann::json;
using coredata::AttributeType;
using foundation::Value;

// Rids and device names are short texts made by the writer.
constexpr std::size_t kMaxIdentifier = 256;

// The deepest nesting of objects and arrays, strings skipped; stops counting
// past the limit.
int nestingDepth(std::string_view bytes) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : bytes) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            // With a limit of 16, the seventeenth open bracket returns 17, which the caller's
            // comparison refuses; the rest of the text is not scanned.
            if (deepest > kMaxJournalDepth) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

bool isIdentifier(const json& j) {
    return j.is_string() && !j.get_ref<const std::string&>().empty() &&
           j.get_ref<const std::string&>().size() <= kMaxIdentifier;
}

bool finiteNumber(const json& j) { return j.is_number() && std::isfinite(j.get<double>()); }

// A JSON value as the attribute's type; nothing when it is of another type.
std::optional<Value> attributeValue(const json& j, const coredata::AttributeDescription& a, bool pathComponent) {
    // A null fits every type and gives an empty Value, which differs from nullopt: the first is a
    // value to store, the second refuses the record.
    if (j.is_null()) return Value();
    switch (a.type) {
        case AttributeType::String:
            if (!j.is_string()) return std::nullopt;
            if (pathComponent) {
                const auto& s = j.get_ref<const std::string&>();
                // An empty text passes for a path attribute; other texts must be a single safe
                // component.
                if (!s.empty() && !foundation::files::isSafeComponent(s)) return std::nullopt;
            }
            return Value(j.get<std::string>());
        case AttributeType::Boolean:
            if (j.is_boolean()) return Value(j.get<bool>());
            // Integers stand for booleans too: 0 is false, 1 or -3 is true. A number with a
            // fraction part, such as 1.0, is refused.
            if (j.is_number_integer()) return Value(j.get<long long>() != 0);
            return std::nullopt;
        case AttributeType::Integer64:
            // The parser holds non-negative integers as unsigned, so 9223372036854775808 would
            // turn negative in the conversion below. It is refused here, before is_number_integer,
            // which accepts unsigned numbers too.
            if (j.is_number_unsigned() && j.get<unsigned long long>() > std::numeric_limits<long long>::max())
                return std::nullopt;
            if (j.is_number_integer()) return Value(j.get<long long>());
            return std::nullopt;
        case AttributeType::Double:
            if (!finiteNumber(j)) return std::nullopt;
            return Value(j.get<double>());
        case AttributeType::Date:
            // The order matters: j is const, and operator[] on a const object needs the key to
            // exist, so contains comes first.
            if (!j.is_object() || j.size() != 1 || !j.contains("$date") || !finiteNumber(j["$date"]))
                return std::nullopt;
            return Value(foundation::Date::fromSeconds(j["$date"].get<double>()));
    }
    return std::nullopt;
}

// One record: the row, or why it is refused.
std::optional<JournalRow> readRecord(const json& rec, const coredata::ManagedObjectModel& model,
                                     const PathAttributes& pathAttributes, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<JournalRow> {
        *why = std::move(reason);
        return std::nullopt;
    };
    if (!rec.is_object()) return refuse("not an object");
    // Null here means the member is absent. A member written as JSON null is still found, so
    // "stamp": null is refused while a missing stamp keeps the default 0.
    auto field = [&](const char* name) -> const json* {
        auto it = rec.find(name);
        return it == rec.end() ? nullptr : &*it;
    };
    const json* entityName = field("entity");
    if (!entityName || !entityName->is_string()) return refuse("no entity name");
    const auto* entity = model.entity(entityName->get_ref<const std::string&>());
    if (!entity) return refuse("unknown entity");
    const json* rid = field("rid");
    if (!rid || !isIdentifier(*rid)) return refuse("no row identity");
    const json* op = field("op");
    if (!op || !op->is_string() || (*op != "put" && *op != "del")) return refuse("unknown operation");

    JournalRow row;
    row.remove = *op == "del";
    row.entity = entity->name();
    row.rid = rid->get<std::string>();
    if (const json* stamp = field("stamp")) {
        if (!finiteNumber(*stamp)) return refuse("the time is not a number");
        row.stamp = stamp->get<double>();
    }
    if (const json* device = field("device")) {
        if (!device->is_string() || device->get_ref<const std::string&>().size() > kMaxIdentifier)
            return refuse("the device is not a short text");
        row.device = device->get<std::string>();
    }
    // A removal needs no more than identity and date, so any values or relations it carries are
    // ignored unchecked.
    if (row.remove) return row;

    if (const json* values = field("values")) {
        if (!values->is_object()) return refuse("the values are not an object");
        auto paths = pathAttributes.find(entity->name());
        for (const auto& [key, value] : values->items()) {
            int index = entity->attributeIndex(key);
            if (index < 0) continue;  // an attribute of a newer model
            const auto& attribute = entity->attributes()[size_t(index)];
            bool pathComponent = paths != pathAttributes.end() && paths->second.count(key);
            auto v = attributeValue(value, attribute, pathComponent);
            // One bad value refuses the whole record, so no row goes on with part of its fields.
            if (!v)
                return refuse(pathComponent && value.is_string() ? "an unsafe " + key
                                                                 : "a value of the wrong type for " + key);
            row.values.emplace_back(key, std::move(*v));
        }
    }
    if (const json* relations = field("relations")) {
        if (!relations->is_object()) return refuse("the relations are not an object");
        for (const auto& [name, target] : relations->items()) {
            int index = entity->relationshipIndex(name);
            if (index < 0 || entity->relationships()[size_t(index)].toMany) continue;
            // A null target is kept as an entry without a rid, which clears the relationship on
            // import. A name missing from the record gives no entry and leaves that field alone.
            if (target.is_null()) row.relations.emplace_back(name, std::nullopt);
            else if (isIdentifier(target)) row.relations.emplace_back(name, target.get<std::string>());
            else return refuse("the relation " + name + " is not a row identity");
        }
    }
    return row;
}

JournalReading read(std::string_view bytes, const coredata::ManagedObjectModel& model,
                    const PathAttributes& pathAttributes) {
    JournalReading out;
    auto refuse = [&](std::string why) {
        out.refusal = std::move(why);
        return out;
    };
    if (bytes.size() > kMaxJournalBytes) return refuse("too large");
    // Runs before the parse, so no tree is built for a text nested too deeply.
    if (nestingDepth(bytes) > kMaxJournalDepth) return refuse("nested too deeply");
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return refuse("not JSON");
    if (!doc.is_object()) return refuse("not an object");
    auto records = doc.find("records");
    if (records == doc.end() || !records->is_array()) return refuse("no record list");
    // Counts refused records as well, from 0: "record 2" is the third in the journal, not an index
    // into rows.
    size_t position = 0;
    for (const auto& rec : *records) {
        std::string why;
        if (auto row = readRecord(rec, model, pathAttributes, &why)) out.rows.push_back(std::move(*row));
        else out.refused.push_back("record " + std::to_string(position) + ": " + why);
        ++position;
    }
    return out;
}

}  // namespace

JournalReading readJournalRecords(std::string_view bytes, const coredata::ManagedObjectModel& model,
                                  const PathAttributes& pathAttributes) {
    try {
        return read(bytes, model, pathAttributes);
    } catch (const std::exception& e) {
        // Starts from a fresh result, so rows gathered before the exception are dropped and a
        // refusal still comes with no rows.
        JournalReading out;
        out.refusal = std::string("unreadable: ") + e.what();
        return out;
    }
}

}  // namespace cloud
