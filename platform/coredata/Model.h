#pragma once
// The description of what a store holds: entities with typed attributes and
// relationships. A to-one relationship is a column of its entity holding the
// target row; a to-many relationship is the inverse of a to-one and is read
// back through that column.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace coredata {

class ManagedObject;
class EntityDescription;
class ManagedObjectModel;

enum class AttributeType { String, Boolean, Integer64, Double, Date };

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    foundation::Value defaultValue;  // nil when the model gives none
    bool indexed = false;
};

struct RelationshipDescription {
    std::string name;
    std::string destinationEntity;
    std::string inverseName;
    bool toMany = false;
    // Filled in by the model: the destination's description.
    const EntityDescription* destination = nullptr;
    // For a to-many relationship, the index of the inverse to-one in the destination.
    int inverseIndex = -1;
};

// Passkey: only the context makes managed objects.
class ObjectKey {
    ObjectKey() = default;
    friend class ManagedObjectContext;
};

using ObjectFactory = std::function<std::shared_ptr<ManagedObject>(ObjectKey)>;

class EntityDescription {
public:
    EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                      std::vector<RelationshipDescription> relationships, ObjectFactory factory);

    const std::string& name() const { return name_; }
    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    int attributeIndex(std::string_view name) const;     // -1 when absent
    int relationshipIndex(std::string_view name) const;  // -1 when absent
    int index() const { return index_; }                 // position in the model
    const ManagedObjectModel* model() const { return model_; }
    const ObjectFactory& factory() const { return factory_; }

private:
    friend class ManagedObjectModel;
    std::string name_;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    std::map<std::string, int, std::less<>> attributeByName_;
    std::map<std::string, int, std::less<>> relationshipByName_;
    ObjectFactory factory_;
    int index_ = -1;
    const ManagedObjectModel* model_ = nullptr;
};

class ManagedObjectModel {
public:
    // Resolves destinations and inverses; `problem` says what is wrong with an
    // inconsistent description (and the model is then unusable).
    static std::shared_ptr<const ManagedObjectModel> make(std::string name, int version,
                                                          std::vector<EntityDescription> entities,
                                                          std::string* problem = nullptr);

    const std::string& name() const { return name_; }
    int version() const { return version_; }
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return entities_; }
    const EntityDescription* entity(std::string_view name) const;

private:
    ManagedObjectModel() = default;
    std::string name_;
    int version_ = 1;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
};

}  // namespace coredata
