#pragma once
// A context over one store: one object per row (identity map), inserts,
// changes and deletions held until save, which writes them in one SQLite
// transaction. Fetches see pending inserts and changes and hide pending
// deletions. Objects of one context never relate to objects of another.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/coredata/Error.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/PersistentStore.h"

namespace coredata {

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    // A context on `store`; a null store gives a context whose fetches and saves fail.
    static std::shared_ptr<ManagedObjectContext> make(std::shared_ptr<const ManagedObjectModel> model,
                                                      std::shared_ptr<PersistentStore> store);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    const std::shared_ptr<const ManagedObjectModel>& model() const { return model_; }
    const std::shared_ptr<PersistentStore>& store() const { return store_; }

    // A new object of the entity, with the model's defaults, pending until save.
    std::shared_ptr<ManagedObject> insertNewObject(const std::string& entityName, Error* error = nullptr);

    // The matching objects; nothing (and the error) when the fetch fails,
    // which is never the same as an empty result.
    std::optional<ObjectList> execute(const FetchRequest& request, Error* error = nullptr);

    // How many objects execute() would return. While no object of the entity
    // has pending changes the store counts the rows and no object is made.
    std::optional<std::size_t> count(const FetchRequest& request, Error* error = nullptr);

    // The named properties of every object execute() would return, in the
    // same order (sort descriptors aside): an attribute as its value, a
    // to-one relationship as the target row's key (0 for none, or for a
    // target not yet saved). While no object of the entity has pending
    // changes the values come straight from the store and no object is made.
    // Refused when a name is neither an attribute nor a to-one relationship.
    std::optional<PropertyRows> fetchProperties(const FetchRequest& request, const std::vector<std::string>& properties,
                                                Error* error = nullptr);

    // Deletes at the next save; to-one relationships of other objects that
    // point at it are cleared now. An unsaved object simply leaves the
    // context. Refused (false) for an object of another context.
    bool deleteObject(const std::shared_ptr<ManagedObject>& object, Error* error = nullptr);

    // Writes every pending change in one transaction. On failure the store is
    // unchanged, the context keeps every pending change (they go out with the
    // next save that succeeds) and the error is returned.
    std::optional<Error> save();
    // The same, with more rows of the caller's own tables written in the
    // same transaction, after the objects' rows: `alongside` gets the row key
    // each object has in the store (new ones included) and returns false to
    // give the whole save up. Rows that must never be apart from the objects
    // they describe go in this way: a crash keeps both or neither.
    using KeyOf = std::function<std::int64_t(const ManagedObject&)>;
    std::optional<Error> save(const std::function<bool(const KeyOf&)>& alongside);
    // The row keys that the to-one relationship `toOne` of the entity's
    // saved rows points at: which rows have a to-many inverse that is not
    // empty, in one query instead of one fetch per row. None while the
    // context holds changes not saved (the store would not tell them).
    std::optional<std::unordered_set<std::int64_t>> referencedKeys(const std::string& entityName,
                                                                   const std::string& toOne);
    // Drops pending inserts and restores changed and deleted objects.
    void rollback();
    bool hasChanges() const;
    // The objects inserted, and the saved objects changed, since the last
    // save (objects deleted meanwhile left out), as the next save will write them.
    ObjectList insertedObjects() const;
    ObjectList updatedObjects() const;

    // Deletes every row of the entity in the store at once (its objects, saved
    // or pending, leave the context; to-one columns pointing at them are cleared).
    std::optional<Error> batchDeleteAll(const std::string& entityName);

    // The object of a row, loaded when not yet in the context; null when no such row.
    std::shared_ptr<ManagedObject> objectForKey(const EntityDescription& entity, std::int64_t pk);

    // Held by save for its whole run.
    std::recursive_mutex& lock() { return mutex_; }

    // What one successful save wrote: the objects inserted and changed, and
    // the rows deleted (entity and row key). Told after the context matches
    // the store again.
    struct SavedChanges {
        ObjectList inserted;
        ObjectList updated;
        std::vector<std::pair<const EntityDescription*, std::int64_t>> deleted;
        // For each updated object, the attributes and to-one relationships
        // the save changed (an updated object not named here: all of them).
        std::unordered_map<const ManagedObject*, std::vector<std::string>> changed;
    };
    using SaveObserver = std::function<void(const SavedChanges&)>;
    void setSaveObserver(SaveObserver observer) { saveObserver_ = std::move(observer); }

private:
    friend class ManagedObject;
    ManagedObjectContext() = default;

    std::shared_ptr<ManagedObject> makeObject(const EntityDescription& entity);
    std::shared_ptr<ManagedObject> objectFromRow(const EntityDescription& entity, sqlite3_stmt* row);
    std::optional<ObjectList> fetch(const EntityDescription& entity, const Predicate* predicate,
                                    const std::vector<SortDescriptor>& sorts, Error* error);
    const EntityDescription* entityOf(const FetchRequest& request, Error* error) const;
    // "SELECT <what> FROM <entity> [WHERE <predicate>]" with the predicate's
    // values in `binds`; nothing (and the error) when the store is missing or
    // the predicate does not fit the entity.
    std::optional<std::string> selectSQL(const EntityDescription& entity, const Predicate* predicate,
                                         const std::string& what, std::vector<foundation::Value>& binds,
                                         Error* error) const;
    // Whether an object of the entity is inserted, changed or deleted and not yet saved.
    bool hasPendingChanges(const EntityDescription& entity) const;
    void markUpdated(ManagedObject& object);
    void invalidate(ManagedObject& object);
    std::string selectColumns(const EntityDescription& entity) const;
    bool writeRow(ManagedObject& object, std::int64_t pk, bool insert,
                  const std::unordered_map<const ManagedObject*, std::int64_t>& newKeys, std::int64_t* rowid,
                  Error* error);

    std::shared_ptr<const ManagedObjectModel> model_;
    std::shared_ptr<PersistentStore> store_;
    // Per entity index: saved objects by row key.
    std::vector<std::unordered_map<std::int64_t, std::shared_ptr<ManagedObject>>> registered_;
    std::vector<std::shared_ptr<ManagedObject>> inserted_;  // in insertion order
    std::vector<std::shared_ptr<ManagedObject>> updated_;
    std::vector<std::shared_ptr<ManagedObject>> deleted_;
    std::recursive_mutex mutex_;
    SaveObserver saveObserver_;
    // Per entity index: the INSERT and UPDATE statements, made on first use.
    std::vector<std::string> insertSQL_, updateSQL_;
};

}  // namespace coredata
