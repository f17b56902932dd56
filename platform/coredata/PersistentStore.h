#pragma once
// A store file: one SQLite database in WAL mode with a table per entity
// (a "Z_PK" key column, one column per attribute and per to-one
// relationship). Opening it creates missing tables, adds columns the model
// gained since the file was written and records the model's version.
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/coredata/Error.h"
#include "platform/coredata/Model.h"
#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace coredata {

class PersistentStore {
public:
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    // Opens (creating when missing) and migrates the store at path; null with
    // the error filled when that fails.
    static std::shared_ptr<PersistentStore> open(const std::filesystem::path& path,
                                                 std::shared_ptr<const ManagedObjectModel> model, Error* error);

    // A second connection to a store another connection opened and
    // migrated, for reading on another thread; null when the file is missing
    // or records another model version.
    static std::shared_ptr<PersistentStore> openReadOnly(const std::filesystem::path& path,
                                                         std::shared_ptr<const ManagedObjectModel> model,
                                                         Error* error);

    // Copies the store at source into a new file at destination with SQLite's
    // online backup: a consistent snapshot even while source is open. The copy
    // is made beside destination and moved into place only when whole; nothing
    // is left at destination on failure. Fails when destination exists.
    static bool seedByBackup(const std::filesystem::path& source, const std::filesystem::path& destination,
                             Error* error);

    const std::filesystem::path& path() const { return path_; }
    const std::shared_ptr<const ManagedObjectModel>& model() const { return model_; }
    // The model version recorded in the file.
    int schemaVersion() const;
    // Changes whenever another connection commits to the file; nothing when
    // it cannot be read.
    std::optional<std::int64_t> dataVersion() const;
    // A read transaction whose view is fixed when this returns: what other
    // connections commit later stays unseen until endRead. False on an error.
    bool beginRead(Error* error);
    void endRead();

    // Statement helpers for the context. A prepared statement is cached per
    // SQL text and comes back reset with its bindings cleared.
    sqlite3* handle() const { return db_.get(); }
    sqlite3_stmt* statement(const std::string& sql, Error* error);
    bool exec(const std::string& sql, Error* error);
    Error lastError(const std::string& what) const;

    static void bind(sqlite3_stmt* statement, int index, const foundation::Value& value);
    // A column read back as an attribute's type.
    static foundation::Value column(sqlite3_stmt* statement, int index, AttributeType type);

    // "identifier", for names that come from the model.
    static std::string quoted(const std::string& identifier);

private:
    PersistentStore() = default;
    static std::shared_ptr<PersistentStore> open(const std::filesystem::path& path,
                                                 std::shared_ptr<const ManagedObjectModel> model, bool readOnly,
                                                 Error* error);
    bool migrate(Error* error);

    std::filesystem::path path_;
    std::shared_ptr<const ManagedObjectModel> model_;
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>> statements_;
};

}  // namespace coredata
