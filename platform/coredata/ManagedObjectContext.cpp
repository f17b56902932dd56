/*
 * Keeps one object per stored row and tracks unsaved inserts, changes and deletions in three lists
 * until a save or a rollback. A fetch asks SQLite for matching rows, then corrects the result with
 * what the lists say, so callers see their own unsaved work. A save writes the lists in one
 * transaction and updates the objects after the commit, which lets a failed save be tried again.
 * The save, rollback, referencedKeys and batchDeleteAll methods hold mutex_ for their whole run.
 */
#include "platform/coredata/ManagedObjectContext.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/foundation/FullDiskForTesting.h"
#include "platform/foundation/Log.h"

namespace coredata {

using foundation::Value;

namespace {

Error makeError(int code, std::string message) {
    Error e;
    e.code = code;
    e.message = std::move(message);
    return e;
}

// Sort order of two stored values of one attribute: nil first, texts by
// their bytes, everything else by number.
int compareValues(const Value& a, const Value& b) {
    // Two nils tie, which lets the next sort key decide between the rows.
    if (a.isNil() || b.isNil()) return a.isNil() == b.isNil() ? 0 : (a.isNil() ? -1 : 1);
    if (a.isString() && b.isString()) {
        int c = a.string()->compare(*b.string());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    double x = a.asDouble(), y = b.asDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

template <class List>
void eraseObject(List& list, const ManagedObject* object) {
    // Compares by address, not by key, since unsaved objects all share key 0. The others keep
    // their order.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; }), list.end());
}

}  // namespace

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::make(std::shared_ptr<const ManagedObjectModel> model,
                                                                 std::shared_ptr<PersistentStore> store) {
    std::shared_ptr<ManagedObjectContext> ctx(new ManagedObjectContext());
    ctx->model_ = std::move(model);
    ctx->store_ = std::move(store);
    // These three tables are addressed by the entity's index in the model, so they get one entry
    // per entity here. Without a model they stay empty.
    ctx->registered_.resize(ctx->model_ ? ctx->model_->entities().size() : 0);
    ctx->insertSQL_.resize(ctx->registered_.size());
    ctx->updateSQL_.resize(ctx->registered_.size());
    return ctx;
}

ManagedObjectContext::~ManagedObjectContext() = default;

// Makes a blank object tied to this context but puts it in no list and no table. The caller must
// do that, either in inserted_ for a new object or in registered_ for a stored row.
std::shared_ptr<ManagedObject> ManagedObjectContext::makeObject(const EntityDescription& entity) {
    auto object = entity.factory()(ObjectKey{});
    object->model_ = model_;
    object->entity_ = &entity;
    object->values_.resize(entity.attributes().size());
    object->slots_.resize(entity.relationships().size());
    object->context_ = weak_from_this();
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(const std::string& entityName, Error* error) {
    const EntityDescription* entity = model_ ? model_->entity(entityName) : nullptr;
    if (!entity) {
        if (error) *error = makeError(kErrorUnknownEntity, "no entity named " + entityName);
        return nullptr;
    }
    auto object = makeObject(*entity);
    for (size_t i = 0; i < entity->attributes().size(); ++i) {
        const auto& a = entity->attributes()[i];
        // Written straight into values_, because defaults are the starting state and not a change
        // to track. A default that does not convert to the attribute's type leaves it nil.
        object->values_[i] = coerceToAttribute(a.defaultValue, a.type).value_or(Value());
    }
    object->inserted_ = true;
    // The object has key 0 until the save, so it is held in this list and enters registered_ after
    // the commit.
    inserted_.push_back(object);
    return object;
}

// The column order is a contract with objectFromRow, which reads by position: the key, then the
// attributes, then the to-one relationships, each in model order.
std::string ManagedObjectContext::selectColumns(const EntityDescription& entity) const {
    std::string cols = "\"Z_PK\"";
    for (const auto& a : entity.attributes()) cols += ", " + PersistentStore::quoted(a.name);
    for (const auto& r : entity.relationships())
        if (!r.toMany) cols += ", " + PersistentStore::quoted(r.name);
    return cols;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectFromRow(const EntityDescription& entity, sqlite3_stmt* row) {
    std::int64_t pk = sqlite3_column_int64(row, 0);
    auto& known = registered_[entity.index()];
    // A row already known gives back the same object and ignores the columns just read, so unsaved
    // changes survive a fetch and two fetches share one object.
    if (auto it = known.find(pk); it != known.end()) return it->second;
    auto object = makeObject(entity);
    object->pk_ = pk;
    int col = 1;
    for (size_t i = 0; i < entity.attributes().size(); ++i, ++col)
        object->values_[i] = PersistentStore::column(row, col, entity.attributes()[i].type);
    for (size_t r = 0; r < entity.relationships().size(); ++r) {
        // A to-many has no column, so the column number must not advance. With two attributes,
        // then a to-many and a to-one, the to-one is read from column 3.
        if (entity.relationships()[r].toMany) continue;
        // Just the key is kept. The target is loaded when someone follows the relationship.
        object->slots_[r].pk = sqlite3_column_type(row, col) == SQLITE_NULL ? 0 : sqlite3_column_int64(row, col);
        ++col;
    }
    known.emplace(pk, object);
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectForKey(const EntityDescription& entity, std::int64_t pk) {
    auto& known = registered_[entity.index()];
    if (auto it = known.find(pk); it != known.end()) return it->second;
    // Row keys in use here are positive; 0 stands for no row, so no query is made for it.
    if (!store_ || pk <= 0) return nullptr;
    std::string sql = "SELECT " + selectColumns(entity) + " FROM " + PersistentStore::quoted(entity.name()) +
                      " WHERE \"Z_PK\" = ?";
    sqlite3_stmt* st = store_->statement(sql, nullptr);
    if (!st) return nullptr;
    sqlite3_bind_int64(st, 1, pk);
    std::shared_ptr<ManagedObject> object;
    if (sqlite3_step(st) == SQLITE_ROW) object = objectFromRow(entity, st);
    // Resetting ends the read. A statement left in the middle of its rows would keep the read
    // transaction open.
    sqlite3_reset(st);
    return object;
}

const EntityDescription* ManagedObjectContext::entityOf(const FetchRequest& request, Error* error) const {
    const EntityDescription* entity = model_ ? model_->entity(request.entityName) : nullptr;
    if (!entity && error) *error = makeError(kErrorUnknownEntity, "no entity named " + request.entityName);
    return entity;
}

std::optional<ObjectList> ManagedObjectContext::execute(const FetchRequest& request, Error* error) {
    const EntityDescription* entity = entityOf(request, error);
    if (!entity) return std::nullopt;
    return fetch(*entity, request.predicate.get(), request.sortDescriptors, error);
}

// Builds the query shared by the fetches and the count, for the columns given in what. The
// predicate is checked against the entity before any of its text goes into the SQL. Its values
// land in binds in the order of their placeholders, and the caller binds them from 1 up.
std::optional<std::string> ManagedObjectContext::selectSQL(const EntityDescription& entity, const Predicate* predicate,
                                                           const std::string& what, std::vector<Value>& binds,
                                                           Error* error) const {
    auto fail = [&](Error e) -> std::optional<std::string> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    if (!store_) return fail(makeError(kErrorStoreUnavailable, "The persistent store coordinator has no store"));
    if (predicate) {
        // The parse result comes first; after it, validate checks the predicate against this
        // entity and returns an empty text when it finds no problem.
        if (!predicate->isValid()) return fail(makeError(kErrorInvalidPredicate, predicate->error()));
        if (auto problem = predicate->validate(entity); !problem.empty())
            return fail(makeError(kErrorInvalidPredicate, problem));
    }
    std::string sql = "SELECT " + what + " FROM " + PersistentStore::quoted(entity.name());
    if (predicate) {
        sql += " WHERE ";
        predicate->appendSQL(entity, this, sql, binds);
    }
    return sql;
}

// Tells whether SQL alone can answer for this entity. One pending object is enough to send count
// and fetchProperties through fetch, which looks at the values in memory.
bool ManagedObjectContext::hasPendingChanges(const EntityDescription& entity) const {
    for (const auto* list : {&inserted_, &updated_, &deleted_})
        for (const auto& o : *list)
            if (&o->entity() == &entity) return true;
    return false;
}

std::optional<std::size_t> ManagedObjectContext::count(const FetchRequest& request, Error* error) {
    const EntityDescription* entity = entityOf(request, error);
    if (!entity) return std::nullopt;
    if (store_ && hasPendingChanges(*entity)) {
        // The stored count would miss unsaved inserts and still include rows marked deleted, so
        // the merged result is counted instead.
        auto objects = fetch(*entity, request.predicate.get(), {}, error);
        if (!objects) return std::nullopt;
        return objects->size();
    }
    std::vector<Value> binds;
    auto sql = selectSQL(*entity, request.predicate.get(), "COUNT(*)", binds, error);
    if (!sql) return std::nullopt;
    sqlite3_stmt* st = store_->statement(*sql, error);
    if (!st) return std::nullopt;
    // SQLite numbers its parameters from 1, so binds[0] goes to parameter 1.
    for (size_t i = 0; i < binds.size(); ++i) PersistentStore::bind(st, int(i) + 1, binds[i]);
    std::optional<std::size_t> n;
    if (sqlite3_step(st) == SQLITE_ROW) n = std::size_t(sqlite3_column_int64(st, 0));
    else if (error) *error = store_->lastError("count " + entity->name());
    sqlite3_reset(st);
    return n;
}

// Reads values into compact rows without making objects when nothing of the entity is pending.
// With pending changes it takes the values from fetched objects instead. On both paths the rows
// come by key, with unsaved inserts last.
std::optional<PropertyRows> ManagedObjectContext::fetchProperties(const FetchRequest& request,
                                                                  const std::vector<std::string>& properties,
                                                                  Error* error) {
    const EntityDescription* entity = entityOf(request, error);
    if (!entity) return std::nullopt;
    // Each property: an attribute's index, or a to-one relationship's as -1 - index.
    std::vector<int> columns;
    std::string what = "\"Z_PK\"";
    for (const auto& name : properties) {
        if (int a = entity->attributeIndex(name); a >= 0) {
            columns.push_back(a);
        } else if (int r = entity->relationshipIndex(name); r >= 0 && !entity->relationships()[r].toMany) {
            // Index 0 becomes -1 and index 2 becomes -3, so relationships cannot be mistaken for
            // attribute indexes. The same sum, -1 - c, turns the entry back: -1 - (-3) is 2.
            columns.push_back(-1 - r);
        } else {
            if (error) *error = makeError(kErrorInvalidProperty, "property " + name + " not found in entity " + entity->name());
            return std::nullopt;
        }
        what += ", " + PersistentStore::quoted(name);
    }
    PropertyRows rows;
    rows.width = columns.size();

    if (store_ && hasPendingChanges(*entity)) {
        auto objects = fetch(*entity, request.predicate.get(), {}, error);
        if (!objects) return std::nullopt;
        rows.reserve(objects->size());
        for (const auto& o : *objects) {
            rows.keys.push_back(o->pk_);
            for (int c : columns) {
                if (c >= 0) rows.add(o->values_[c]);
                else rows.addInt(o->slotKey(-1 - c));
            }
        }
        return rows;
    }

    // Room for every row at once: a growing vector would copy each value on the way.
    auto expected = count(request, error);
    if (!expected) return std::nullopt;
    rows.reserve(*expected);
    std::vector<Value> binds;
    auto sql = selectSQL(*entity, request.predicate.get(), what, binds, error);
    if (!sql) return std::nullopt;
    *sql += " ORDER BY \"Z_PK\"";
    sqlite3_stmt* st = store_->statement(*sql, error);
    if (!st) return std::nullopt;
    for (size_t i = 0; i < binds.size(); ++i) PersistentStore::bind(st, int(i) + 1, binds[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        rows.keys.push_back(sqlite3_column_int64(st, 0));
        for (size_t i = 0; i < columns.size(); ++i) {
            // Column 0 is the row key, so the properties start at 1.
            const int col = int(i) + 1;
            const bool null = sqlite3_column_type(st, col) == SQLITE_NULL;
            if (columns[i] < 0) {
                // An empty relationship becomes 0 and not nil, the same as slotKey gives on the
                // path above.
                rows.addInt(null ? 0 : sqlite3_column_int64(st, col));
                continue;
            }
            // As PersistentStore::column reads it, without a Value on the way.
            if (null) {
                rows.addNil();
                continue;
            }
            switch (entity->attributes()[columns[i]].type) {
                case AttributeType::String: {
                    // The text is asked for before its length, because sqlite3_column_text may
                    // convert the value and the byte count must be that of the converted text.
                    // Taking the length also keeps texts with zero bytes whole.
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                    rows.addText(std::string_view(p ? p : "", p ? std::size_t(sqlite3_column_bytes(st, col)) : 0));
                    break;
                }
                case AttributeType::Boolean: rows.addBool(sqlite3_column_int64(st, col) != 0); break;
                case AttributeType::Integer64: rows.addInt(sqlite3_column_int64(st, col)); break;
                case AttributeType::Double: rows.addDouble(sqlite3_column_double(st, col)); break;
                case AttributeType::Date: rows.addDouble(sqlite3_column_double(st, col), true); break;
            }
        }
    }
    std::optional<Error> stepError;
    // The loop also ends on an error. The rows read so far are then dropped, so a caller cannot
    // take a partial result for the full one.
    if (rc != SQLITE_DONE) stepError = store_->lastError("fetch " + entity->name());
    sqlite3_reset(st);
    if (stepError) {
        if (error) *error = std::move(*stepError);
        return std::nullopt;
    }
    return rows;
}

// Combines the store's rows with unsaved work in four steps: unchanged rows as SQL matched them,
// changed objects judged in memory, unsaved inserts at the end, and then the requested sort. Each
// known row yields its existing object, so the result can be changed and saved directly.
std::optional<ObjectList> ManagedObjectContext::fetch(const EntityDescription& entity, const Predicate* predicate,
                                                      const std::vector<SortDescriptor>& sorts, Error* error) {
    auto fail = [&](Error e) -> std::optional<ObjectList> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    std::vector<int> sortColumns;
    for (const auto& s : sorts) {
        int a = entity.attributeIndex(s.key);
        // Sort keys are resolved before the query runs, so a bad one fails without touching the
        // store. Relationships cannot be sorted by.
        if (a < 0) return fail(makeError(kErrorInvalidSort, "keypath " + s.key + " not found in entity " + entity.name()));
        sortColumns.push_back(a);
    }

    std::vector<Value> binds;
    auto sql = selectSQL(entity, predicate, selectColumns(entity), binds, error);
    if (!sql) return std::nullopt;
    *sql += " ORDER BY \"Z_PK\"";
    Error e;
    sqlite3_stmt* st = store_->statement(*sql, &e);
    if (!st) return fail(e);
    for (size_t i = 0; i < binds.size(); ++i) PersistentStore::bind(st, int(i) + 1, binds[i]);

    // Stored rows as the store has them, except objects changed or deleted
    // here, which are judged on their values in memory below.
    ObjectList saved;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::int64_t pk = sqlite3_column_int64(st, 0);
        auto& known = registered_[entity.index()];
        if (auto it = known.find(pk); it != known.end()) {
            // SQL judged this row on its saved values, which no longer count for a changed or
            // deleted object. A changed one gets its chance in the loop over updated_.
            if (!it->second->updated_ && !it->second->deleted_) saved.push_back(it->second);
            continue;
        }
        saved.push_back(objectFromRow(entity, st));
    }
    if (rc != SQLITE_DONE) {
        Error stepError = store_->lastError("fetch " + entity.name());
        sqlite3_reset(st);
        return fail(stepError);
    }
    sqlite3_reset(st);

    bool addedChanged = false;
    // Suppose a saved name "a" was changed to "b". A search for "b" finds no such row in the
    // store, but evaluate adds the object here; a search for "a" gets the row from SQL, drops it
    // above and rejects it here.
    for (const auto& o : updated_) {
        if (&o->entity() != &entity || o->deleted_) continue;
        if (!predicate || predicate->evaluate(*o)) {
            saved.push_back(o);
            addedChanged = true;
        }
    }
    // Changed objects were appended at the end. Keys 2, 5 and then 3 go back to 2, 3, 5, the order
    // the query gave.
    if (addedChanged)
        std::stable_sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a->pk_ < b->pk_; });
    // Added after the sort by key, because their key is 0 and sorting would move them to the
    // front.
    for (const auto& o : inserted_)
        if (&o->entity() == &entity && (!predicate || predicate->evaluate(*o))) saved.push_back(o);

    if (!sorts.empty()) {
        // The sort must be stable, so that objects equal under every sort key stay in key order
        // with the inserts last.
        std::stable_sort(saved.begin(), saved.end(), [&](const auto& a, const auto& b) {
            for (size_t i = 0; i < sorts.size(); ++i) {
                int c = compareValues(a->values_[sortColumns[i]], b->values_[sortColumns[i]]);
                // The first key that differs decides. Descending turns the whole comparison round,
                // so nil values come last there.
                if (c != 0) return sorts[i].ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    return saved;
}

// Adds without looking for duplicates; willChange calls it just for an object whose updated_ flag
// is not yet set.
void ManagedObjectContext::markUpdated(ManagedObject& object) {
    object.updated_ = true;
    updated_.push_back(object.shared_from_this());
}

// Cuts an object loose from the context. Its values and key stay readable, and deleted_ is left as
// it is on purpose of later steps: save filters its report by that flag after this call. Removing
// the object from the lists and tables is up to the caller.
void ManagedObjectContext::invalidate(ManagedObject& object) {
    object.context_.reset();
    object.inserted_ = false;
    object.updated_ = false;
    object.committed_.reset();
}

bool ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object, Error* error) {
    if (!object) return true;
    if (object->context_.lock().get() != this) {
        Error e = makeError(kErrorCrossStore, "Cannot delete an object of another store: " + object->className());
        foundation::Log(e.description());
        if (error) *error = std::move(e);
        return false;
    }
    // Deleting twice succeeds and leaves a single entry in deleted_.
    if (object->deleted_) return true;
    // Nullify: every to-one that points at the object lets go of it now.
    for (const auto& other : model_->entities()) {
        for (size_t r = 0; r < other->relationships().size(); ++r) {
            const auto& rel = other->relationships()[r];
            if (rel.toMany || rel.destination != &object->entity()) continue;
            auto pointing = Predicate::comparison(rel.name, Predicate::Operator::Equal, objectValue(object));
            // The fetch looks at memory as well as the store, so it finds unsaved objects that
            // point here and skips those already pointed elsewhere.
            for (auto& o : fetch(*other, pointing.get(), {}, nullptr).value_or(ObjectList{}))
                if (o != object) o->setToOne(int(r), nullptr);
        }
    }
    // An unsaved object has no row to delete, so it leaves the context at once and does not enter
    // deleted_.
    if (object->inserted_) {
        eraseObject(inserted_, object.get());
        invalidate(*object);
        return true;
    }
    // The object stays in registered_ until the save, so a fetch that meets its row recognises it
    // and leaves it out.
    object->deleted_ = true;
    deleted_.push_back(object);
    return true;
}

bool ManagedObjectContext::hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }

ObjectList ManagedObjectContext::insertedObjects() const { return inserted_; }

ObjectList ManagedObjectContext::updatedObjects() const {
    ObjectList out;
    for (const auto& o : updated_)
        if (!o->deleted_) out.push_back(o);
    return out;
}

// Returns the context to the last save without touching the store. Inserted objects are cut loose,
// changed ones get their snapshot back, and deleted ones come back to life.
void ManagedObjectContext::rollback() {
    std::lock_guard guard(mutex_);
    for (auto& o : inserted_) invalidate(*o);
    for (auto& o : updated_) {
        if (o->committed_) {
            o->values_ = std::move(o->committed_->values);
            o->slots_ = std::move(o->committed_->slots);
            o->committed_.reset();
        }
        o->updated_ = false;
    }
    // Clearing the flag is enough, because the object was not taken out of registered_. Pointers
    // that deleteObject cleared in saved objects came back with the snapshots above.
    for (auto& o : deleted_) o->deleted_ = false;
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
}

// Writes all columns of one object, as a new row or over the row pk. The map newKeys holds the
// keys of rows inserted earlier in the same transaction, which their objects do not carry yet.
// Nothing in the object changes here, so the caller can still roll back. Pass a null rowid when
// the new key is not needed.
bool ManagedObjectContext::writeRow(ManagedObject& object, std::int64_t pk, bool insert,
                                    const std::unordered_map<const ManagedObject*, std::int64_t>& newKeys,
                                    std::int64_t* rowid, Error* error) {
    const auto& entity = object.entity();
    // The SQL text depends just on the entity and on insert or update, so it is built on first use
    // and kept.
    auto& cached = (insert ? insertSQL_ : updateSQL_)[entity.index()];
    if (cached.empty()) {
        const std::string table = PersistentStore::quoted(entity.name());
        std::vector<std::string> columns;
        for (const auto& a : entity.attributes()) columns.push_back(PersistentStore::quoted(a.name));
        for (const auto& r : entity.relationships())
            if (!r.toMany) columns.push_back(PersistentStore::quoted(r.name));
        std::string list, marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            // For columns name and owner this gives ("name", "owner") with VALUES (?, ?) for an
            // insert, and SET "name" = ?, "owner" = ? for an update. The order, attributes before
            // to-ones, must match the binding below.
            list += (i ? ", " : "") + columns[i] + (insert ? "" : " = ?");
            marks += i ? ", ?" : "?";
        }
        cached = insert ? "INSERT INTO " + table + " (" + list + ") VALUES (" + marks + ")"
                        : "UPDATE " + table + " SET " + list + " WHERE \"Z_PK\" = ?";
    }
    const std::string& sql = cached;
    sqlite3_stmt* st = store_->statement(sql, error);
    if (!st) return false;
    int index = 1;
    for (const auto& v : object.values_) PersistentStore::bind(st, index++, v);
    for (size_t r = 0; r < entity.relationships().size(); ++r) {
        if (entity.relationships()[r].toMany) continue;
        std::int64_t key = 0;
        auto target = object.slots_[r].target.lock();
        if (target && target->context_.lock().get() == this) {
            // A target inserted in this save still has key 0 on the object, so its key comes from
            // the map. If its row is not written yet the column gets NULL for now, and save writes
            // this row again later.
            if (target->inserted_) {
                auto it = newKeys.find(target.get());
                key = it == newKeys.end() ? 0 : it->second;
            } else {
                key = target->pk_;
            }
        } else {
            // The target was not loaded, or has left this context, so the remembered key is what
            // there is to write.
            key = object.slots_[r].pk;
        }
        // Key 0 means no target and is stored as NULL, which objectFromRow turns back into 0.
        if (key > 0) sqlite3_bind_int64(st, index++, key);
        else sqlite3_bind_null(st, index++);
    }
    // The key takes the last placeholder, the one in the WHERE clause.
    if (!insert) sqlite3_bind_int64(st, index++, pk);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        if (error) *error = store_->lastError((insert ? "insert into " : "update ") + entity.name());
        sqlite3_reset(st);
        return false;
    }
    // SQLite keeps this number per connection, so it is read before another insert can replace it.
    if (rowid) *rowid = sqlite3_last_insert_rowid(store_->handle());
    sqlite3_reset(st);
    return true;
}

std::optional<Error> ManagedObjectContext::save() { return save(nullptr); }

// Writes in a fixed order within one transaction: inserts, then links between new rows, changed
// rows, deletions, and last the caller's own rows. The objects and lists stay as they were until
// the commit succeeds. An empty result means success.
std::optional<Error> ManagedObjectContext::save(const std::function<bool(const KeyOf&)>& alongside) {
    std::lock_guard guard(mutex_);
    // With nothing pending the save succeeds at once, and neither alongside nor the observer is
    // called.
    if (!hasChanges()) return std::nullopt;
    if (!store_) return makeError(kErrorStoreUnavailable, "This NSPersistentStoreCoordinator has no persistent stores");
    if (foundation::files::isOnFullDiskForTesting(store_->path()))
        return makeError(kErrorSQLite, "save: database or disk is full (SQLite error 13)");
    Error error;
    // The store keeps what it had; the context keeps its changes for the next save.
    auto fail = [&](bool inTransaction) -> std::optional<Error> {
        if (inTransaction) store_->exec("ROLLBACK", nullptr);
        return error;
    };
    // IMMEDIATE asks for the write lock at the start, so a competing writer shows up here and not
    // halfway through the rows. If it fails there is no transaction to roll back.
    if (!store_->exec("BEGIN IMMEDIATE", &error)) return fail(false);

    std::unordered_map<const ManagedObject*, std::int64_t> newKeys;
    for (auto& o : inserted_) {
        std::int64_t rowid = 0;
        if (!writeRow(*o, 0, true, newKeys, &rowid, &error)) return fail(true);
        // Kept in the map and not on the object, which must still have key 0 if a later step
        // fails.
        newKeys[o.get()] = rowid;
    }
    // Inserted objects that point at objects inserted after them get their
    // to-one columns now that every new row has its key.
    for (auto& o : inserted_) {
        bool pointsAtNew = false;
        for (auto& slot : o->slots_) {
            auto t = slot.target.lock();
            // The slots are tested for any new target, even one whose key was known in time;
            // writing such a row again stores the same values. Say A points at B and is inserted
            // first: A gets NULL, B gets key 12, and this pass sets A's column to 12.
            if (t && t->inserted_ && t->context_.lock().get() == this) pointsAtNew = true;
        }
        if (pointsAtNew && !writeRow(*o, newKeys[o.get()], false, newKeys, nullptr, &error)) return fail(true);
    }
    // A changed object that was also deleted is skipped, as its row is removed below.
    for (auto& o : updated_)
        if (!o->deleted_ && !writeRow(*o, o->pk_, false, newKeys, nullptr, &error)) return fail(true);
    for (auto& o : deleted_) {
        const auto& entity = o->entity();
        sqlite3_stmt* st = store_->statement("DELETE FROM " + PersistentStore::quoted(entity.name()) + " WHERE \"Z_PK\" = ?", &error);
        if (!st) return fail(true);
        sqlite3_bind_int64(st, 1, o->pk_);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            error = store_->lastError("delete from " + entity.name());
            return fail(true);
        }
    }
    // The caller's rows join the same transaction, so they are kept or lost together with the
    // objects. A false result undoes everything.
    if (alongside) {
        // New objects do not have their keys yet at this point, so the lookup tries the map first
        // and falls back to the object's own key.
        const KeyOf keyOf = [&](const ManagedObject& o) {
            auto it = newKeys.find(&o);
            return it != newKeys.end() ? it->second : o.pk_;
        };
        if (!alongside(keyOf)) {
            error = makeError(kErrorSQLite, "save: the rows written alongside could not be written");
            return fail(true);
        }
    }
    if (!store_->exec("COMMIT", &error)) return fail(true);

    // Written: the context now matches the store.
    SavedChanges saved;
    // The report is gathered just when someone listens. Deleted rows are noted by entity and key.
    if (saveObserver_) {
        saved.updated = updated_;
        for (auto& o : deleted_) saved.deleted.emplace_back(&o->entity(), o->pk_);
    }
    // From here on each new object is known by its key, so a later fetch of the row returns this
    // same object.
    for (auto& o : inserted_) {
        o->pk_ = newKeys[o.get()];
        o->inserted_ = false;
        registered_[o->entity().index()].emplace(o->pk_, o);
    }
    for (auto& o : deleted_) {
        registered_[o->entity().index()].erase(o->pk_);
        invalidate(*o);
    }
    if (saveObserver_)
        for (auto& o : updated_) saved.changed.emplace(o.get(), o->changedKeys());
    for (auto* list : {&inserted_, &updated_}) {
        for (auto& o : *list) {
            o->updated_ = false;
            o->committed_.reset();
            // A slot set while its target was unsaved remembers 0. The real key is copied in now,
            // because the weak pointer may expire and the key is then all that names the target.
            for (size_t r = 0; r < o->slots_.size(); ++r)
                if (auto t = o->slots_[r].target.lock(); t && t->context_.lock().get() == this) o->slots_[r].pk = t->pk_;
        }
    }
    // Copied before the list is cleared, and after the objects have their keys.
    if (saveObserver_) saved.inserted = inserted_;
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    if (saveObserver_) {
        // Objects deleted in the same save are not reported as changed.
        std::erase_if(saved.updated, [](const auto& o) { return o->deleted_; });
        // Runs with mutex_ still held and the three lists already empty, so hasChanges is false
        // when the observer looks.
        saveObserver_(saved);
    }
    return std::nullopt;
}

// Collects the distinct row keys that a to-one column points at, by SQL and without loading
// objects. An empty set means nothing is referenced, while an empty optional means the question
// could not be answered, so callers must tell the two apart.
std::optional<std::unordered_set<std::int64_t>> ManagedObjectContext::referencedKeys(const std::string& entityName,
                                                                                    const std::string& toOne) {
    std::lock_guard guard(mutex_);
    const EntityDescription* entity = model_ ? model_->entity(entityName) : nullptr;
    // An unknown entity also ends up as -1, so the test below stops before it reaches through the
    // null pointer.
    const int r = entity ? entity->relationshipIndex(toOne) : -1;
    // With unsaved changes the columns may not match the objects, so no answer is given until they
    // are saved or rolled back.
    if (!store_ || hasChanges() || r < 0 || entity->relationships()[size_t(r)].toMany) return std::nullopt;
    const auto column = PersistentStore::quoted(toOne);
    sqlite3_stmt* st = store_->statement("SELECT DISTINCT " + column + " FROM " + PersistentStore::quoted(entity->name()) +
                                             " WHERE " + column + " IS NOT NULL",
                                         nullptr);
    if (!st) return std::nullopt;
    std::unordered_set<std::int64_t> keys;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) keys.insert(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    // A read that broke off would leave out keys that are in use, so the partial set is not
    // returned.
    if (rc != SQLITE_DONE) return std::nullopt;
    return keys;
}

// Clears a whole table with direct SQL and then brings the objects in memory into line. Unlike
// deleteObject it takes effect at once, needs no save, and a rollback cannot undo it. Pending
// changes to other entities stay pending.
std::optional<Error> ManagedObjectContext::batchDeleteAll(const std::string& entityName) {
    std::lock_guard guard(mutex_);
    const EntityDescription* entity = model_ ? model_->entity(entityName) : nullptr;
    if (!entity) return makeError(kErrorUnknownEntity, "no entity named " + entityName);
    if (!store_) return makeError(kErrorStoreUnavailable, "The persistent store coordinator has no store");
    Error error;
    if (!store_->exec("BEGIN IMMEDIATE", &error)) return error;
    bool ok = store_->exec("DELETE FROM " + PersistentStore::quoted(entity->name()), &error);
    // Each to-one column that points at the cleared table is emptied in the same transaction,
    // including the table's own. After the first failure ok stays false and the remaining updates
    // are skipped.
    for (const auto& other : model_->entities())
        for (const auto& r : other->relationships())
            if (ok && !r.toMany && r.destination == entity)
                ok = store_->exec("UPDATE " + PersistentStore::quoted(other->name()) + " SET " +
                                      PersistentStore::quoted(r.name) + " = NULL WHERE " +
                                      PersistentStore::quoted(r.name) + " IS NOT NULL",
                                  &error);
    // A failed commit is rolled back as well. The objects have not been touched by then, so they
    // still match the store.
    if (!ok || !store_->exec("COMMIT", &error)) {
        store_->exec("ROLLBACK", nullptr);
        return error;
    }

    // The entity's objects, saved or pending, leave the context.
    auto ofEntity = [&](const std::shared_ptr<ManagedObject>& o) { return &o->entity() == entity; };
    for (auto* list : {&inserted_, &updated_, &deleted_}) {
        for (auto& o : *list)
            if (ofEntity(o)) {
                invalidate(*o);
                // invalidate leaves this flag alone, so it is cleared here: the objects end up
                // detached but not marked deleted.
                o->deleted_ = false;
            }
        list->erase(std::remove_if(list->begin(), list->end(), ofEntity), list->end());
    }
    // The lists above hold just the pending objects. This reaches the unchanged ones, which must
    // be cut loose before the table lets go of them.
    for (auto& [pk, o] : registered_[entity->index()]) invalidate(*o);
    registered_[entity->index()].clear();

    // Pointers at them read nil now, as the cleared columns do.
    auto clearSlots = [&](ManagedObject& o) {
        const auto& rels = o.entity().relationships();
        for (size_t r = 0; r < rels.size(); ++r) {
            if (rels[r].toMany || rels[r].destination != entity) continue;
            o.slots_[r] = {};
            // The snapshot has to forget the target too, or a rollback would bring back the key of
            // a row that is gone.
            if (o.committed_) o.committed_->slots[r] = {};
        }
    };
    // Saved objects, changed or not, are in registered_, and unsaved ones are in inserted_, so the
    // two loops reach all that remain in the context.
    for (auto& byKey : registered_)
        for (auto& [pk, o] : byKey) clearSlots(*o);
    for (auto& o : inserted_) clearSlots(*o);
    return std::nullopt;
}

}  // namespace coredata
