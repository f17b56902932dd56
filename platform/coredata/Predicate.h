#pragma once
// Predicates in the platform's format language, as far as the app writes
// them: comparisons of a key with a constant (=, ==, !=, CONTAINS,
// CONTAINS[c]) joined with &&, ||, AND, OR and parentheses; constants are
// quoted texts, numbers, nil, YES/NO/TRUE/FALSE and the arguments %@, %d,
// %i, %ld, %li, %lld. Keywords are read in any case.
//
// Semantics follow the platform's: nil equals nil, nil != 'x' is true,
// CONTAINS on nil (or of an empty text) is false, a Boolean compares with
// 1 or YES, CONTAINS is a plain substring test and [c] folds case (ICU).
// One predicate is evaluated in memory on objects and turned into SQL with
// bound values for the store; both give the same answer.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace coredata {

class ManagedObject;
class EntityDescription;
class ManagedObjectContext;

class Predicate {
public:
    enum class Operator { Equal, NotEqual, Contains };

    // Never null; a format that does not parse gives an invalid predicate
    // that makes every fetch with it fail and matches nothing in memory.
    static std::shared_ptr<const Predicate> withFormat(std::string_view format,
                                                       std::vector<foundation::Value> arguments = {});
    // key <op> value, built without parsing.
    static std::shared_ptr<const Predicate> comparison(std::string key, Operator op, foundation::Value value,
                                                       bool caseInsensitive = false);

    bool isValid() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& format() const { return format_; }

    // Empty when every key and constant fits the entity, else what does not.
    std::string validate(const EntityDescription& entity) const;
    bool evaluate(const ManagedObject& object) const;
    // Appends an SQL condition over the entity's table with ? for every value
    // and the values, in order, to `binds`. Call only after validate().
    void appendSQL(const EntityDescription& entity, const ManagedObjectContext* context, std::string& sql,
                   std::vector<foundation::Value>& binds) const;

    struct Node;

private:
    Predicate() = default;
    std::string format_;
    std::string error_;
    std::shared_ptr<const Node> root_;
};

// The rows of `list` that match (all of them when the predicate is null).
std::vector<std::shared_ptr<ManagedObject>> filtered(const std::vector<std::shared_ptr<ManagedObject>>& list,
                                                     const std::shared_ptr<const Predicate>& predicate);

// Substring test shared by CONTAINS in memory and in SQL: false when the
// needle is empty; with caseInsensitive, both sides are case-folded by ICU.
bool textContains(std::string_view haystack, std::string_view needle, bool caseInsensitive);

}  // namespace coredata
