#include "platform/coredata/PersistentStore.h"

#include <sqlite3.h>

#include <set>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"

namespace coredata {

using foundation::Value;

namespace {

// The type has to agree with what bind() writes and column() reads: booleans as integers, dates as
// doubles. A changed mapping would reach new columns alone, since migrate() compares names and not
// types.
const char* sqlType(AttributeType type) {
    switch (type) {
        case AttributeType::String: return "TEXT";
        case AttributeType::Boolean: return "INTEGER";
        case AttributeType::Integer64: return "INTEGER";
        case AttributeType::Double: return "REAL";
        case AttributeType::Date: return "REAL";
    }
    return "";
}

// The store's path as an SQLite URI that opens it as a file nobody changes.
std::string immutableUri(const std::filesystem::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        // In a URI '?' starts the parameters, '#' a fragment and '%' an escape, so a raw one would
        // cut or change the path. Spaces, control and non-ASCII bytes are escaped too: "/a b?.db"
        // gives "file:/a%20b%3F.db?immutable=1". The byte is unsigned, which keeps c >> 4 within 0
        // to 15.
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += char(c);
        }
    }
    return uri + "?immutable=1";
}

// Call this before anything else runs on db, because SQLite keeps one message per connection and a
// later call replaces it. Without a connection the general text for rc is used.
Error sqliteError(sqlite3* db, int rc, const std::string& what) {
    Error e;
    e.code = kErrorSQLite;
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    e.message = what + ": " + reason;
    e.userInfo["NSSQLiteErrorDomain"] = Value(rc);
    e.userInfo["reason"] = Value(reason);
    return e;
}

