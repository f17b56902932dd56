#include "platform/cloud/MirroredStoreJournal.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/JournalRecords.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"

namespace cloud {
namespace {

namespace files = foundation::files;
using nlohmann::json;
using coredata::ManagedObject;
using coredata::ManagedObjectContext;

// Rows applied in one turn of the main loop; a larger journal goes on in the next turns.
constexpr size_t kImportSliceRows = 2000;
// Journals up to this size are read at once; larger ones on the global queue.
constexpr std::uintmax_t kReadInlineBytes = 512 * 1024;
// The pause before the next slice. A task posted at once would run in the
// same turn (the loop runs until no task is left), so the window would
// neither draw nor take a touch until the whole journal was in.
constexpr double kSliceGapSeconds = 0.02;

struct Row {
    std::string rid;
    double stamp = 0;
    std::string device;
};

// A journal being applied, a slice at a time: first the values of every row
// (new rows get their identities as each slice is saved), then the relations,
// which may name rows of a later slice.
struct PendingJournal {
    std::string device;
    std::int64_t seq = 0;
    std::vector<JournalRow> rows;
    std::vector<bool> applied;  // the rows whose values went in (ours was not later)
    // Row keys of the rows this journal wrote, by entity and identity: the
    // relations phase finds its rows here rather than in the store's index.
    std::unordered_map<std::string, std::int64_t> keys;
    size_t next = 0;
    bool relationsPhase = false;
};

struct State {
    std::weak_ptr<ManagedObjectContext> context;
    std::string device;
    PathAttributes pathAttributes;
    foundation::RunLoop::TimerId timer = 0;
    bool importing = false;
    std::optional<PendingJournal> pending;  // a journal partly applied
    bool reading = false;                   // a large journal is being read on the global queue
    std::optional<PendingJournal> read;     // and here it is, read
    int generation = 0;                     // counts attachments: a reading of an earlier one is dropped
    foundation::RunLoop::TimerId continuation = 0;  // its next slice is queued
    int appliedSinceEvent = 0;
    bool eventOwed = false;  // an import event owed (by the store's marks, or syncNow) is not posted yet
};

// Outlives the attachments: whoever set it hears of every one's imports.
MirroredStoreJournal::BeforeImportedWrite& beforeWrite() {
    static MirroredStoreJournal::BeforeImportedWrite observer;
    return observer;
}

State& state() {
    static State s;
    return s;
}

std::shared_ptr<coredata::PersistentStore> storeOf(const std::shared_ptr<ManagedObjectContext>& ctx) {
    return ctx ? ctx->store() : nullptr;
}

bool exec(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& sql) {
    return store && store->exec(sql, nullptr);
}

void prepareTables(const std::shared_ptr<coredata::PersistentStore>& store) {
    exec(store,
         "CREATE TABLE IF NOT EXISTS ZMIRRORROW (ENTITY TEXT NOT NULL, PK INTEGER NOT NULL, RID TEXT NOT NULL, "
         "STAMP REAL NOT NULL DEFAULT 0, DEVICE TEXT NOT NULL DEFAULT '', PRIMARY KEY (ENTITY, PK))");
    exec(store, "CREATE UNIQUE INDEX IF NOT EXISTS ZMIRRORROW_RID ON ZMIRRORROW (ENTITY, RID)");
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORSEEN (DEVICE TEXT PRIMARY KEY, SEQ INTEGER NOT NULL)");
    // One row: the mark of the latest import event, and the latest one handled.
    exec(store,
         "CREATE TABLE IF NOT EXISTS ZMIRRORIMPORT (ID INTEGER PRIMARY KEY CHECK (ID = 1), "
         "MARK INTEGER NOT NULL DEFAULT 0, HANDLED INTEGER NOT NULL DEFAULT 0)");
    exec(store, "INSERT OR IGNORE INTO ZMIRRORIMPORT (ID) VALUES (1)");
    // The journals of this device that could not be written into the
    // container yet (it may not be written, or is out of reach), in order.
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORHELD (ID INTEGER PRIMARY KEY AUTOINCREMENT, RECORDS TEXT NOT NULL)");
}

// An import event more is owed; false when the mark could not be written.
bool markImport(const std::shared_ptr<coredata::PersistentStore>& store) {
    return exec(store, "UPDATE ZMIRRORIMPORT SET MARK = MARK + 1 WHERE ID = 1");
}

// (the latest mark, the latest one handled)
std::pair<std::int64_t, std::int64_t> importMarks(const std::shared_ptr<coredata::PersistentStore>& store) {
    auto* st = store ? store->statement("SELECT MARK, HANDLED FROM ZMIRRORIMPORT WHERE ID = 1", nullptr) : nullptr;
    if (!st) return {0, 0};
    std::pair<std::int64_t, std::int64_t> out{0, 0};
    if (sqlite3_step(st) == SQLITE_ROW) out = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
    sqlite3_reset(st);
    return out;
}

std::optional<Row> rowFor(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity,
                          std::int64_t pk) {
    auto* st = store->statement("SELECT RID, STAMP, DEVICE FROM ZMIRRORROW WHERE ENTITY = ? AND PK = ?", nullptr);
    if (!st) return std::nullopt;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    std::optional<Row> out;
    if (sqlite3_step(st) == SQLITE_ROW)
        out = Row{reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_double(st, 1),
                  reinterpret_cast<const char*>(sqlite3_column_text(st, 2))};
    sqlite3_reset(st);
    return out;
}

std::optional<std::pair<std::int64_t, Row>> pkFor(const std::shared_ptr<coredata::PersistentStore>& store,
                                                  const std::string& entity, const std::string& rid) {
    auto* st = store->statement("SELECT PK, STAMP, DEVICE FROM ZMIRRORROW WHERE ENTITY = ? AND RID = ?", nullptr);
    if (!st) return std::nullopt;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, rid.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::pair<std::int64_t, Row>> out;
    if (sqlite3_step(st) == SQLITE_ROW)
        out = std::make_pair(sqlite3_column_int64(st, 0),
                             Row{rid, sqlite3_column_double(st, 1), reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
    sqlite3_reset(st);
    return out;
}

bool putRow(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity, std::int64_t pk,
            const Row& row) {
    auto* st = store->statement(
        "INSERT OR REPLACE INTO ZMIRRORROW (ENTITY, PK, RID, STAMP, DEVICE) VALUES (?, ?, ?, ?, ?)", nullptr);
    if (!st) return false;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    sqlite3_bind_text(st, 3, row.rid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, row.stamp);
    sqlite3_bind_text(st, 5, row.device.c_str(), -1, SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

bool dropRow(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity, std::int64_t pk) {
    auto* st = store->statement("DELETE FROM ZMIRRORROW WHERE ENTITY = ? AND PK = ?", nullptr);
    if (!st) return false;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

std::int64_t seenSeq(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& device) {
    auto* st = store->statement("SELECT SEQ FROM ZMIRRORSEEN WHERE DEVICE = ?", nullptr);
    if (!st) return 0;
    sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
    std::int64_t out = 0;
    if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return out;
}

void setSeenSeq(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& device, std::int64_t seq) {
    auto* st = store->statement("INSERT OR REPLACE INTO ZMIRRORSEEN (DEVICE, SEQ) VALUES (?, ?)", nullptr);
    if (!st) return;
    sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, seq);
    sqlite3_step(st);
    sqlite3_reset(st);
}

// The row identities written for one save go in together, as one
// transaction of the store: written one by one, each would wait for the
// disk on its own (thousands of waits for a large journal or library).
class Bookkeeping {
public:
    explicit Bookkeeping(std::shared_ptr<coredata::PersistentStore> store) : store_(std::move(store)) {
        open_ = exec(store_, "BEGIN IMMEDIATE");
    }
    ~Bookkeeping() {
        if (open_ && !exec(store_, "COMMIT")) {
            exec(store_, "ROLLBACK");
            foundation::Log("iCloud journal: the row identities could not be written");
        }
    }
    Bookkeeping(const Bookkeeping&) = delete;
    Bookkeeping& operator=(const Bookkeeping&) = delete;

private:
    std::shared_ptr<coredata::PersistentStore> store_;
    bool open_ = false;
};

json toJson(const foundation::Value& v) {
    if (v.isNil()) return nullptr;
    if (v.isBool()) return v.asBool();
    if (v.isInt()) return v.asInt();
    if (v.isReal()) return v.asDouble();
    if (v.isDate()) return json{{"$date", v.date()->secondsSince1970}};
    return v.asString();
}


// Where the other devices' journals are read.
std::optional<std::filesystem::path> mirrorRoot() {
    auto container = ICloudContainer::containerURL();
    if (!container) return std::nullopt;
    return *container / ".mirror";
}

// Where this device's journals are written: only while the container may be written.
std::optional<std::filesystem::path> writableMirrorRoot() {
    auto container = ICloudContainer::writableURL();
    if (!container) return std::nullopt;
    return *container / ".mirror";
}

// Whether a write (stamp, device) is later than another.
// A device's own writes come in the order it made them, so its next one always counts.
bool later(double stamp, const std::string& device, double otherStamp, const std::string& otherDevice) {
    if (device == otherDevice) return stamp >= otherStamp;
    if (stamp != otherStamp) return stamp > otherStamp;
    return device > otherDevice;
}

// The stamp of this device's write of a row: now, or just after the row's
// last known write when that one bears the same instant or a later one
// (another device's clock may run ahead, and a stamp given here may have
// gone past the clock already), so a write always counts as later than the
// one it was made after, this device's own too.
double stampAfter(const std::optional<Row>& known, double now) {
    if (!known || known->stamp < now) return now;
    return known->stamp + 0.001;
}

std::string ridOf(const std::shared_ptr<coredata::PersistentStore>& store, const ManagedObject& o, double stamp,
                  const std::string& device) {
    if (auto row = rowFor(store, o.entity().name(), o.primaryKey())) return row->rid;
    Row row{device + ":" + foundation::makeUUIDString(), stamp, device};
    putRow(store, o.entity().name(), o.primaryKey(), row);
    return row.rid;
}

json recordOf(const std::shared_ptr<coredata::PersistentStore>& store, const ManagedObject& o, const std::string& rid,
              double stamp, const std::string& device) {
    json values = json::object(), relations = json::object();
    for (const auto& a : o.entity().attributes()) values[a.name] = toJson(o.valueForKey(a.name));
    for (size_t r = 0; r < o.entity().relationships().size(); ++r) {
        const auto& rel = o.entity().relationships()[r];
        if (rel.toMany) continue;
        auto target = o.toOneAt(int(r));
        relations[rel.name] = target && target->primaryKey() ? json(ridOf(store, *target, stamp, device)) : json(nullptr);
    }
    return {{"op", "put"}, {"entity", o.entity().name()}, {"rid", rid}, {"stamp", stamp}, {"device", device},
            {"values", values}, {"relations", relations}};
}

// One journal file of this device, under the next free number.
bool writeJournalFile(const std::shared_ptr<coredata::PersistentStore>& store, const std::filesystem::path& root,
                      const json& records) {
    auto& s = state();
    auto dir = root / s.device;
    if (!files::createDirectories(dir)) return false;
    std::int64_t seq = seenSeq(store, s.device) + 1;
    // Another process of the same device may have written meanwhile: take the next free number.
    for (;; ++seq) {
        char name[32];
        std::snprintf(name, sizeof name, "%012lld.json", static_cast<long long>(seq));
        auto text = json{{"device", s.device}, {"seq", seq}, {"records", records}}.dump();
        if (files::atomicCreate(dir / name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) break;
        if (!files::exists(dir / name)) {
            foundation::Log("iCloud journal: cannot write " + (dir / name).string());
            return false;
        }
    }
    setSeenSeq(store, s.device, seq);
    return true;
}

bool holdJournal(const std::shared_ptr<coredata::PersistentStore>& store, const json& records) {
    auto* st = store->statement("INSERT INTO ZMIRRORHELD (RECORDS) VALUES (?)", nullptr);
    if (!st) return false;
    const auto text = records.dump();
    sqlite3_bind_text(st, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    if (!ok) foundation::Log("iCloud journal: a journal could not be held back");
    return ok;
}

// The held journals written out, oldest first; false when one is left (the
// container went out of reach meanwhile), so later ones wait behind it.
bool writeHeld(const std::shared_ptr<coredata::PersistentStore>& store, const std::filesystem::path& root) {
    std::vector<std::pair<std::int64_t, std::string>> held;
    if (auto* st = store->statement("SELECT ID, RECORDS FROM ZMIRRORHELD ORDER BY ID", nullptr)) {
        while (sqlite3_step(st) == SQLITE_ROW)
            held.emplace_back(sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_reset(st);
    }
    for (const auto& [id, text] : held) {
        auto records = json::parse(text, nullptr, false);
        if (!records.is_discarded() && !records.empty() && !writeJournalFile(store, root, records)) return false;
        auto* st = store->statement("DELETE FROM ZMIRRORHELD WHERE ID = ?", nullptr);
        if (!st) return false;
        sqlite3_bind_int64(st, 1, id);
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        if (!ok) return false;
    }
    return true;
}

bool anyHeld(const std::shared_ptr<coredata::PersistentStore>& store) {
    auto* st = store ? store->statement("SELECT 1 FROM ZMIRRORHELD LIMIT 1", nullptr) : nullptr;
    if (!st) return false;
    const bool any = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    return any;
}

// This device's records of one save go out as one journal, after the ones
// held before them. While the container may not be written (iCloud is off,
// or out of reach) they are held in the store, in the same transaction as
// the rows' identities, and go out once it may.
void writeJournal(const json& records) {
    auto store = storeOf(state().context.lock());
    if (!store || records.empty()) return;
    auto root = writableMirrorRoot();
    if (root && writeHeld(store, *root) && writeJournalFile(store, *root, records)) return;
    holdJournal(store, records);
}

void exportSaved(const ManagedObjectContext::SavedChanges& changes) {
    auto& s = state();
    if (s.importing) return;
    auto ctx = s.context.lock();
    auto store = storeOf(ctx);
    if (!store) return;
    double stamp = foundation::Clock::now().secondsSince1970;
    Bookkeeping together(store);
    json records = json::array();
    struct Written {
        std::shared_ptr<ManagedObject> object;
        std::string rid;
        double stamp;
    };
    std::vector<Written> written;
    for (const auto* list : {&changes.inserted, &changes.updated})
        for (const auto& o : *list) {
            const double at = stampAfter(rowFor(store, o->entity().name(), o->primaryKey()), stamp);
            auto rid = ridOf(store, *o, at, s.device);
            putRow(store, o->entity().name(), o->primaryKey(), Row{rid, at, s.device});
            written.push_back({o, rid, at});
        }
    for (const auto& w : written) records.push_back(recordOf(store, *w.object, w.rid, w.stamp, s.device));
    for (const auto& [entity, pk] : changes.deleted) {
        auto row = rowFor(store, entity->name(), pk);
        if (!row) continue;
        records.push_back({{"op", "del"}, {"entity", entity->name()}, {"rid", row->rid},
                           {"stamp", stampAfter(row, stamp)}, {"device", s.device}});
        dropRow(store, entity->name(), pk);
    }
    writeJournal(records);
}

// Every row that was never written out (rows saved before the exchange was attached).
void exportUnwritten(const std::shared_ptr<ManagedObjectContext>& ctx) {
    auto store = storeOf(ctx);
    if (!store) return;
    ManagedObjectContext::SavedChanges all;
    for (const auto& entity : ctx->model()->entities()) {
        auto* st = store->statement("SELECT \"Z_PK\" FROM " + coredata::PersistentStore::quoted(entity->name()) +
                                        " WHERE \"Z_PK\" NOT IN (SELECT PK FROM ZMIRRORROW WHERE ENTITY = ?)",
                                    nullptr);
        if (!st) continue;
        sqlite3_bind_text(st, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::int64_t> keys;
        while (sqlite3_step(st) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        for (auto pk : keys)
            if (auto o = ctx->objectForKey(*entity, pk)) all.updated.push_back(o);
    }
    if (!all.updated.empty()) exportSaved(all);
}

void postImportEvent() {
    foundation::dispatch_async(foundation::mainQueue(), [] {
        foundation::Dictionary event{{"type", foundation::Value(1)}, {"succeeded", foundation::Value(true)}};
        foundation::NotificationCenter::defaultCenter().post(kMirroredStoreEventNotification,
                                                             foundation::Value(foundation::Dictionary{{"event", event}}));
    });
}

std::string keyName(const std::string& entity, const std::string& rid) { return entity + "\n" + rid; }

// The row key of a row of this journal (or, for rows it did not write, of the store).
std::optional<std::int64_t> keyFor(const std::shared_ptr<coredata::PersistentStore>& store,
                                   const PendingJournal& journal, const std::string& entity, const std::string& rid) {
    if (auto it = journal.keys.find(keyName(entity, rid)); it != journal.keys.end()) return it->second;
    if (auto known = pkFor(store, entity, rid)) return known->first;
    return std::nullopt;
}

// Rows applied in one slice; -1 when its save failed (the slice is undone).
int applySlice(const std::shared_ptr<ManagedObjectContext>& ctx, PendingJournal& journal, size_t budget,
               size_t* processed) {
    auto store = storeOf(ctx);
    auto model = ctx->model();
    const size_t end = std::min(journal.rows.size(), journal.next + budget);
    int count = 0;
    std::vector<std::pair<std::shared_ptr<ManagedObject>, size_t>> written;
    std::vector<std::pair<std::string, std::int64_t>> dropped;
    if (!journal.relationsPhase) {
        std::unordered_map<std::string, std::shared_ptr<ManagedObject>> fresh;  // new rows of this slice
        for (size_t i = journal.next; i < end; ++i) {
            const auto& row = journal.rows[i];
            const auto* entity = model->entity(row.entity);
            if (!entity) continue;
            auto known = pkFor(store, row.entity, row.rid);
            if (known && !later(row.stamp, row.device, known->second.stamp, known->second.device)) continue;  // ours is later
            std::shared_ptr<ManagedObject> object = known ? ctx->objectForKey(*entity, known->first) : nullptr;
            if (auto it = fresh.find(keyName(row.entity, row.rid)); !object && it != fresh.end()) object = it->second;
            if (object && !object->isInserted() && beforeWrite()) beforeWrite()(object, row.remove ? nullptr : &row.values);
            if (row.remove) {
                if (object) {
                    ctx->deleteObject(object);
                    if (known) dropped.emplace_back(row.entity, known->first);
                    journal.keys.erase(keyName(row.entity, row.rid));
                    ++count;
                }
                continue;
            }
            if (!object) {
                object = ctx->insertNewObject(row.entity);
                if (!object) continue;
                fresh[keyName(row.entity, row.rid)] = object;
            }
            for (const auto& [key, value] : row.values) object->setValue(value, key);
            written.emplace_back(object, i);
            journal.applied[i] = true;
            ++count;
        }
    } else {
        for (size_t i = journal.next; i < end; ++i) {
            const auto& row = journal.rows[i];
            if (!journal.applied[i] || row.relations.empty()) continue;
            const auto* entity = model->entity(row.entity);
            auto self = entity ? keyFor(store, journal, row.entity, row.rid) : std::nullopt;
            auto object = self ? ctx->objectForKey(*entity, *self) : nullptr;
            if (!object) continue;
            for (const auto& [name, target] : row.relations) {
                int r = entity->relationshipIndex(name);
                if (r < 0) continue;
                const auto& destination = entity->relationships()[size_t(r)].destinationEntity;
                std::shared_ptr<ManagedObject> to;
                if (target)
                    if (auto pk = keyFor(store, journal, destination, *target))
                        if (const auto* d = model->entity(destination)) to = ctx->objectForKey(*d, *pk);
                object->setValue(coredata::objectValue(to), name);
            }
        }
    }
    // The rows' identities go in the same transaction as the rows: a row
    // saved without its identity would come in again, as a second row, at
    // the next reading of the journal.
    std::vector<std::pair<std::string, std::int64_t>> newKeys;
    // So does the mark of the event this import owes: rows that came in
    // always have their event handled, by this run or a later one.
    auto identities = [&](const ManagedObjectContext::KeyOf& keyOf) {
        for (const auto& [entity, pk] : dropped)
            if (!dropRow(store, entity, pk)) return false;
        for (const auto& [object, i] : written) {
            const auto& row = journal.rows[i];
            const auto pk = keyOf(*object);
            if (!putRow(store, row.entity, pk, Row{row.rid, row.stamp, row.device})) return false;
            newKeys.emplace_back(keyName(row.entity, row.rid), pk);
        }
        return (written.empty() && dropped.empty()) || markImport(store);
    };
    if (ctx->hasChanges()) {
        std::lock_guard lock(ctx->lock());
        state().importing = true;
        auto error = ctx->save(identities);
        state().importing = false;
        if (error) {
            // Only this slice was pending (an import starts only without changes of the app).
            ctx->rollback();
            for (const auto& [object, i] : written) journal.applied[i] = false;
            foundation::Log("iCloud journal: import failed: " + error->description());
            return -1;
        }
    } else if (!written.empty() || !dropped.empty()) {
        Bookkeeping together(store);
        identities([](const ManagedObject& o) { return o.primaryKey(); });
    }
    for (auto& [name, pk] : newKeys) journal.keys[std::move(name)] = pk;
    *processed = end - journal.next;
    journal.next = end;
    if (journal.next >= journal.rows.size() && !journal.relationsPhase) {
        journal.relationsPhase = true;
        journal.next = 0;
    }
    return count;
}

// A journal read and checked: the rows to apply, or why it cannot be used.
std::optional<PendingJournal> readJournal(const std::filesystem::path& path, const std::string& device,
                                          std::int64_t seq, const coredata::ManagedObjectModel& model,
                                          const PathAttributes& pathAttributes) {
    std::string why;
    auto text = files::readText(path, kMaxJournalBytes, files::Links::refuse, &why);
    JournalReading reading;
    if (text) reading = readJournalRecords(*text, model, pathAttributes);
    else reading.refusal = why;
    if (reading.refusal) {
        foundation::Log("iCloud journal: unreadable " + path.string() + ": " + *reading.refusal);
        return std::nullopt;
    }
    for (const auto& line : reading.refused) foundation::Log("iCloud journal: " + path.string() + ": refused " + line);
    PendingJournal journal;
    journal.device = device;
    journal.seq = seq;
    journal.rows = std::move(reading.rows);
    journal.applied.assign(journal.rows.size(), false);
    return journal;
}

// The next journal of another device that is new since the last reading,
// read and checked; journals that cannot be used are logged and counted as
// read, so they are not tried again at every launch. A large journal is read
// on the global queue (reading it takes longer than a frame); meanwhile
// there is none, and the import goes on when it is read.
std::optional<PendingJournal> nextJournal(const std::shared_ptr<ManagedObjectContext>& ctx,
                                          const std::filesystem::path& root) {
    auto& s = state();
    if (s.reading) return std::nullopt;
    if (s.read) return std::exchange(s.read, std::nullopt);
    auto store = storeOf(ctx);
    auto devices = files::listDirectoryEntries(root);
    if (!devices) return std::nullopt;
    for (const auto& device : *devices) {
        if (device.name == s.device || !device.isDirectory) continue;
        auto names = files::listDirectory(root / device.name);
        if (!names) continue;
        std::int64_t seen = seenSeq(store, device.name);
        for (const auto& name : *names) {
            if (name.size() != 17 || name.substr(12) != ".json" ||
                name.find_first_not_of("0123456789") != 12)
                continue;  // temporaries and strangers
            std::int64_t seq = std::strtoll(name.c_str(), nullptr, 10);
            if (seq <= seen) continue;
            auto path = root / device.name / name;
            if (files::fileSize(path).value_or(0) > kReadInlineBytes) {
                s.reading = true;
                foundation::dispatch_async(foundation::globalQueue(), [path, device = device.name, seq, generation = s.generation,
                                                                      model = ctx->model(), attributes = s.pathAttributes] {
                    auto journal = readJournal(path, device, seq, *model, attributes);
                    foundation::dispatch_async(foundation::mainQueue(), [journal = std::move(journal), generation, device, seq]() mutable {
                        auto& s = state();
                        if (s.generation != generation) return;  // detached meanwhile
                        s.reading = false;
                        if (journal) s.read = std::move(journal);
                        else if (auto store = storeOf(s.context.lock())) setSeenSeq(store, device, seq);
                        MirroredStoreJournal::importNow();
                    });
                });
                return std::nullopt;
            }
            if (auto journal = readJournal(path, device.name, seq, *ctx->model(), s.pathAttributes)) return journal;
            setSeenSeq(store, device.name, seq);
            seen = seq;
        }
    }
    return std::nullopt;
}

}  // namespace

void MirroredStoreJournal::attach(const std::shared_ptr<coredata::ManagedObjectContext>& context,
                                  const std::string& device, PathAttributes pathAttributes, double interval) {
    detach();
    auto& s = state();
    if (!context || !context->store() || device.empty()) return;
    s.context = context;
    s.device = device;
    s.pathAttributes = std::move(pathAttributes);
    prepareTables(context->store());
    context->setSaveObserver([](const ManagedObjectContext::SavedChanges& changes) { exportSaved(changes); });
    // Held back while the container may not be written.
    exportUnwritten(context);
    // An event an earlier run owed goes out again once this reading is done.
    auto [mark, handled] = importMarks(context->store());
    s.eventOwed = mark > handled;
    importNow();
    if (interval > 0)
        s.timer = foundation::RunLoop::main().scheduleTimer(interval, true, [] { importNow(); });
}

void MirroredStoreJournal::detach() {
    auto& s = state();
    if (s.timer) foundation::RunLoop::main().cancel(s.timer);
    if (s.continuation) foundation::RunLoop::main().cancel(s.continuation);
    if (auto ctx = s.context.lock()) ctx->setSaveObserver(nullptr);
    const int generation = s.generation;
    s = State{};
    s.generation = generation + 1;
}

bool MirroredStoreJournal::attached() { return !state().context.expired(); }

void MirroredStoreJournal::publishHeld() {
    auto store = storeOf(state().context.lock());
    if (state().importing || !anyHeld(store)) return;
    auto root = writableMirrorRoot();
    if (!root) return;
    Bookkeeping together(store);
    writeHeld(store, *root);
}

int MirroredStoreJournal::importNow() {
    publishHeld();
    auto& s = state();
    auto ctx = s.context.lock();
    auto root = mirrorRoot();
    if (!ctx || !root || s.importing) return 0;
    // Pending changes of the app stay its own: an import saves only after them.
    if (ctx->hasChanges()) return 0;
    auto store = storeOf(ctx);
    int total = 0;
    bool failed = false;
    size_t budget = kImportSliceRows;
    while (budget > 0) {
        if (!s.pending) s.pending = nextJournal(ctx, *root);
        if (!s.pending) break;
        auto& journal = *s.pending;
        size_t processed = 0;
        int n = applySlice(ctx, journal, budget, &processed);
        if (n < 0) {
            failed = true;  // the timer tries again
            break;
        }
        total += n;
        budget -= std::min(budget, std::max<size_t>(processed, 1));
        if (journal.relationsPhase && journal.next >= journal.rows.size()) {
            setSeenSeq(store, journal.device, journal.seq);
            s.pending.reset();
        }
    }
    s.appliedSinceEvent += total;
    if (s.pending && !failed && !s.continuation) {
        // The rest of a large journal in later turns of the main loop.
        s.continuation = foundation::RunLoop::main().postDelayed(kSliceGapSeconds, [] {
            state().continuation = 0;
            importNow();
        });
        return total;
    }
    if (!s.pending && (s.appliedSinceEvent > 0 || (s.eventOwed && !s.reading))) {
        s.appliedSinceEvent = 0;
        s.eventOwed = false;
        postImportEvent();
    }
    return total;
}

void MirroredStoreJournal::syncNow() {
    if (!attached()) return;
    auto& s = state();
    if (!markImport(storeOf(s.context.lock()))) foundation::Log("iCloud journal: the import mark could not be written");
    s.eventOwed = true;
    importNow();
    // Not read now (the app's changes are pending): the event goes out all the same.
    if (s.eventOwed && !s.pending && !s.reading) {
        s.eventOwed = false;
        postImportEvent();
    }
}

std::int64_t MirroredStoreJournal::importMark() { return importMarks(storeOf(state().context.lock())).first; }

void MirroredStoreJournal::importHandled(std::int64_t mark) {
    auto store = storeOf(state().context.lock());
    auto* st = store ? store->statement("UPDATE ZMIRRORIMPORT SET HANDLED = MAX(HANDLED, ?) WHERE ID = 1", nullptr) : nullptr;
    if (!st) return;
    sqlite3_bind_int64(st, 1, mark);
    if (sqlite3_step(st) != SQLITE_DONE) foundation::Log("iCloud journal: the handled import could not be written");
    sqlite3_reset(st);
}

void MirroredStoreJournal::setBeforeImportedWrite(BeforeImportedWrite observer) {
    beforeWrite() = std::move(observer);
}

bool MirroredStoreJournal::importOwed() {
    auto [mark, handled] = importMarks(storeOf(state().context.lock()));
    return mark > handled;
}

}  // namespace cloud
