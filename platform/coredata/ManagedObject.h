#pragma once
// One row of a store as an object. Attribute values and to-one targets live
// in the object; to-many relationships are read back through the inverse
// to-one of the other side, so both sides always agree. An object belongs to
// one context (one store) for its whole life.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coredata/Model.h"
#include "platform/foundation/Value.h"

namespace coredata {

class ManagedObjectContext;
class ManagedObject;
using ObjectList = std::vector<std::shared_ptr<ManagedObject>>;

class ManagedObject : public foundation::Object, public std::enable_shared_from_this<ManagedObject> {
public:
    explicit ManagedObject(ObjectKey) {}
    ~ManagedObject() override = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    std::string className() const override;
    const EntityDescription& entity() const { return *entity_; }
    // The context that holds the object; none once it was deleted and saved,
    // rolled back out of the context, or its table was cleared.
    std::shared_ptr<ManagedObjectContext> managedObjectContext() const { return context_.lock(); }
    // The row's key in its store; 0 until the first save.
    std::int64_t primaryKey() const { return pk_; }
    bool isInserted() const { return inserted_; }
    bool isUpdated() const { return updated_; }
    bool isDeleted() const { return deleted_; }
    // The attributes and to-one relationships whose values differ from the
    // last save, by name; nothing when the object is not changed since.
    std::vector<std::string> changedKeys() const;

    // Attributes by name (nil when unset) and to-one relationships (the
    // target object, or nil). A to-many relationship reads as an array of
    // objects. Unknown keys read nil.
    foundation::Value valueForKey(std::string_view key) const;
    // Sets an attribute (converted to its type) or a to-one relationship
    // (an object of the same context, or nil). False when the key is unknown,
    // the value cannot be converted, or the target belongs to another store.
    bool setValue(const foundation::Value& value, std::string_view key);

    // Low-level access used by predicates and the context.
    const foundation::Value& attributeAt(int index) const { return values_[index]; }
    std::shared_ptr<ManagedObject> toOneAt(int relationshipIndex) const;
    // Whether to-one relationship `index` points at `target` (nullptr: at nothing).
    bool toOneIs(int relationshipIndex, const ManagedObject* target) const;
    ObjectList toManyAt(int relationshipIndex) const;

protected:
    // Typed accessors for the record classes. Missing strings read "",
    // missing numbers 0 and missing Booleans NO.
    std::string stringForKey(std::string_view key) const;
    void setStringForKey(std::string_view key, std::string value);
    bool boolForKey(std::string_view key) const;
    void setBoolForKey(std::string_view key, bool value);
    std::int64_t integerForKey(std::string_view key) const;
    void setIntegerForKey(std::string_view key, std::int64_t value);
    double doubleForKey(std::string_view key) const;
    void setDoubleForKey(std::string_view key, double value);
    std::optional<foundation::Date> dateForKey(std::string_view key) const;
    void setDateForKey(std::string_view key, std::optional<foundation::Date> value);
    std::shared_ptr<ManagedObject> toOneForKey(std::string_view key) const;
    bool setToOneForKey(std::string_view key, const std::shared_ptr<ManagedObject>& target);
    ObjectList toManyForKey(std::string_view key) const;

    template <class T>
    std::shared_ptr<T> toOne(std::string_view key) const {
        return std::dynamic_pointer_cast<T>(toOneForKey(key));
    }
    template <class T>
    std::vector<std::shared_ptr<T>> toMany(std::string_view key) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : toManyForKey(key))
            if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
        return out;
    }

private:
    friend class ManagedObjectContext;

    // A to-one target: the object once known, else the target row's key.
    struct Slot {
        std::weak_ptr<ManagedObject> target;
        std::int64_t pk = 0;
    };
    struct Snapshot {
        std::vector<foundation::Value> values;
        std::vector<Slot> slots;
    };

    void setAttribute(int index, foundation::Value value);  // value already of the attribute's type
    bool setToOne(int relationshipIndex, const std::shared_ptr<ManagedObject>& target);
    void willChange();
    // The live target of a slot in this object's context, or null.
    std::shared_ptr<ManagedObject> resolve(int relationshipIndex) const;
    // The key to store for a slot: the target's key, or the remembered one.
    std::int64_t slotKey(int relationshipIndex) const;
    bool slotIsNil(int relationshipIndex) const;

    std::weak_ptr<ManagedObjectContext> context_;
    std::shared_ptr<const ManagedObjectModel> model_;  // keeps entity_ alive
    const EntityDescription* entity_ = nullptr;
    std::int64_t pk_ = 0;
    std::vector<foundation::Value> values_;
    mutable std::vector<Slot> slots_;  // one per relationship; to-many slots unused
    std::optional<Snapshot> committed_;  // values at the last save, taken on the first change after it
    bool inserted_ = false;
    bool updated_ = false;
    bool deleted_ = false;
};

// Converts a value to an attribute's stored type: text for strings, bool,
// int64, double or Date. Nil stays nil. Nothing when it cannot be converted.
std::optional<foundation::Value> coerceToAttribute(const foundation::Value& value, AttributeType type);

// A value holding the object (nil for null).
foundation::Value objectValue(const std::shared_ptr<ManagedObject>& object);

template <class T>
std::vector<std::shared_ptr<T>> objectsAs(const ObjectList& list) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(list.size());
    for (auto& o : list)
        if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
    return out;
}

}  // namespace coredata
