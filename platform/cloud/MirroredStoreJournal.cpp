#include "platform/cloud/MirroredStoreJournal.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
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

// When a value was written, and by which device.
struct Stamp {
    double at = 0;
    std::string device;
    bool operator==(const Stamp&) const = default;
};

// Whether write a is later than write b. A device's own writes come in the
// order it made them, so its next one always counts.
bool later(const Stamp& a, const Stamp& b) {
    if (a.device == b.device) return a.at >= b.at;
    if (a.at != b.at) return a.at > b.at;
    return a.device > b.device;
}

// What the exchange knows of one row: its identity, and when each of its
// fields (attributes and to-one relationships) was last written. A field not
// named in `fields` was written with `base` (a whole row written at once
// needs no list); a row read from another device's partial write before its
// whole one has a base of nothing (at 0).
struct Row {
    std::string rid;
    Stamp base;
    std::map<std::string, Stamp, std::less<>> fields;

    const Stamp& of(std::string_view field) const {
        auto it = fields.find(field);
        return it == fields.end() ? base : it->second;
    }
    double latest() const {
        double at = base.at;
        for (const auto& [name, stamp] : fields) at = std::max(at, stamp.at);
        return at;
    }
    // The list kept only for fields whose date is not the base's; a row whose
    // fields all bear one date gets it as its base.
    void compact(const coredata::EntityDescription& entity) {
        std::optional<Stamp> one;
        bool uniform = true;
        auto visit = [&](const std::string& name) {
            const Stamp& st = of(name);
            if (!one) one = st;
            else if (!(*one == st)) uniform = false;
        };
        for (const auto& a : entity.attributes()) visit(a.name);
        for (const auto& r : entity.relationships())
            if (!r.toMany) visit(r.name);
        if (uniform && one) {
            base = *one;
            fields.clear();
            return;
        }
        std::erase_if(fields, [&](const auto& f) { return f.second == base; });
    }
};

// The names of the fields a journal record can carry: attributes and to-one relationships.
std::vector<std::string> fieldNames(const coredata::EntityDescription& entity) {
    std::vector<std::string> out;
    for (const auto& a : entity.attributes()) out.push_back(a.name);
    for (const auto& r : entity.relationships())
        if (!r.toMany) out.push_back(r.name);
    return out;
}

std::string fieldsText(const Row& row) {
    if (row.fields.empty()) return {};
    json out = json::object();
    for (const auto& [name, stamp] : row.fields) out[name] = json::array({stamp.at, stamp.device});
    return out.dump();
}

std::map<std::string, Stamp, std::less<>> fieldsFrom(const unsigned char* text) {
    std::map<std::string, Stamp, std::less<>> out;
    if (!text || !*text) return out;
    auto j = json::parse(reinterpret_cast<const char*>(text), nullptr, false);
    if (!j.is_object()) return out;
    for (const auto& [name, v] : j.items())
        if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_string())
            out[name] = Stamp{v[0].get<double>(), v[1].get<std::string>()};
    return out;
}

