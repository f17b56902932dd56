#include "platform/cloud/MirroredStoreJournal.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/cloud/ICloudContainer.h"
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

struct Row {
    std::string rid;
    double stamp = 0;
    std::string device;
};

struct State {
    std::weak_ptr<ManagedObjectContext> context;
    std::string device;
    foundation::RunLoop::TimerId timer = 0;
    bool importing = false;
};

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

void putRow(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity, std::int64_t pk,
            const Row& row) {
    auto* st = store->statement(
        "INSERT OR REPLACE INTO ZMIRRORROW (ENTITY, PK, RID, STAMP, DEVICE) VALUES (?, ?, ?, ?, ?)", nullptr);
    if (!st) return;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    sqlite3_bind_text(st, 3, row.rid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, row.stamp);
    sqlite3_bind_text(st, 5, row.device.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
}

void dropRow(const std::shared_ptr<coredata::PersistentStore>& store, const std::string& entity, std::int64_t pk) {
    auto* st = store->statement("DELETE FROM ZMIRRORROW WHERE ENTITY = ? AND PK = ?", nullptr);
    if (!st) return;
    sqlite3_bind_text(st, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, pk);
    sqlite3_step(st);
    sqlite3_reset(st);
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

json toJson(const foundation::Value& v) {
    if (v.isNil()) return nullptr;
    if (v.isBool()) return v.asBool();
    if (v.isInt()) return v.asInt();
    if (v.isReal()) return v.asDouble();
    if (v.isDate()) return json{{"$date", v.date()->secondsSince1970}};
    return v.asString();
}

foundation::Value fromJson(const json& j) {
    if (j.is_null()) return {};
    if (j.is_boolean()) return foundation::Value(j.get<bool>());
    if (j.is_number_integer()) return foundation::Value(j.get<long long>());
    if (j.is_number()) return foundation::Value(j.get<double>());
    if (auto date = j.find("$date"); j.is_object() && date != j.end() && date->is_number())
        return foundation::Value(foundation::Date::fromSeconds(date->get<double>()));
    if (j.is_string()) return foundation::Value(j.get<std::string>());
    return {};
}

std::optional<std::filesystem::path> mirrorRoot() {
    auto container = ICloudContainer::containerURL();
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

void writeJournal(const json& records) {
    auto& s = state();
    auto root = mirrorRoot();
    auto ctx = s.context.lock();
    auto store = storeOf(ctx);
    if (!root || !store || records.empty()) return;
    auto dir = *root / s.device;
    if (!files::createDirectories(dir)) return;
    std::int64_t seq = seenSeq(store, s.device) + 1;
    // Another process of the same device may have written meanwhile: take the next free number.
    for (;; ++seq) {
        char name[32];
        std::snprintf(name, sizeof name, "%012lld.json", static_cast<long long>(seq));
        auto text = json{{"device", s.device}, {"seq", seq}, {"records", records}}.dump();
        if (files::atomicCreate(dir / name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) break;
        if (!files::exists(dir / name)) {
            foundation::Log("iCloud journal: cannot write " + (dir / name).string());
            return;
        }
    }
    setSeenSeq(store, s.device, seq);
}

void exportSaved(const ManagedObjectContext::SavedChanges& changes) {
    auto& s = state();
    if (s.importing) return;
    auto ctx = s.context.lock();
    auto store = storeOf(ctx);
    if (!store) return;
    double stamp = foundation::Clock::now().secondsSince1970;
    json records = json::array();
    std::vector<std::pair<std::shared_ptr<ManagedObject>, std::string>> written;
    for (const auto* list : {&changes.inserted, &changes.updated})
        for (const auto& o : *list) {
            auto rid = ridOf(store, *o, stamp, s.device);
            putRow(store, o->entity().name(), o->primaryKey(), Row{rid, stamp, s.device});
            written.emplace_back(o, rid);
        }
    for (const auto& [o, rid] : written) records.push_back(recordOf(store, *o, rid, stamp, s.device));
    for (const auto& [entity, pk] : changes.deleted) {
        auto row = rowFor(store, entity->name(), pk);
        if (!row) continue;
        records.push_back({{"op", "del"}, {"entity", entity->name()}, {"rid", row->rid}, {"stamp", stamp}, {"device", s.device}});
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

// A record's field when it has the expected kind, else the empty one: a
// journal comes from another device and is checked before use.
std::string textField(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}
double numberField(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}
const json& objectField(const json& record, const char* key) {
    static const json empty = json::object();
    auto it = record.find(key);
    return it != record.end() && it->is_object() ? *it : empty;
}

int applyJournal(const std::shared_ptr<ManagedObjectContext>& ctx, const json& records) {
    auto store = storeOf(ctx);
    auto model = ctx->model();
    struct Applied {
        std::shared_ptr<ManagedObject> object;
        const json* record;
        bool isNew;
    };
    std::vector<Applied> applied;
    std::unordered_map<std::string, std::shared_ptr<ManagedObject>> byRid;  // new rows of this journal
    std::vector<std::pair<std::string, std::int64_t>> dropped;
    int count = 0;
    for (const auto& rec : records) {
        if (!rec.is_object()) {
            foundation::Log("iCloud journal: a record that is not an object is skipped");
            continue;
        }
        auto entityName = textField(rec, "entity");
        const auto* entity = model->entity(entityName);
        auto rid = textField(rec, "rid");
        if (!entity || rid.empty()) continue;
        double stamp = numberField(rec, "stamp");
        auto device = textField(rec, "device");
        auto known = pkFor(store, entityName, rid);
        if (known && !later(stamp, device, known->second.stamp, known->second.device)) continue;  // ours is later
        std::shared_ptr<ManagedObject> object = known ? ctx->objectForKey(*entity, known->first) : nullptr;
        if (auto it = byRid.find(entityName + "\n" + rid); !object && it != byRid.end()) object = it->second;
        if (textField(rec, "op") == "del") {
            if (object) {
                ctx->deleteObject(object);
                if (known) dropped.emplace_back(entityName, known->first);
                ++count;
            }
            continue;
        }
        bool isNew = !object;
        if (isNew) {
            object = ctx->insertNewObject(entityName);
            if (!object) continue;
            byRid[entityName + "\n" + rid] = object;
        }
        for (const auto& [key, value] : objectField(rec, "values").items())
            if (entity->attributeIndex(key) >= 0) object->setValue(fromJson(value), key);
        applied.push_back({object, &rec, isNew});
        ++count;
    }
    // Relations once every row of the journal is there.
    for (const auto& a : applied) {
        const auto& entity = a.object->entity();
        for (const auto& [name, target] : objectField(*a.record, "relations").items()) {
            int r = entity.relationshipIndex(name);
            if (r < 0 || entity.relationships()[size_t(r)].toMany) continue;
            std::shared_ptr<ManagedObject> to;
            if (target.is_string()) {
                const auto& destination = entity.relationships()[size_t(r)].destinationEntity;
                auto key = destination + "\n" + target.get<std::string>();
                if (auto it = byRid.find(key); it != byRid.end()) to = it->second;
                else if (auto pk = pkFor(store, destination, target.get<std::string>()))
                    if (const auto* d = model->entity(destination)) to = ctx->objectForKey(*d, pk->first);
            }
            a.object->setValue(coredata::objectValue(to), name);
        }
    }
    if (count == 0) return 0;
    std::lock_guard lock(ctx->lock());
    if (auto error = ctx->save()) {
        foundation::Log("iCloud journal: import failed: " + error->description());
        return -1;
    }
    for (const auto& [entity, pk] : dropped) dropRow(store, entity, pk);
    for (const auto& a : applied)
        putRow(store, a.object->entity().name(), a.object->primaryKey(),
               Row{textField(*a.record, "rid"), numberField(*a.record, "stamp"), textField(*a.record, "device")});
    return count;
}

}  // namespace

void MirroredStoreJournal::attach(const std::shared_ptr<coredata::ManagedObjectContext>& context,
                                  const std::string& device, double interval) {
    detach();
    auto& s = state();
    if (!context || !context->store() || device.empty()) return;
    s.context = context;
    s.device = device;
    prepareTables(context->store());
    context->setSaveObserver([](const ManagedObjectContext::SavedChanges& changes) { exportSaved(changes); });
    if (mirrorRoot()) exportUnwritten(context);
    importNow();
    if (interval > 0)
        s.timer = foundation::RunLoop::main().scheduleTimer(interval, true, [] { importNow(); });
}

void MirroredStoreJournal::detach() {
    auto& s = state();
    if (s.timer) foundation::RunLoop::main().cancel(s.timer);
    if (auto ctx = s.context.lock()) ctx->setSaveObserver(nullptr);
    s = State{};
}

bool MirroredStoreJournal::attached() { return !state().context.expired(); }

int MirroredStoreJournal::importNow() {
    auto& s = state();
    auto ctx = s.context.lock();
    auto root = mirrorRoot();
    if (!ctx || !root || s.importing) return 0;
    auto store = storeOf(ctx);
    auto devices = files::listDirectory(*root);
    if (!devices) return 0;
    // Pending changes of the app stay its own: an import saves only after them.
    if (ctx->hasChanges()) return 0;
    int total = 0;
    s.importing = true;
    for (const auto& device : *devices) {
        if (device == s.device || !files::isDirectory(*root / device)) continue;
        auto names = files::listDirectory(*root / device);
        if (!names) continue;
        std::int64_t seen = seenSeq(store, device);
        for (const auto& name : *names) {
            if (name.size() != 17 || name.substr(12) != ".json") continue;  // temporaries and strangers
            std::int64_t seq = std::strtoll(name.c_str(), nullptr, 10);
            if (seq <= seen) continue;
            auto text = files::readText(*root / device / name);
            auto doc = text ? json::parse(*text, nullptr, false) : json();
            if (doc.is_discarded() || !doc.is_object() || !doc["records"].is_array()) {
                foundation::Log("iCloud journal: unreadable " + (*root / device / name).string());
                break;  // read again next time, in order
            }
            int n = applyJournal(ctx, doc["records"]);
            if (n < 0) break;
            total += n;
            setSeenSeq(store, device, seq);
            seen = seq;
        }
    }
    s.importing = false;
    if (total > 0) postImportEvent();
    return total;
}

void MirroredStoreJournal::syncNow() {
    if (!attached()) return;
    if (importNow() == 0) postImportEvent();
}

}  // namespace cloud