// ld_contains(text, needle, caseInsensitive): CONTAINS as the predicates read it.
void sqlContains(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto text = [](sqlite3_value* v) {
        // The text is asked for before its length: the first call may convert the value to UTF-8,
        // and the length has to be that of the converted bytes.
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return std::string_view(p ? p : "", size_t(sqlite3_value_bytes(v)));
    };
    std::string_view haystack = text(argv[0]);
    std::string_view needle = text(argv[1]);
    sqlite3_result_int(ctx, textContains(haystack, needle, sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

Error errorWithMessage(std::string message) {
    Error e;
    e.message = std::move(message);
    return e;
}

}  // namespace

void PersistentStore::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void PersistentStore::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

PersistentStore::~PersistentStore() {
    // Statements go first, because sqlite3_close_v2 puts off the real close while a statement of
    // the connection is still unfinalized.
    statements_.clear();
    db_.reset();
}

std::string PersistentStore::quoted(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::shared_ptr<PersistentStore> PersistentStore::open(const std::filesystem::path& path,
                                                       std::shared_ptr<const ManagedObjectModel> model,
                                                       Error* error) {
    return open(path, std::move(model), false, error);
}

std::shared_ptr<PersistentStore> PersistentStore::openReadOnly(const std::filesystem::path& path,
                                                               std::shared_ptr<const ManagedObjectModel> model,
                                                               Error* error) {
    return open(path, std::move(model), true, error);
}

std::shared_ptr<PersistentStore> PersistentStore::open(const std::filesystem::path& path,
                                                       std::shared_ptr<const ManagedObjectModel> model,
                                                       bool readOnly, Error* error) {
    // The code becomes kErrorStoreOpen, while SQLite's own code, where there was one, stays in
    // userInfo. The message is already built, so the store may be destroyed on return.
    auto fail = [&](Error e) -> std::shared_ptr<PersistentStore> {
        e.code = kErrorStoreOpen;
        e.userInfo["NSFilePath"] = Value(path.string());
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (!model) return fail(errorWithMessage("no model"));
    std::shared_ptr<PersistentStore> store(new PersistentStore());
    store->path_ = path;
    store->model_ = std::move(model);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // sqlite3_open_v2 usually hands back a connection even when it fails, and that one must be
    // closed too. Giving it to the store before rc is tested covers both outcomes.
    store->db_.reset(raw);
    if (rc != SQLITE_OK) return fail(sqliteError(raw, rc, "open"));
    sqlite3_busy_timeout(raw, 5000);
    Error e;
    if (!readOnly && sqlite3_db_readonly(raw, "main") == 1 && !store->exec("PRAGMA journal_mode=WAL", &e)) {
        // A store on a read-only disk (a read-only mount, a locked card),
        // closed cleanly: its shared-memory file cannot be made beside it, so
        // it is read as a file nobody changes. Every write then fails as on
        // any read-only store. A log left beside it holds rows the file does
        // not, and the store is not read past it.
        std::error_code ec;
        // ec counts as well: if the check for a log fails, its absence is not known, and the first
        // error is returned.
        if (std::filesystem::exists(path.string() + "-wal", ec) || ec) return fail(e);
        store->db_.reset();
        raw = nullptr;
        rc = sqlite3_open_v2(immutableUri(path).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        store->db_.reset(raw);
        if (rc != SQLITE_OK) return fail(sqliteError(raw, rc, "open"));
        readOnly = true;
    }
    if (readOnly) {
        // The file as the writer left it: no journal mode to set, nothing to migrate.
        if (!store->exec("PRAGMA cache_size=-32768", &e)) return fail(e);
        // The versions must be equal, since nothing on this path adds a missing column. A version
        // that cannot be read counts as 0, so such a file is refused for a model numbered from 1.
        if (store->schemaVersion() != store->model_->version())
            return fail(errorWithMessage("the store was written by another version of the model"));
        return store;
    }
    // journal_mode is the first statement that reads the file: a file that is
    // not a database fails here.
    if (!store->exec("PRAGMA journal_mode=WAL", &e) || !store->exec("PRAGMA synchronous=FULL", &e) ||
        !store->exec("PRAGMA foreign_keys=OFF", &e) || !store->exec("PRAGMA cache_size=-32768", &e))
        return fail(e);
    rc = sqlite3_create_function_v2(raw, "ld_contains", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlContains,
                                    nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(sqliteError(raw, rc, "register ld_contains"));
    if (!store->migrate(&e)) return fail(e);
    return store;
}

bool PersistentStore::migrate(Error* error) {
    // IMMEDIATE takes the write lock before the schema is read. With a plain BEGIN two openers
    // could both find a column missing and both add it; here the second waits, within the busy
    // timeout, and then finds it present.
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    // SQLite's table changes are transactional, so the rollback undoes a half-done migration. It
    // gets a null error to keep the one the failing step has filled in.
    auto abort = [&] {
        exec("ROLLBACK", nullptr);
        return false;
    };
    for (const auto& entity : model_->entities()) {
        const std::string table = quoted(entity->name());
        // On a table that exists this does nothing, whatever its columns are, which is why they
        // are compared one by one afterwards.
        std::string create = "CREATE TABLE IF NOT EXISTS " + table + " (\"Z_PK\" INTEGER PRIMARY KEY";
        for (const auto& a : entity->attributes()) create += ", " + quoted(a.name) + " " + sqlType(a.type);
        for (const auto& r : entity->relationships())
            if (!r.toMany) create += ", " + quoted(r.name) + " INTEGER";
        create += ")";
        if (!exec(create, error)) return abort();

        // Columns the model gained since this file was written.
        std::set<std::string> present;
        sqlite3_stmt* info = statement("PRAGMA table_info(" + table + ")", error);
        if (!info) return abort();
        while (sqlite3_step(info) == SQLITE_ROW)
            present.insert(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
        sqlite3_reset(info);
        for (const auto& a : entity->attributes()) {
            if (present.count(a.name)) continue;
            if (!exec("ALTER TABLE " + table + " ADD COLUMN " + quoted(a.name) + " " + sqlType(a.type), error))
                return abort();
            // ADD COLUMN without a default leaves NULL in the rows already there, so the model's
            // default is written to them once. Columns already present were skipped above;
            // otherwise a nil stored on purpose would be replaced by the default at the next
            // opening.
            if (!a.defaultValue.isNil()) {
                sqlite3_stmt* fill = statement("UPDATE " + table + " SET " + quoted(a.name) + " = ?", error);
                if (!fill) return abort();
                bind(fill, 1, a.defaultValue);
                int rc = sqlite3_step(fill);
                sqlite3_reset(fill);
                if (rc != SQLITE_DONE) {
                    if (error) *error = sqliteError(db_.get(), rc, "fill " + a.name);
                    return abort();
                }
            }
        }
        for (const auto& r : entity->relationships())
            if (!r.toMany && !present.count(r.name) &&
                !exec("ALTER TABLE " + table + " ADD COLUMN " + quoted(r.name) + " INTEGER", error))
                return abort();

        // Indexes follow the added columns because they name them. IF NOT EXISTS goes by the index
        // name, so an index stays in the file when the model stops asking for it.
        for (const auto& a : entity->attributes())
            if (a.indexed && !exec("CREATE INDEX IF NOT EXISTS " + quoted(entity->name() + "_" + a.name) + " ON " +
                                       table + " (" + quoted(a.name) + ")",
                                   error))
                return abort();
        for (const auto& r : entity->relationships())
            if (!r.toMany && !exec("CREATE INDEX IF NOT EXISTS " + quoted(entity->name() + "_" + r.name) + " ON " +
                                       table + " (" + quoted(r.name) + ")",
                                   error))
                return abort();
    }
    // The number goes up and not down: a file at 3 opened with model version 2 keeps 3.
    // user_version is part of the transaction, so it and the new columns take effect together.
    if (schemaVersion() < model_->version() &&
        !exec("PRAGMA user_version=" + std::to_string(model_->version()), error))
        return abort();
    if (!exec("COMMIT", error)) return abort();
    // Statements prepared against the old schema are of no further use.
    statements_.clear();
    return true;
}

namespace {
// Prepares its own statement because its callers are const and the cache is not reachable from
// them. An empty result means that no row could be read.
std::optional<std::int64_t> pragmaValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}
}  // namespace

int PersistentStore::schemaVersion() const { return int(pragmaValue(db_.get(), "PRAGMA user_version").value_or(0)); }

std::optional<std::int64_t> PersistentStore::dataVersion() const { return pragmaValue(db_.get(), "PRAGMA data_version"); }

bool PersistentStore::beginRead(Error* error) {
    // A transaction's view is fixed by its first read, not by BEGIN.
    return exec("BEGIN", error) && exec("SELECT count(*) FROM sqlite_master", error);
}

void PersistentStore::endRead() { exec("COMMIT", nullptr); }

// The cache owns the result, so the caller must not finalize it. Equal text yields the same
// statement: asking again while its rows are being read restarts it. Pass values through bind(),
// or the cache gains an entry for each new value.
sqlite3_stmt* PersistentStore::statement(const std::string& sql, Error* error) {
    if (auto it = statements_.find(sql); it != statements_.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_.get(), sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        if (error) *error = sqliteError(db_.get(), rc, "prepare");
        return nullptr;
    }
    statements_.emplace(sql, std::unique_ptr<sqlite3_stmt, Finalizer>(st));
    return st;
}

bool PersistentStore::exec(const std::string& sql, Error* error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc == SQLITE_OK) return true;
    if (error) *error = sqliteError(db_.get(), rc, sql);
    return false;
}

Error PersistentStore::lastError(const std::string& what) const {
    return sqliteError(db_.get(), sqlite3_extended_errcode(db_.get()), what);
}

// Indexes count from 1 here but from 0 in column(), as in SQLite. SQLITE_TRANSIENT makes SQLite
// copy the bytes, so value need not live until the step. A kind without a branch is bound as NULL.
void PersistentStore::bind(sqlite3_stmt* st, int index, const Value& value) {
    if (value.isNil()) sqlite3_bind_null(st, index);
    else if (value.isBool() || value.isInt()) sqlite3_bind_int64(st, index, value.asInt());
    else if (value.isReal() || value.isDate()) sqlite3_bind_double(st, index, value.asDouble());
    else if (const std::string* s = value.string()) sqlite3_bind_text(st, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else if (const foundation::Data* d = value.data()) sqlite3_bind_blob(st, index, d->data(), int(d->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, index);
}

Value PersistentStore::column(sqlite3_stmt* st, int index, AttributeType type) {
    if (sqlite3_column_type(st, index) == SQLITE_NULL) return Value();
    switch (type) {
        case AttributeType::String: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
            return Value(std::string(p ? p : "", size_t(sqlite3_column_bytes(st, index))));
        }
        case AttributeType::Boolean: return Value(sqlite3_column_int64(st, index) != 0);
        case AttributeType::Integer64: return Value(static_cast<long long>(sqlite3_column_int64(st, index)));
        case AttributeType::Double: return Value(sqlite3_column_double(st, index));
        case AttributeType::Date: return Value(foundation::Date{sqlite3_column_double(st, index)});
    }
    return Value();
}

bool PersistentStore::seedByBackup(const std::filesystem::path& source, const std::filesystem::path& destination,
                                   Error* error) {
    namespace files = foundation::files;
    auto fail = [&](Error e) {
        e.code = kErrorSeed;
        e.userInfo["NSFilePath"] = Value(destination.string());
        if (error) *error = std::move(e);
        return false;
    };
    if (files::exists(destination)) return fail(errorWithMessage("the destination exists"));
    if (!files::isRegularFile(source)) return fail(errorWithMessage("no store at " + source.string()));
    std::filesystem::path partial = destination;
    partial += ".seeding";
    // Clears what an interrupted attempt left. SQLite could take a stale journal or log beside the
    // new file for its own and play it into the copy.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        auto p = partial;
        p += suffix;
        files::removeFile(p);
    }

    sqlite3* rawSource = nullptr;
    int rc = sqlite3_open_v2(source.c_str(), &rawSource, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, Closer> from(rawSource);
    if (rc != SQLITE_OK) return fail(sqliteError(rawSource, rc, "open the source"));
    sqlite3_busy_timeout(rawSource, 5000);
    sqlite3* rawDest = nullptr;
    rc = sqlite3_open_v2(partial.c_str(), &rawDest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, Closer> to(rawDest);
    if (rc != SQLITE_OK) return fail(sqliteError(rawDest, rc, "create the copy"));

    Error failure;
    sqlite3_backup* backup = sqlite3_backup_init(rawDest, "main", rawSource, "main");
    if (!backup) {
        failure = sqliteError(rawDest, sqlite3_errcode(rawDest), "backup");
    } else {
        // -1 copies all pages in one call. finish must run whatever step returned, to release the
        // backup. Both results count: after a busy step finish can still report SQLITE_OK. The
        // step's code is not recorded on a connection, hence the null handle and the text taken
        // from rc.
        rc = sqlite3_backup_step(backup, -1);
        int finish = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) failure = sqliteError(nullptr, rc, "backup");
        else if (finish != SQLITE_OK) failure = sqliteError(rawDest, finish, "backup");
    }
    // Both connections are closed before the rename, so nothing is still writing to the copy when
    // it takes its final name.
    to.reset();
    from.reset();
    if (failure.message.empty() && !files::renameNoReplace(partial, destination))
        failure.message = "cannot move the copy into place";
    if (!failure.message.empty()) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            auto p = partial;
            p += suffix;
            files::removeFile(p);
        }
        return fail(failure);
    }
    return true;
}

}  // namespace coredata
