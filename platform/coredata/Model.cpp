/*
 * Builds an entity model and checks it before anyone can use it. Each entity description indexes
 * its attributes and relationships by name, and those lookups give a position or -1. The model
 * factory first takes ownership of all the entities, then links every relationship to its
 * destination and inverse by name. It hands out a const model only when all checks pass, otherwise
 * null with a reason.
 */
#include "platform/coredata/Model.h"

#include "platform/coredata/Error.h"

namespace coredata {

EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                                     std::vector<RelationshipDescription> relationships, ObjectFactory factory)
    : name_(std::move(name)),
      attributes_(std::move(attributes)),
      relationships_(std::move(relationships)),
      factory_(std::move(factory)) {
    // Reads the members, since the parameters are already moved from. With emplace, the first of
    // two equal names keeps its index.
    for (size_t i = 0; i < attributes_.size(); ++i) attributeByName_.emplace(attributes_[i].name, int(i));
    for (size_t i = 0; i < relationships_.size(); ++i) relationshipByName_.emplace(relationships_[i].name, int(i));
}

int EntityDescription::attributeIndex(std::string_view name) const {
    auto it = attributeByName_.find(name);
    return it == attributeByName_.end() ? -1 : it->second;
}

int EntityDescription::relationshipIndex(std::string_view name) const {
    auto it = relationshipByName_.find(name);
    return it == relationshipByName_.end() ? -1 : it->second;
}

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::make(std::string name, int version,
                                                                   std::vector<EntityDescription> entities,
                                                                   std::string* problem) {
    // The half-built model is freed on return; `problem` is written only on failure and may be
    // null.
    auto fail = [&](std::string why) -> std::shared_ptr<const ManagedObjectModel> {
        if (problem) *problem = std::move(why);
        return nullptr;
    };
    std::shared_ptr<ManagedObjectModel> model(new ManagedObjectModel());
    model->name_ = std::move(name);
    model->version_ = version;
    for (auto& e : entities) {
        if (model->entity(e.name())) return fail("duplicate entity " + e.name());
        // Held by pointer, so the entity's address survives growth of the list; destinations and
        // entity() results rely on that.
        auto owned = std::make_unique<EntityDescription>(std::move(e));
        owned->index_ = int(model->entities_.size());
        owned->model_ = model.get();
        model->entities_.push_back(std::move(owned));
    }
    // A second pass, because a relationship may name an entity that comes later in the list.
    for (auto& e : model->entities_) {
        if (!e->factory_) return fail("entity " + e->name() + " has no factory");
        for (auto& a : e->attributes_)
            if (e->relationshipIndex(a.name) >= 0) return fail(e->name() + "." + a.name + " is both attribute and relationship");
        for (auto& r : e->relationships_) {
            r.destination = model->entity(r.destinationEntity);
            if (!r.destination) return fail(e->name() + "." + r.name + ": unknown destination " + r.destinationEntity);
            int inv = r.destination->relationshipIndex(r.inverseName);
            if (inv < 0) return fail(e->name() + "." + r.name + ": unknown inverse " + r.inverseName);
            const auto& inverse = r.destination->relationships_[inv];
            if (inverse.inverseName != r.name || inverse.destinationEntity != e->name())
                return fail(e->name() + "." + r.name + ": inverse does not point back");
            // Every to-many is read through the to-one on the other side.
            if (r.toMany && inverse.toMany) return fail(e->name() + "." + r.name + ": many-to-many is not supported");
            // Past this line exactly one side is to-many, so a relationship can't be its own
            // inverse.
            if (!r.toMany && !inverse.toMany) return fail(e->name() + "." + r.name + ": one-to-one is not supported");
            // If A.items is to-many and its inverse B.owner is B's relationship 2, items gets
            // inverseIndex 2. The to-one side is left as it was.
            if (r.toMany) r.inverseIndex = inv;
        }
    }
    return model;
}

const EntityDescription* ManagedObjectModel::entity(std::string_view name) const {
    for (const auto& e : entities_)
        if (e->name() == name) return e.get();
    return nullptr;
}

}  // namespace coredata