// A journal being applied, a slice at a time: first the values of every row
// (new rows get their identities as each slice is saved), then the relations,
// which may name rows of a later slice.
struct PendingJournal {
    std::string device;
    std::int64_t seq = 0;
    std::vector<JournalRow> rows;
    std::vector<bool> applied;  // the rows of which some field went in (ours was not later)
    // Per row, the relationships whose write was later than ours.
    std::vector<std::vector<std::string>> relationsApplied;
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
    // Per row, the dates of the fields not written with the row's own (JSON); stores of
    // earlier versions lack the column, which is added.
    if (auto* probe = store ? store->statement("SELECT FIELDS FROM ZMIRRORROW LIMIT 0", nullptr) : nullptr)
        sqlite3_reset(probe);
    else
        exec(store, "ALTER TABLE ZMIRRORROW ADD COLUMN FIELDS TEXT");
    // Rows removed, and when (see goneAt).
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORGONE (ENTITY TEXT NOT NULL, RID TEXT NOT NULL, "
                "STAMP REAL NOT NULL, DEVICE TEXT NOT NULL, PRIMARY KEY (ENTITY, RID))");
    // Relationships whose target has not come yet.
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORWAIT (ENTITY TEXT NOT NULL, RID TEXT NOT NULL, NAME TEXT NOT NULL, "
                "TENTITY TEXT NOT NULL, TARGET TEXT NOT NULL, PRIMARY KEY (ENTITY, RID, NAME))");
    exec(store, "CREATE INDEX IF NOT EXISTS ZMIRRORWAIT_TARGET ON ZMIRRORWAIT (TENTITY, TARGET)");
    // Per device: every journal up to SEQ is read (this device's own: the
    // last one written); ZMIRRORREAD holds those read past it, as journals
    // come in any order.
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORSEEN (DEVICE TEXT PRIMARY KEY, SEQ INTEGER NOT NULL)");
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORREAD (DEVICE TEXT NOT NULL, SEQ INTEGER NOT NULL, PRIMARY KEY (DEVICE, SEQ))");
    // The latest date read from another device (the clock never runs behind it).
    exec(store, "CREATE TABLE IF NOT EXISTS ZMIRRORCLOCK (ID INTEGER PRIMARY KEY CHECK (ID = 1), SEEN REAL NOT NULL)");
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

Row rowFrom(sqlite3_stmt* st, std::string rid, int at) {
    return Row{std::move(rid),
               Stamp{sqlite3_column_double(st, at), reinterpret_cast<const char*>(sqlite3_column_text(st, at + 1))},
               fieldsFrom(sqlite3_column_text(st, at + 2))};
}

std::optional<Row> rowFor(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity,
                          std::int64_t pk) {
    auto* st = store->statement("SELECT RID, STAMP, DEVICE, FIELDS FROM ZMIRRORROW WHERE ENTITY = ? AND PK = ?", nullptr);
    if (!st) return std::nullopt;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    std::optional<Row> out;
    if (sqlite3_step(st) == SQLITE_ROW) out = rowFrom(st, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 1);
    sqlite3_reset(st);
    return out;
}

std::optional<std::pair<std::int64_t, Row>> pkFor(const std::shared_ptr<coredata::PersistentStore>& store,
                                                  const std::string& entity, const std::string& rid) {
    auto* st = store->statement("SELECT PK, STAMP, DEVICE, FIELDS FROM ZMIRRORROW WHERE ENTITY = ? AND RID = ?", nullptr);
    if (!st) return std::nullopt;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, rid.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::pair<std::int64_t, Row>> out;
    if (sqlite3_step(st) == SQLITE_ROW) out = std::make_pair(sqlite3_column_int64(st, 0), rowFrom(st, rid, 1));
    sqlite3_reset(st);
    return out;
}

bool putRow(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity, std::int64_t pk,
            const Row& row) {
    auto* st = store->statement(
        "INSERT OR REPLACE INTO ZMIRRORROW (ENTITY, PK, RID, STAMP, DEVICE, FIELDS) VALUES (?, ?, ?, ?, ?, ?)", nullptr);
    if (!st) return false;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    sqlite3_bind_text(st, 3, row.rid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, row.base.at);
    sqlite3_bind_text(st, 5, row.base.device.c_str(), -1, SQLITE_TRANSIENT);
    const auto fields = fieldsText(row);
    if (fields.empty()) sqlite3_bind_null(st, 6);
    else sqlite3_bind_text(st, 6, fields.c_str(), int(fields.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

// A row removed: when, so that a write made before the removal and read
// after it (journals come in any order) does not bring the row back.
std::optional<Stamp> goneAt(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity,
                            const std::string& rid) {
    auto* st = store->statement("SELECT STAMP, DEVICE FROM ZMIRRORGONE WHERE ENTITY = ? AND RID = ?", nullptr);
    if (!st) return std::nullopt;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, rid.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<Stamp> out;
    if (sqlite3_step(st) == SQLITE_ROW)
        out = Stamp{sqlite3_column_double(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1))};
    sqlite3_reset(st);
    return out;
}

bool setGone(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity, const std::string& rid,
             const std::optional<Stamp>& at) {
    auto* st = at ? store->statement("INSERT OR REPLACE INTO ZMIRRORGONE (ENTITY, RID, STAMP, DEVICE) VALUES (?, ?, ?, ?)", nullptr)
                  : store->statement("DELETE FROM ZMIRRORGONE WHERE ENTITY = ? AND RID = ?", nullptr);
    if (!st) return false;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, rid.c_str(), -1, SQLITE_TRANSIENT);
    if (at) {
        sqlite3_bind_double(st, 3, at->at);
        sqlite3_bind_text(st, 4, at->device.c_str(), -1, SQLITE_TRANSIENT);
    }
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

// A relationship read before the row it names: kept until that row comes.
bool setWaiting(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity,
                const std::string& rid, const std::string& name, const std::optional<std::pair<std::string, std::string>>& target) {
    auto* st = target ? store->statement("INSERT OR REPLACE INTO ZMIRRORWAIT (ENTITY, RID, NAME, TENTITY, TARGET) "
                                         "VALUES (?, ?, ?, ?, ?)", nullptr)
                      : store->statement("DELETE FROM ZMIRRORWAIT WHERE ENTITY = ? AND RID = ? AND NAME = ?", nullptr);
    if (!st) return false;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, rid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    if (target) {
        sqlite3_bind_text(st, 4, target->first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, target->second.c_str(), -1, SQLITE_TRANSIENT);
    }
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

// The journals of a device read past its SEQ of ZMIRRORSEEN.
std::set<std::int64_t> readPast(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& device) {
    std::set<std::int64_t> out;
    auto* st = store->statement("SELECT SEQ FROM ZMIRRORREAD WHERE DEVICE = ?", nullptr);
    if (!st) return out;
    sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) out.insert(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return out;
}

// A journal of another device is read: SEQ moves up over every journal read
// in a row from it, the others are listed, so one that comes late is still read.
void markRead(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& device, std::int64_t seq) {
    std::int64_t seen = seenSeq(store, device);
    if (seq <= seen) return;
    auto past = readPast(store, device);
    past.insert(seq);
    std::int64_t upTo = seen;
    while (past.contains(upTo + 1)) ++upTo;
    if (upTo > seen) {
        setSeenSeq(store, device, upTo);
        if (auto* st = store->statement("DELETE FROM ZMIRRORREAD WHERE DEVICE = ? AND SEQ <= ?", nullptr)) {
            sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, upTo);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    if (seq > upTo)
        if (auto* st = store->statement("INSERT OR IGNORE INTO ZMIRRORREAD (DEVICE, SEQ) VALUES (?, ?)", nullptr)) {
            sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, seq);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
}

// The clock's floor (Clock::noteSeen) is kept with the store, so a relaunch
// never dates a change behind what this device has read.
void keepClock(const std::shared_ptr<coredata::PersistentStore>& store) {
    const double floor = foundation::Clock::seenFloor();
    auto* st = floor > 0 ? store->statement("INSERT INTO ZMIRRORCLOCK (ID, SEEN) VALUES (1, ?) "
                                            "ON CONFLICT(ID) DO UPDATE SET SEEN = MAX(SEEN, excluded.SEEN)", nullptr)
                         : nullptr;
    if (!st) return;
    sqlite3_bind_double(st, 1, floor);
    sqlite3_step(st);
    sqlite3_reset(st);
}

void restoreClock(const std::shared_ptr<coredata::PersistentStore>& store) {
    foundation::Clock::forgetSeen();
    auto* st = store->statement("SELECT SEEN FROM ZMIRRORCLOCK WHERE ID = 1", nullptr);
    if (!st) return;
    if (sqlite3_step(st) == SQLITE_ROW) foundation::Clock::noteSeen(foundation::Date::fromSeconds(sqlite3_column_double(st, 0) - 0.001));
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

std::string ridOf(const std::shared_ptr<coredata::PersistentStore>& store, const ManagedObject& o, double stamp,
                  const std::string& device) {
    if (auto row = rowFor(store, o.entity().name(), o.primaryKey())) return row->rid;
    Row row{device + ":" + foundation::makeUUIDString(), Stamp{stamp, device}, {}};
    putRow(store, o.entity().name(), o.primaryKey(), row);
    return row.rid;
}

// A put record of the given fields of a row (attributes and to-one relationships).
json recordOf(const std::shared_ptr<coredata::PersistentStore>& store, const ManagedObject& o, const std::string& rid,
              const std::vector<std::string>& keys, double stamp, const std::string& device) {
    json values = json::object(), relations = json::object();
    for (const auto& key : keys) {
        if (o.entity().attributeIndex(key) >= 0) {
            values[key] = toJson(o.valueForKey(key));
            continue;
        }
        const int r = o.entity().relationshipIndex(key);
        if (r < 0 || o.entity().relationships()[size_t(r)].toMany) continue;
        auto target = o.toOneAt(r);
        relations[key] = target && target->primaryKey() ? json(ridOf(store, *target, stamp, device)) : json(nullptr);
    }
    return {{"op", "put"}, {"entity", o.entity().name()}, {"rid", rid}, {"stamp", stamp}, {"device", device},
            {"values", values}, {"relations", relations}};
}

// When this device's write of a row counts as made. A change the user made
// carries its own date (modifyDate, which the clock never gives behind what
// this device has seen): a change made while iCloud was off reaches the
// others with the date it was made, not the date of the switch-on that sends
// it. A write that leaves modifyDate as it was (a repair, a mark) comes just
// after what it overwrites, so it never wins over a change made elsewhere
// after that. Either way just after what this device last knew of the row.
double stampOf(const ManagedObject& o, const std::optional<Row>& known, double now) {
    double at = now;
    if (o.entity().attributeIndex("modifyDate") >= 0)
        if (auto date = o.valueForKey("modifyDate").date()) at = date->secondsSince1970;
    if (known) at = std::max(at, known->latest() + 0.001);
    return at;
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
    const double now = foundation::Clock::now().secondsSince1970;
    Bookkeeping together(store);
    json records = json::array();
    struct Written {
        std::shared_ptr<ManagedObject> object;
        std::string rid;
        std::vector<std::string> keys;
        double stamp;
    };
    std::vector<Written> written;
    for (const auto* list : {&changes.inserted, &changes.updated})
        for (const auto& o : *list) {
            // A row this save left as it was is not sent. A row it changed
            // goes whole, every field dated as the change: the reader takes a
            // record of some fields alone, each at the record's date, but a
            // change to some fields of a row that another device deleted
            // meanwhile must bring the row back as it was, which only the
            // whole row carries.
            auto change = list == &changes.updated ? changes.changed.find(o.get()) : changes.changed.end();
            if (change != changes.changed.end() && change->second.empty()) continue;
            auto known = rowFor(store, o->entity().name(), o->primaryKey());
            auto keys = fieldNames(o->entity());
            const double at = stampOf(*o, known, now);
            Row row = known ? *known : Row{s.device + ":" + foundation::makeUUIDString(), {}, {}};
            row.base = Stamp{at, s.device};
            row.fields.clear();
            putRow(store, o->entity().name(), o->primaryKey(), row);
            // A relationship set here replaces one still waiting for its target.
            for (const auto& rel : o->entity().relationships())
                if (!rel.toMany && std::find(keys.begin(), keys.end(), rel.name) != keys.end())
                    setWaiting(store, o->entity().name(), row.rid, rel.name, std::nullopt);
            written.push_back({o, row.rid, std::move(keys), at});
        }
    for (const auto& w : written) records.push_back(recordOf(store, *w.object, w.rid, w.keys, w.stamp, s.device));
    for (const auto& [entity, pk] : changes.deleted) {
        auto row = rowFor(store, entity->name(), pk);
        if (!row) continue;
        const Stamp gone{std::max(now, row->latest() + 0.001), s.device};
        records.push_back({{"op", "del"}, {"entity", entity->name()}, {"rid", row->rid}, {"stamp", gone.at}, {"device", s.device}});
        dropRow(store, entity->name(), pk);
        setGone(store, entity->name(), row->rid, gone);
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
// Each field of a row takes the later of its two writes, ours or the
// journal's, so the outcome is the same whatever order the journals are
// read in, and reading one again changes nothing. A removal stands against
// the writes made before it and yields to one made after it; a write made
// before a removal and read after it stays out.
int applySlice(const std::shared_ptr<ManagedObjectContext>& ctx, PendingJournal& journal, size_t budget,
               size_t* processed) {
    auto store = storeOf(ctx);
    auto model = ctx->model();
    const size_t end = std::min(journal.rows.size(), journal.next + budget);
    int count = 0;
    struct Written {
        std::shared_ptr<ManagedObject> object;
        size_t index;
        Row row;
    };
    std::vector<Written> written;
    std::vector<std::pair<std::string, std::int64_t>> dropped;
    std::vector<std::tuple<std::string, std::string, Stamp>> gone;  // entity, rid, when
    std::vector<std::tuple<std::string, std::string, std::string, std::optional<std::pair<std::string, std::string>>>> waits;
    if (!journal.relationsPhase) {
        // Rows of this slice not saved yet, by entity and identity: their object and what is known of them.
        std::unordered_map<std::string, size_t> fresh;
        for (size_t i = journal.next; i < end; ++i) {
            const auto& row = journal.rows[i];
            const auto* entity = model->entity(row.entity);
            if (!entity) continue;
            foundation::Clock::noteSeen(foundation::Date::fromSeconds(row.stamp));
            const Stamp incoming{row.stamp, row.device};
            const auto name = keyName(row.entity, row.rid);
            std::optional<std::pair<std::int64_t, Row>> known;
            Written* pending = nullptr;
            if (auto it = fresh.find(name); it != fresh.end()) pending = &written[it->second];
            else known = pkFor(store, row.entity, row.rid);
            const Row* state = pending ? &pending->row : known ? &known->second : nullptr;
            if (row.remove) {
                bool stands = true;  // later than every field's write
                if (state) {
                    for (const auto& field : fieldNames(*entity))
                        if (!later(incoming, state->of(field))) stands = false;
                } else if (auto before = goneAt(store, row.entity, row.rid); before && !later(incoming, *before)) {
                    stands = false;
                }
                if (!stands) continue;
                gone.emplace_back(row.entity, row.rid, incoming);
                if (!state) continue;
                std::shared_ptr<ManagedObject> object = pending ? pending->object : ctx->objectForKey(*entity, known->first);
                if (object && !object->isInserted() && beforeWrite()) beforeWrite()(object, nullptr);
                if (object) ctx->deleteObject(object);
                if (known) dropped.emplace_back(row.entity, known->first);
                if (pending) pending->object.reset();
                journal.keys.erase(name);
                ++count;
                continue;
            }
            if (!state)
                if (auto before = goneAt(store, row.entity, row.rid); before && !later(incoming, *before))
                    continue;  // removed after this write
            Row next = state ? *state : Row{row.rid, Stamp{}, {}};
            std::vector<std::pair<std::string, foundation::Value>> values;
            for (const auto& [key, value] : row.values)
                if (later(incoming, next.of(key))) {
                    values.emplace_back(key, value);
                    next.fields[key] = incoming;
                }
            std::vector<std::string> relations;
            for (const auto& [key, target] : row.relations)
                if (later(incoming, next.of(key))) {
                    relations.push_back(key);
                    next.fields[key] = incoming;
                }
            if (values.empty() && relations.empty()) continue;  // ours is later, field by field
            next.compact(*entity);
            std::shared_ptr<ManagedObject> object = pending ? pending->object : known ? ctx->objectForKey(*entity, known->first) : nullptr;
            if (object && !object->isInserted() && beforeWrite()) beforeWrite()(object, &values);
            if (!object) {
                object = ctx->insertNewObject(row.entity);
                if (!object) continue;
                if (pending) pending->object = object;
            }
            for (const auto& [key, value] : values) object->setValue(value, key);
            journal.applied[i] = true;
            auto& applied = journal.relationsApplied[i];
            applied.insert(applied.end(), relations.begin(), relations.end());
            if (pending) {
                pending->row = std::move(next);
                pending->index = i;
            } else {
                fresh[name] = written.size();
                written.push_back({object, i, std::move(next)});
            }
            ++count;
        }
        std::erase_if(written, [](const Written& w) { return !w.object; });
    } else {
        for (size_t i = journal.next; i < end; ++i) {
            const auto& row = journal.rows[i];
            if (!journal.applied[i] || journal.relationsApplied[i].empty()) continue;
            const auto* entity = model->entity(row.entity);
            auto self = entity ? keyFor(store, journal, row.entity, row.rid) : std::nullopt;
            auto object = self ? ctx->objectForKey(*entity, *self) : nullptr;
            if (!object) continue;
            const auto& applied = journal.relationsApplied[i];
            for (const auto& [name, target] : row.relations) {
                if (std::find(applied.begin(), applied.end(), name) == applied.end()) continue;
                int r = entity->relationshipIndex(name);
                if (r < 0) continue;
                const auto& destination = entity->relationships()[size_t(r)].destinationEntity;
                std::shared_ptr<ManagedObject> to;
                if (target)
                    if (auto pk = keyFor(store, journal, destination, *target))
                        if (const auto* d = model->entity(destination)) to = ctx->objectForKey(*d, *pk);
                // A target not here yet: none until it comes (resolveWaiting).
                std::optional<std::pair<std::string, std::string>> wait;
                if (target && !to) wait = std::make_pair(destination, *target);
                waits.emplace_back(row.entity, row.rid, name, std::move(wait));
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
        for (const auto& [entity, rid, at] : gone)
            if (!setGone(store, entity, rid, at)) return false;
        for (const auto& w : written) {
            const auto& row = journal.rows[w.index];
            const auto pk = keyOf(*w.object);
            if (!putRow(store, row.entity, pk, w.row) || !setGone(store, row.entity, row.rid, std::nullopt)) return false;
            newKeys.emplace_back(keyName(row.entity, row.rid), pk);
        }
        for (const auto& [entity, rid, name, target] : waits)
            if (!setWaiting(store, entity, rid, name, target)) return false;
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
            for (const auto& w : written) journal.applied[w.index] = false;
            foundation::Log("iCloud journal: import failed: " + error->description());
            return -1;
        }
    } else if (!written.empty() || !dropped.empty() || !gone.empty() || !waits.empty()) {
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

// Relationships read before the rows they name, set now that those rows are
// here; true when something was set (and saved).
bool resolveWaiting(const std::shared_ptr<ManagedObjectContext>& ctx) {
    auto store = storeOf(ctx);
    auto model = ctx->model();
    struct Wait {
        std::string entity, rid, name, targetEntity;
        std::int64_t target;
    };
    std::vector<Wait> found;
    auto* st = store->statement("SELECT W.ENTITY, W.RID, W.NAME, W.TENTITY, R.PK FROM ZMIRRORWAIT W JOIN ZMIRRORROW R "
                                "ON R.ENTITY = W.TENTITY AND R.RID = W.TARGET", nullptr);
    if (!st) return false;
    auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
    while (sqlite3_step(st) == SQLITE_ROW) found.push_back({text(0), text(1), text(2), text(3), sqlite3_column_int64(st, 4)});
    sqlite3_reset(st);
    if (found.empty()) return false;
    std::vector<Wait> settled;
    for (auto& w : found) {
        const auto* entity = model->entity(w.entity);
        const auto* destination = model->entity(w.targetEntity);
        auto self = entity ? pkFor(store, w.entity, w.rid) : std::nullopt;
        auto object = self ? ctx->objectForKey(*entity, self->first) : nullptr;
        auto to = destination ? ctx->objectForKey(*destination, w.target) : nullptr;
        if (object && to) object->setValue(coredata::objectValue(to), w.name);
        settled.push_back(std::move(w));
    }
    auto bookkeeping = [&](const ManagedObjectContext::KeyOf&) {
        for (const auto& w : settled)
            if (!setWaiting(store, w.entity, w.rid, w.name, std::nullopt)) return false;
        return markImport(store);
    };
    if (!ctx->hasChanges()) {
        Bookkeeping together(store);
        bookkeeping([](const ManagedObject& o) { return o.primaryKey(); });
        return false;
    }
    std::lock_guard lock(ctx->lock());
    state().importing = true;
    auto error = ctx->save(bookkeeping);
    state().importing = false;
    if (error) {
        ctx->rollback();
        foundation::Log("iCloud journal: import failed: " + error->description());
        return false;
    }
    return true;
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
    journal.relationsApplied.resize(journal.rows.size());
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
        const std::int64_t seen = seenSeq(store, device.name);
        const auto past = readPast(store, device.name);
        std::vector<std::int64_t> numbers;
        for (const auto& name : *names) {
            if (name.size() != 17 || name.substr(12) != ".json" ||
                name.find_first_not_of("0123456789") != 12)
                continue;  // temporaries and strangers
            std::int64_t seq = std::strtoll(name.c_str(), nullptr, 10);
            if (seq > seen && !past.contains(seq)) numbers.push_back(seq);
        }
        std::sort(numbers.begin(), numbers.end());
        for (const std::int64_t seq : numbers) {
            char name[32];
            std::snprintf(name, sizeof name, "%012lld.json", static_cast<long long>(seq));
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
                        else if (auto store = storeOf(s.context.lock())) markRead(store, device, seq);
                        MirroredStoreJournal::importNow();
                    });
                });
                return std::nullopt;
            }
            if (auto journal = readJournal(path, device.name, seq, *ctx->model(), s.pathAttributes)) return journal;
            markRead(store, device.name, seq);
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
    restoreClock(context->store());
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
    if (auto ctx = s.context.lock()) {
        ctx->setSaveObserver(nullptr);
        foundation::Clock::forgetSeen();
    }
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
            if (resolveWaiting(ctx)) ++total;
            Bookkeeping together(store);
            markRead(store, journal.device, journal.seq);
            keepClock(store);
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
