/*
 * Builds a Shelf and Book model and gives tests two ways into the same store file: a managed
 * object context over a PersistentStore, and plain SQLite. sql and count each open a separate
 * connection, so they see only what has been committed to the file.
 */
#pragma once
// A two-entity model for the store's own tests: shelves holding books.
#include <memory>
#include <string>

#include <sqlite3.h>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/PersistentStore.h"

namespace testmodel {

using coredata::AttributeType;

// Both arguments vary the schema: model(1, false) and model(2, true) give two versions of the same
// entities, the second with one more Book attribute.
inline std::shared_ptr<const coredata::ManagedObjectModel> model(int version = 1, bool withWeight = true) {
    auto plain = [](coredata::ObjectKey k) { return std::make_shared<coredata::ManagedObject>(k); };
    std::vector<coredata::AttributeDescription> book{{"title", AttributeType::String, {}, true},
                                                     {"state", AttributeType::String, "0", false},
                                                     {"added", AttributeType::Date, {}, false},
                                                     {"order", AttributeType::Integer64, {}, false}};
    if (withWeight) book.push_back({"weight", AttributeType::Double, 1.5, false});
    std::vector<coredata::EntityDescription> entities;
    entities.emplace_back("Shelf",
                          std::vector<coredata::AttributeDescription>{{"label", AttributeType::String, {}, false},
                                                                      {"open", AttributeType::Boolean, false, false}},
                          std::vector<coredata::RelationshipDescription>{{"books", "Book", "shelf", true}}, plain);
    // The two relationships name each other as inverse, so renaming one side means changing the
    // other entity too.
    entities.emplace_back("Book", book,
                          std::vector<coredata::RelationshipDescription>{{"shelf", "Shelf", "books", false}}, plain);
    return coredata::ManagedObjectModel::make("Test", version, std::move(entities));
}

inline std::shared_ptr<coredata::ManagedObjectContext> openContext(const std::filesystem::path& file) {
    coredata::Error e;
    auto m = model();
    auto store = coredata::PersistentStore::open(file, m, &e);
    return coredata::ManagedObjectContext::make(m, store);
}

inline std::string text(const std::shared_ptr<coredata::ManagedObject>& o, const char* key) {
    return o->valueForKey(key).asString();
}

// Runs SQL on the file through a connection of its own.
inline bool sql(const std::filesystem::path& file, const std::string& statement) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // Several statements separated by semicolons run in order, up to the first that fails; rows
    // are dropped, as there is no callback.
    int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// Gives the first column of the first row, or -1 if the query can't be prepared or has no row.
inline long long count(const std::filesystem::path& file, const std::string& query) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // sqlite3_finalize accepts the null a failed prepare leaves, and has to come first:
    // sqlite3_close refuses while a statement is open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}  // namespace testmodel
