/*
 * Reads and changes one object's values by key. Attributes live in values_ and to-one targets in
 * slots_, both by their index in the entity, while a to-many is fetched through the context each
 * time it is read. Every change to a value or a target passes through willChange first, which
 * keeps a snapshot of the saved state; changedKeys compares against it and the context's rollback
 * puts it back. A slot may hold just a row key, which resolve turns into an object when it is
 * first asked for.
 */
#include "platform/coredata/ManagedObject.h"

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Log.h"

namespace coredata {

using foundation::Value;

Value objectValue(const std::shared_ptr<ManagedObject>& object) { return Value(object); }

std::optional<Value> coerceToAttribute(const Value& value, AttributeType type) {
    // Nil counts as a successful conversion, so setting nil clears an attribute. An empty optional
    // means the value is refused.
    if (value.isNil()) return Value();
    switch (type) {
        case AttributeType::String:
            if (value.isString() || value.isNumber()) return Value(value.asString());
            return std::nullopt;
        case AttributeType::Boolean:
            if (value.isNumber() || value.isString()) return Value(value.asBool());
            return std::nullopt;
        case AttributeType::Integer64:
            if (value.isNumber() || value.isString()) return Value(static_cast<long long>(value.asInt()));
            return std::nullopt;
        case AttributeType::Double:
            if (value.isNumber() || value.isString()) return Value(value.asDouble());
            return std::nullopt;
        case AttributeType::Date:
            if (value.isDate()) return value;
            // A plain number is read as seconds since 1970, so 60 becomes one minute past the
            // epoch.
            if (value.isInt() || value.isReal()) return Value(foundation::Date{value.asDouble()});
            return std::nullopt;
    }
    return std::nullopt;
}

std::string ManagedObject::className() const { return entity_ ? entity_->name() : "NSManagedObject"; }

Value ManagedObject::valueForKey(std::string_view key) const {
    if (int a = entity_->attributeIndex(key); a >= 0) return values_[a];
    int r = entity_->relationshipIndex(key);
    if (r < 0) return Value();
    if (entity_->relationships()[r].toMany) {
        foundation::Array out;
        // Each read of a to-many runs a new fetch, so a caller that loops over the result should
        // read it once and keep it.
        for (auto& o : toManyAt(r)) out.emplace_back(o);
        return Value(std::move(out));
    }
    return Value(resolve(r));
}

bool ManagedObject::setValue(const Value& value, std::string_view key) {
    if (int a = entity_->attributeIndex(key); a >= 0) {
        auto converted = coerceToAttribute(value, entity_->attributes()[a].type);
        if (!converted) return false;
        setAttribute(a, std::move(*converted));
        return true;
    }
    int r = entity_->relationshipIndex(key);
    // A to-many cannot be set here, because it has no storage of its own: it changes when the
    // to-one on the other side does.
    if (r < 0 || entity_->relationships()[r].toMany) return false;
    if (value.isNil()) return setToOne(r, nullptr);
    auto target = value.objectAs<ManagedObject>();
    if (!target) return false;
    return setToOne(r, target);
}

// Must run before the value is overwritten, or the snapshot would hold the new value. Later
// changes before the next save keep the first snapshot. An inserted object needs none, since there
// is no saved row to go back to, and an object without a context changes untracked.
void ManagedObject::willChange() {
    auto ctx = context_.lock();
    if (!ctx || inserted_) return;
    if (!committed_) committed_ = Snapshot{values_, slots_};
    // The flag keeps the object from entering the context's list twice.
    if (!updated_) ctx->markUpdated(*this);
}

void ManagedObject::setAttribute(int index, Value value) {
    willChange();
    values_[index] = std::move(value);
}

bool ManagedObject::setToOne(int index, const std::shared_ptr<ManagedObject>& target) {
    const auto& rel = entity_->relationships()[index];
    if (target) {
        auto mine = context_.lock();
        auto theirs = target->context_.lock();
        if (!mine || mine != theirs) {
            foundation::Log("Illegal attempt to establish a relationship '" + rel.name + "' between objects in different contexts");
            return false;
        }
        // Entities are compared by address, so both objects must come from the same loaded model
        // and not just from entities of equal name.
        if (&target->entity() != rel.destination) {
            foundation::Log("Unacceptable type of value for to-one relationship: property = \"" + rel.name + "\"");
            return false;
        }
    }
    willChange();
    slots_[index].target = target;
    // An unsaved target still has key 0 here. The weak pointer names it until a save fills in the
    // key.
    slots_[index].pk = target ? target->pk_ : 0;
    return true;
}

// Works from the cheapest answer to the dearest: the known object, then the key, which may read a
// row from the store. An object found by key is remembered in the mutable slot, which is why a
// const read can change slots_.
std::shared_ptr<ManagedObject> ManagedObject::resolve(int index) const {
    auto& slot = slots_[index];
    auto ctx = context_.lock();
    auto target = slot.target.lock();
    if (!ctx) return target;  // out of its context: whatever it last pointed at
    // A target marked deleted reads as null even though its row exists until the save. One that
    // has left the context falls through to the key.
    if (target && target->context_.lock() == ctx) return target->deleted_ ? nullptr : target;
    if (slot.pk == 0) return nullptr;
    target = ctx->objectForKey(*entity_->relationships()[index].destination, slot.pk);
    if (!target || target->deleted_) return nullptr;
    slot.target = target;
    return target;
}

std::int64_t ManagedObject::slotKey(int index) const {
    auto& slot = slots_[index];
    auto target = slot.target.lock();
    // The object's own key comes first because the slot's copy may be older: it is 0 when the
    // target was set before its first save.
    if (target && target->context_.lock() == context_.lock()) return target->pk_;
    return slot.pk;
}

bool ManagedObject::slotIsNil(int index) const {
    auto& slot = slots_[index];
    auto target = slot.target.lock();
    // Looked at before the key, since an unsaved target has key 0 and would otherwise pass for no
    // target.
    if (target && target->context_.lock() && target->context_.lock() == context_.lock()) return false;
    return slot.pk == 0;
}

std::shared_ptr<ManagedObject> ManagedObject::toOneAt(int index) const { return resolve(index); }

std::vector<std::string> ManagedObject::changedKeys() const {
    std::vector<std::string> out;
    // Without a snapshot there is nothing to compare, so a newly inserted object lists no keys. An
    // attribute set and then put back to its saved value is not listed either.
    if (!committed_) return out;
    for (size_t i = 0; i < values_.size(); ++i)
        if (!(values_[i] == committed_->values[i])) out.push_back(entity_->attributes()[i].name);
    // A slot names its target by the object once known, else by the row key.
    auto same = [](const Slot& a, const Slot& b) {
        auto ta = a.target.lock(), tb = b.target.lock();
        if (ta && tb) return ta == tb;
        // If one side knows the object with key 7 and the other holds just the key 7, they count
        // as the same target, so merely loading a target is no change.
        return (ta ? ta->pk_ : a.pk) == (tb ? tb->pk_ : b.pk);
    };
    for (size_t r = 0; r < slots_.size(); ++r) {
        const auto& rel = entity_->relationships()[r];
        if (!rel.toMany && !same(slots_[r], committed_->slots[r])) out.push_back(rel.name);
    }
    return out;
}

bool ManagedObject::toOneIs(int index, const ManagedObject* other) const {
    if (!other) return slotIsNil(index);
    auto& slot = slots_[index];
    auto target = slot.target.lock();
    auto ctx = context_.lock();
    if (target && target->context_.lock() == ctx) return target.get() == other;
    // Compares keys without loading the target. Key 0 is ruled out because it means no target, and
    // unsaved objects carry it too.
    return slot.pk != 0 && other->pk_ == slot.pk && ctx && other->context_.lock() == ctx;
}

ObjectList ManagedObject::toManyAt(int index) const {
    const auto& rel = entity_->relationships()[index];
    auto ctx = context_.lock();
    if (!rel.toMany || !ctx) return {};
    // A value holds a non-const object, hence the cast; the predicate just compares against it.
    auto self = std::const_pointer_cast<ManagedObject>(shared_from_this());
    auto predicate = Predicate::comparison(rel.inverseName, Predicate::Operator::Equal, objectValue(self));
    // The fetch takes in unsaved changes, so the list agrees with the to-ones in memory. A failed
    // fetch reads as an empty list.
    return ctx->fetch(*rel.destination, predicate.get(), {}, nullptr).value_or(ObjectList{});
}

std::string ManagedObject::stringForKey(std::string_view key) const {
    int a = entity_->attributeIndex(key);
    if (a < 0) return {};
    const std::string* s = values_[a].string();
    return s ? *s : std::string();
}

void ManagedObject::setStringForKey(std::string_view key, std::string value) {
    // The typed setters skip coerceToAttribute, so the key must name an attribute declared with
    // the matching type. An unknown key is ignored.
    if (int a = entity_->attributeIndex(key); a >= 0) setAttribute(a, Value(std::move(value)));
}

bool ManagedObject::boolForKey(std::string_view key) const {
    int a = entity_->attributeIndex(key);
    return a >= 0 && values_[a].asBool();
}

void ManagedObject::setBoolForKey(std::string_view key, bool value) {
    if (int a = entity_->attributeIndex(key); a >= 0) setAttribute(a, Value(value));
}

std::int64_t ManagedObject::integerForKey(std::string_view key) const {
    int a = entity_->attributeIndex(key);
    return a >= 0 ? values_[a].asInt() : 0;
}

void ManagedObject::setIntegerForKey(std::string_view key, std::int64_t value) {
    if (int a = entity_->attributeIndex(key); a >= 0) setAttribute(a, Value(static_cast<long long>(value)));
}

double ManagedObject::doubleForKey(std::string_view key) const {
    int a = entity_->attributeIndex(key);
    return a >= 0 ? values_[a].asDouble() : 0;
}

void ManagedObject::setDoubleForKey(std::string_view key, double value) {
    if (int a = entity_->attributeIndex(key); a >= 0) setAttribute(a, Value(value));
}

std::optional<foundation::Date> ManagedObject::dateForKey(std::string_view key) const {
    int a = entity_->attributeIndex(key);
    return a >= 0 ? values_[a].date() : std::nullopt;
}

void ManagedObject::setDateForKey(std::string_view key, std::optional<foundation::Date> value) {
    // No date is stored as nil, which dateForKey gives back as an empty optional.
    if (int a = entity_->attributeIndex(key); a >= 0) setAttribute(a, value ? Value(*value) : Value());
}

std::shared_ptr<ManagedObject> ManagedObject::toOneForKey(std::string_view key) const {
    int r = entity_->relationshipIndex(key);
    if (r < 0 || entity_->relationships()[r].toMany) return nullptr;
    return resolve(r);
}

bool ManagedObject::setToOneForKey(std::string_view key, const std::shared_ptr<ManagedObject>& target) {
    int r = entity_->relationshipIndex(key);
    if (r < 0 || entity_->relationships()[r].toMany) return false;
    return setToOne(r, target);
}

ObjectList ManagedObject::toManyForKey(std::string_view key) const {
    int r = entity_->relationshipIndex(key);
    if (r < 0) return {};
    return toManyAt(r);
}

}  // namespace coredata
