/*
 * Judges a file in stages and returns at the first one that settles it: the path, the size, the
 * open, the table names, and last the store's version. Table names come from SQLite's own schema
 * table and are compared with the model's entity names, so extra tables in the file do not count
 * against it. The version matters only when some of the model's tables are absent, but not all.
 */
#include "platform/coredata/StoreFileCheck.h"

#include <sqlite3.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/foundation/Files.h"

namespace coredata {

StoreFileInspection inspectStoreFile(const std::filesystem::path& path, const ManagedObjectModel& model) {
    if (!foundation::files::exists(path)) return {StoreFileState::Missing, ""};
    // SQLite would take an empty file for a new database (and drop a log beside it).
    if (foundation::files::isRegularFile(path) && foundation::files::fileSize(path) == std::uintmax_t(0))
        return {StoreFileState::Damaged, "the file is empty"};
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE: nothing is made, and reading writes nothing.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a handle even when the open fails, so it is owned before rc is
    // looked at; the message is copied into the result before the handle closes.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) return {StoreFileState::Unreadable, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    sqlite3_busy_timeout(raw, 5000);

    std::set<std::string> tables;
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) tables.insert(name);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        // The low byte of an extended code is its primary code, so the variants of SQLITE_CORRUPT
        // count as damage too. A lock or an I/O error says nothing about the contents and stays
        // Unreadable.
        int code = sqlite3_extended_errcode(raw) & 0xff;
        std::string reason = sqlite3_errmsg(raw);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return {StoreFileState::Damaged, reason};
        return {StoreFileState::Unreadable, reason};
    }
    int version = 0;
    if (sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);

    std::vector<std::string> missing;
    for (const auto& entity : model.entities())
        if (!tables.count(entity->name())) missing.push_back(entity->name());
    if (missing.empty()) return {StoreFileState::Store, ""};
    if (missing.size() == model.entities().size())
        return {StoreFileState::Damaged, "the file holds none of the tables of the model " + model.name()};
    // A store of an older model may lack tables its model did not have yet.
    if (version < model.version()) return {StoreFileState::OlderStore, ""};
    return {StoreFileState::Damaged, "the table " + missing.front() + " is missing"};
}

}  // namespace coredata
