/*
 * Opens two SQLite record stores, a local one and a mirrored iCloud one, each on first use, and
 * routes record operations to one of them. Methods with no store in their name ask the iCloud
 * switch on each call; the local and iCloud ones go to their store whatever the switch says.
 * Inserts, deletes, clears and saves run through helpers that take a context, and a failed save
 * rolls that context back. A damaged store file is moved aside before a new one is opened, and the
 * outcome is kept in file-level conditions that outlive the calls.
 */
#include "store/UnsavedWork.h"
#include "store/DataManager.h"

#include <ctime>
#include <mutex>

#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/coredata/StoreFileCheck.h"
#include "store/RecordsModel.h"
#include "store/StoreCondition.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqFile.h"
#include "store/WriteFailure.h"

namespace files = foundation::files;
using coredata::ManagedObject;
using coredata::ManagedObjectContext;

namespace {
// Guards gInstance and gICloudContainer. It is not recursive, so nothing that takes it again,
// shareInstance included, may be called while it is held.
std::mutex gInstanceMutex;
std::shared_ptr<DataManager> gInstance;
std::string gICloudContainer;

constexpr const char* kLocalStoreName = "Lumadoc.sqlite";
constexpr const char* kICloudStoreName = "Lumadoc-iCloud.sqlite";
// Written into file names by keepAside and searched for by hasStoreKeptAside; changing it would
// hide the stores already kept aside under the old mark.
constexpr const char* kKeptAsideMark = ".damaged-";

// What opening the stores found; reset with the instance.
StoreCondition gLocalCondition, gICloudCondition;

// Appends to the whole name, extension included, the way SQLite names its side files:
// Lumadoc.sqlite becomes Lumadoc.sqlite-wal.
std::filesystem::path withSuffix(std::filesystem::path p, const std::string& suffix) {
    p += suffix;
    return p;
}

// Moves a damaged store file, with its -wal and -shm, to a new name beside it
// ("Lumadoc.sqlite.damaged-20240315-093012"); the new file name, or nothing
// when it could not be moved whole (then everything is where it was).
std::optional<std::string> keepAside(const std::filesystem::path& file) {
    std::time_t t = static_cast<std::time_t>(foundation::Clock::now().secondsSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // Two files kept aside within the same second share a stamp, so the second gets "-1" at its
    // end, the next "-2", up to "-99". When all hundred names are taken the file stays where it
    // is.
    for (int n = 0; n < 100; ++n) {
        std::string name = file.filename().string() + kKeptAsideMark + stamp + (n ? "-" + std::to_string(n) : "");
        auto target = file.parent_path() / name;
        // SQLite pairs a database with its log by name alone, so a leftover -wal rules a name out
        // just as a store file does.
        if (files::exists(target) || files::exists(withSuffix(target, "-wal"))) continue;
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
        bool ok = true;
        // The main file goes last: by the time the store's own name is free, no old -wal or -shm
        // is left beside it for a new store to pick up.
        for (const char* side : {"-wal", "-shm", ""}) {
            auto from = withSuffix(file, side);
            if (!files::exists(from)) continue;
            auto to = withSuffix(target, side);
            if (!files::renameNoReplace(from, to)) {
                ok = false;
                break;
            }
            moved.emplace_back(from, to);
        }
        if (ok) return name;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) files::renameNoReplace(it->second, it->first);
        return std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

namespace {
// Read from the user defaults on each call, so a flip of the switch counts from the next operation
// on. Only the text "1" means on.
bool switchedOn() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }
}  // namespace

std::shared_ptr<DataManager> DataManager::shareInstance() {
    std::lock_guard lock(gInstanceMutex);
    if (!gInstance) {
        gInstance.reset(new DataManager());
        // iCloud off keeps the library on the device: nothing is written into
        // the container (journals, page files, folders) while the switch is off.
        cloud::ICloudContainer::setWriteRule(switchedOn);
    }
    return gInstance;
}

// The journal lets go of the mirrored context before the instance that owns it is dropped. Whoever
// still holds the old pointer keeps the old instance and its contexts alive. The conditions live
// outside the instance and so are cleared by hand.
void DataManager::resetSharedInstance() {
    cloud::MirroredStoreJournal::detach();
    unsavedwork::endRun();  // the next instance stands for the next launch
    std::lock_guard lock(gInstanceMutex);
    gInstance.reset();
    gLocalCondition = {};
    gICloudCondition = {};
}

void DataManager::setICloudContainerPath(std::string path) {
    std::lock_guard lock(gInstanceMutex);
    gICloudContainer = std::move(path);
}

std::filesystem::path DataManager::applicationDocumentsDirectory() const { return foundation::AppPaths::documents(); }
// Looks for the local store alone: a home that has just the mirrored store file does not count as
// holding a library.
bool DataManager::holdsLibrary(const std::filesystem::path& home) {
    return files::isRegularFile(home / "Documents" / kLocalStoreName);
}

std::filesystem::path DataManager::localPath() const { return applicationDocumentsDirectory() / kLocalStoreName; }
std::filesystem::path DataManager::iCloudPath() const { return applicationDocumentsDirectory() / kICloudStoreName; }

void DataManager::logPaths() const {
    foundation::Log("store path " + localPath().string());
    std::string container;
    {
        std::lock_guard lock(gInstanceMutex);
        container = gICloudContainer;
    }
    foundation::Log("iCloud path " + (container.empty() ? std::string("(null)") : container));
}

namespace {
// Opens a store file, moving a damaged one aside first.
std::shared_ptr<coredata::PersistentStore> openStore(const std::filesystem::path& path, StoreCondition& condition) {
    using State = StoreCondition::State;
    auto inspection = coredata::inspectStoreFile(path, *LumadocModel());
    if (inspection.state == coredata::StoreFileState::Damaged) {
        foundation::Tell(path.filename().string() + " is damaged: " + inspection.reason);
        auto aside = keepAside(path);
        if (!aside) {
            foundation::Tell(path.filename().string() + " could not be moved aside; it is left as it is");
            // While the damaged file occupies the name, no new store can take its place, so none
            // is opened and the condition carries the inspection's reason.
            condition = {State::Unavailable, "", inspection.reason};
            return nullptr;
        }
        foundation::Tell(path.filename().string() + " was kept aside as " + *aside);
        condition = {State::KeptAside, *aside, inspection.reason};
    }
    coredata::Error error;
    auto store = coredata::PersistentStore::open(path, LumadocModel(), &error);
    if (!store) {
        foundation::Log(error.description());
        // A damaged file may have been moved aside just before this failure; its new name is
        // carried over so that it can still be reported.
        condition = {State::Unavailable, condition.keptAsideAs, error.message};
        return nullptr;
    }
    // A new store opened in place of a damaged one stays KeptAside instead of turning into
    // Created, which would hide that the old records are in another file.
    if (condition.state == State::KeptAside) return store;
    // Judged by what the inspection found before the open: a missing file becomes Created, an
    // older store Repaired, and the rest Opened.
    switch (inspection.state) {
        case coredata::StoreFileState::Missing: condition.state = State::Created; break;
        case coredata::StoreFileState::OlderStore: condition.state = State::Repaired; break;
        default: condition.state = State::Opened; break;
    }
    return store;
}
}  // namespace

void DataManager::buildLocal() {
    if (localBuilt_) return;
    // Set before the work, so a failed open is not tried again by later calls. localStore_ then
    // stays null, and the context is still made, over that null store.
    localBuilt_ = true;
    logPaths();
    files::createDirectories(applicationDocumentsDirectory());
    gLocalCondition = {};
    localStore_ = openStore(localPath(), gLocalCondition);
    localContext_ = ManagedObjectContext::make(LumadocModel(), localStore_);
}

// Asks for the store first, because opening it is what fills the condition in. The reference is to
// a file-level object, whose content changes when the shared instance is reset.
const StoreCondition& localStoreCondition() {
    DataManager::shareInstance()->persistentStoreCoordinator();
    return gLocalCondition;
}

const StoreCondition& iCloudStoreCondition() {
    DataManager::shareInstance()->privatePersistentStore();
    return gICloudCondition;
}

const StoreCondition& activeStoreCondition() {
    return DataManager::shareInstance()->iCloudIsOn() ? iCloudStoreCondition() : localStoreCondition();
}

// Goes by the file names in the documents folder, so it also finds stores kept aside in earlier
// runs, which the conditions no longer know of. The mark must follow the store's name directly:
// "Lumadoc.sqlite.damaged-20240315-093012" counts, "Lumadoc.sqlite" does not. A folder that cannot
// be listed gives false.
bool hasStoreKeptAside() {
    auto names = files::listDirectory(foundation::AppPaths::documents());
    if (!names) return false;
    for (const auto& name : *names)
        for (const char* store : {kLocalStoreName, kICloudStoreName})
            if (name.rfind(std::string(store) + kKeptAsideMark, 0) == 0) return true;
    return false;
}

void DataManager::buildICloud() {
    if (iCloudBuilt_) return;
    // As with the local store, this method makes one attempt; LoadCloudData is the way to try
    // again.
    iCloudBuilt_ = true;
    logPaths();
    files::createDirectories(applicationDocumentsDirectory());
    // The first mirrored store starts as a copy of the local one, taken with
    // SQLite's backup so that a store in use is copied consistently. When that
    // fails the mirrored store starts empty.
    if (!files::exists(iCloudPath()) && files::exists(localPath())) {
        coredata::Error error;
        // Has to come before openStore, since once a mirrored file exists the test above rules the
        // copy out. A damaged mirrored file still exists at this point too, so the store that
        // replaces it is not seeded from the local one.
        if (!coredata::PersistentStore::seedByBackup(localPath(), iCloudPath(), &error))
            foundation::Log(std::string(kICloudStoreName) + " could not be seeded from " + kLocalStoreName + ": " +
                            error.description());
    }
    gICloudCondition = {};
    iCloudStore_ = openStore(iCloudPath(), gICloudCondition);
    if (iCloudStore_) foundation::Log("_privatePersistentStore (null)");
    iCloudContext_ = ManagedObjectContext::make(LumadocModel(), iCloudStore_);
    attachMirrorExchange();
}

void DataManager::attachMirrorExchange() {
    // The mirrored store's exchange with other devices goes through the container.
    std::string container;
    {
        std::lock_guard lock(gInstanceMutex);
        container = gICloudContainer;
    }
    // The container path is read when the mirrored store opens, so it has to be set before then.
    // With no path the store works without any exchange.
    if (iCloudStore_ && !container.empty())
        cloud::MirroredStoreJournal::attach(iCloudContext_, VQUserClass::deviceIdentifier(), LumadocPathAttributes());
}

std::shared_ptr<coredata::PersistentStore> DataManager::persistentStoreCoordinator() {
    buildLocal();
    return localStore_;
}

std::shared_ptr<ManagedObjectContext> DataManager::localcontext() {
    buildLocal();
    return localContext_;
}

std::shared_ptr<coredata::PersistentStore> DataManager::privatePersistentStore() {
    buildICloud();
    return iCloudStore_;
}

std::shared_ptr<ManagedObjectContext> DataManager::context() {
    buildICloud();
    return iCloudContext_;
}

bool DataManager::iCloudIsOn() const { return switchedOn(); }

// Chosen anew at each call: two calls around a flip of the switch return different contexts. Work
// that spans several steps should hold on to one context, or use the methods that name their
// store.
std::shared_ptr<ManagedObjectContext> DataManager::active() { return iCloudIsOn() ? context() : localcontext(); }

// A second attempt at a mirrored store that did not open. On success the context made over the
// null store is replaced, so callers that kept the earlier one must ask context() again.
void DataManager::LoadCloudData() {
    buildICloud();
    if (iCloudStore_) {
        foundation::Log("(null)");
        return;
    }
    gICloudCondition = {};
    iCloudStore_ = openStore(iCloudPath(), gICloudCondition);
    foundation::Log(iCloudStore_ ? std::string("(null)") : gICloudCondition.error);
    if (iCloudStore_) {
        iCloudContext_ = ManagedObjectContext::make(LumadocModel(), iCloudStore_);
        attachMirrorExchange();
    }
}

// ---- operations on one context ----

std::optional<DataManager::ObjectList> DataManager::fetchIn(const std::shared_ptr<ManagedObjectContext>& ctx,
                                                            const std::string& tableName, PredicatePtr predicate,
                                                            const SortDescriptors& sortDescriptors) {
    // Nothing means that the fetch failed, an empty list that no row matched. The methods
    // returning lists pass this difference on to their callers.
    coredata::Error error;
    auto rows = ctx->execute({tableName, std::move(predicate), sortDescriptors}, &error);
    if (!rows) foundation::Log("fetch " + tableName + " failed: " + error.description());
    return rows;
}

// The new row lives in the context until a save stores it; if that save fails, the rollback drops
// it again.
std::shared_ptr<ManagedObject> DataManager::insertIn(const std::shared_ptr<ManagedObjectContext>& ctx,
                                                     const std::string& tableName) {
    coredata::Error error;
    auto object = ctx->insertNewObject(tableName, &error);
    if (!object) foundation::Log(error.description());
    return object;
}

// A null object counts as deleted, so the result of a lookup that found nothing can be passed
// straight in. The deletion is pending until the next save, and a failed save restores the object.
bool DataManager::deleteIn(const std::shared_ptr<ManagedObjectContext>& ctx, const std::shared_ptr<ManagedObject>& object) {
    if (!object) return true;
    return ctx->deleteObject(object);
}

void DataManager::clearIn(const std::shared_ptr<ManagedObjectContext>& ctx, const std::string& tableName) {
    auto error = ctx->batchDeleteAll(tableName);
    // The callers get no result, so a failure shows in the log alone; success is logged as
    // "(null)".
    foundation::Log(error ? error->description() : std::string("(null)"));
}

bool DataManager::saveContext(const std::shared_ptr<ManagedObjectContext>& ctx) {
    // Held over the gathering of pages, the save and the rollback, so that another thread taking
    // the same lock cannot change the context between these steps.
    std::lock_guard lock(ctx->lock());
    // The saved pages this save writes into the mirrored store go up once it is stored.
    std::vector<std::shared_ptr<VqFile>> goingUp;
    // Gathered before the save, because afterwards the context no longer lists these objects as
    // inserted or updated. For the local context, or with the switch off, the list stays empty and
    // nothing goes up.
    if (ctx == iCloudContext_ && iCloudIsOn()) {
        goingUp = VQiCloudDrive::savedPagesIn(ctx->insertedObjects());
        auto changed = VQiCloudDrive::savedPagesIn(ctx->updatedObjects());
        goingUp.insert(goingUp.end(), changed.begin(), changed.end());
    }
    auto error = ctx->save();
    if (!error) {
        foundation::Log("保存成功!");
        if (!goingUp.empty()) VQiCloudDrive::pagesSaved(std::move(goingUp));
        return true;
    }
    // What was not stored is not shown either: the context goes back to the
    // store's rows (changes undone, deletions restored, new rows dropped), the
    // user is told, and the screens are drawn again from the store.
    foundation::Log("Unresolved error " + error->description() + ", " + error->userInfoDescription());
    ctx->rollback();
    reportWriteFailure(WriteFailure::Records);
    return false;
}

// ---- by the switch ----

std::shared_ptr<ManagedObject> DataManager::insertObjectByTableName(const std::string& tableName) {
    return insertIn(active(), tableName);
}

std::optional<DataManager::ObjectList> DataManager::dataArrayFromTableName(const std::string& tableName,
                                                                           PredicatePtr predicate,
                                                                           const SortDescriptors& sortDescriptors) {
    return fetchIn(active(), tableName, std::move(predicate), sortDescriptors);
}

std::shared_ptr<ManagedObject> DataManager::objectFromTableName(const std::string& tableName, PredicatePtr predicate,
                                                                const SortDescriptors& sortDescriptors) {
    // The sort order decides which of several matches is returned. A failed fetch and one without
    // matches both give null; a caller that must tell them apart needs the list method.
    auto rows = dataArrayFromTableName(tableName, std::move(predicate), sortDescriptors);
    return rows && !rows->empty() ? rows->front() : nullptr;
}

std::optional<coredata::PropertyRows> DataManager::propertiesFromTableName(const std::string& tableName,
                                                                           const std::vector<std::string>& properties,
                                                                           PredicatePtr predicate) {
    coredata::Error error;
    auto rows = active()->fetchProperties({tableName, std::move(predicate), {}}, properties, &error);
    if (!rows) foundation::Log("fetch " + tableName + " failed: " + error.description());
    return rows;
}

std::shared_ptr<ManagedObject> DataManager::objectWithKeyFromTableName(const std::string& tableName,
                                                                       std::int64_t primaryKey) {
    auto ctx = active();
    // The lookup needs the table's entity from the model, so a context without a model and an
    // unknown table name both give null.
    const auto* entity = ctx->model() ? ctx->model()->entity(tableName) : nullptr;
    return entity ? ctx->objectForKey(*entity, primaryKey) : nullptr;
}

// Asks the active context alone; changes still pending in the other store's context are not
// reported.
bool DataManager::hasUnsavedChanges() { return active()->hasChanges(); }

bool DataManager::deleteManageObject(const std::shared_ptr<ManagedObject>& object) { return deleteIn(active(), object); }

void DataManager::clearWholeTableByName(const std::string& tableName) { clearIn(active(), tableName); }

bool DataManager::save() {
    // Read once, so that the choice of context here and the time recorded below agree even if the
    // switch is flipped during the save.
    bool on = iCloudIsOn();
    bool ok = saveContext(on ? context() : localcontext());
    // Recorded after a successful save of the mirrored store through this method; iCloudSave
    // stores the same context without touching the time.
    if (ok && on) VQUserDefaults::SaveData(foundation::Value(foundation::Clock::now()), "iCloudLastTime");
    return ok;
}

// ---- named stores ----

std::optional<DataManager::ObjectList> DataManager::localDataArrayFromTableName(const std::string& tableName,
                                                                                PredicatePtr predicate,
                                                                                const SortDescriptors& sortDescriptors) {
    return fetchIn(localcontext(), tableName, std::move(predicate), sortDescriptors);
}

std::optional<DataManager::ObjectList> DataManager::iCloudDataArrayFromTableName(const std::string& tableName,
                                                                                 PredicatePtr predicate,
                                                                                 const SortDescriptors& sortDescriptors) {
    return fetchIn(context(), tableName, std::move(predicate), sortDescriptors);
}

// Nothing means that the count failed, which is not the same as 0.
std::optional<std::size_t> DataManager::localCountFromTableName(const std::string& tableName, PredicatePtr predicate) {
    coredata::Error error;
    auto n = localcontext()->count({tableName, std::move(predicate), {}}, &error);
    if (!n) foundation::Log("count " + tableName + " failed: " + error.description());
    return n;
}

std::shared_ptr<ManagedObject> DataManager::localObjectFromTableName(const std::string& tableName, PredicatePtr predicate,
                                                                     const SortDescriptors& sortDescriptors) {
    auto rows = localDataArrayFromTableName(tableName, std::move(predicate), sortDescriptors);
    return rows && !rows->empty() ? rows->front() : nullptr;
}

std::shared_ptr<ManagedObject> DataManager::iCloudObjectFromTableName(const std::string& tableName,
                                                                      PredicatePtr predicate,
                                                                      const SortDescriptors& sortDescriptors) {
    auto rows = iCloudDataArrayFromTableName(tableName, std::move(predicate), sortDescriptors);
    return rows && !rows->empty() ? rows->front() : nullptr;
}

// To be followed by localSave: save() stores the local context only while the switch is off. The
// same holds for the iCloud insert and iCloudSave with the switch on.
std::shared_ptr<ManagedObject> DataManager::insertLocalObjectByTableName(const std::string& tableName) {
    return insertIn(localcontext(), tableName);
}

std::shared_ptr<ManagedObject> DataManager::insertiCloudObjectByTableName(const std::string& tableName) {
    return insertIn(context(), tableName);
}

bool DataManager::localDeleteManageObject(const std::shared_ptr<ManagedObject>& object) {
    return deleteIn(localcontext(), object);
}

bool DataManager::iCloudDeleteManageObject(const std::shared_ptr<ManagedObject>& object) {
    return deleteIn(context(), object);
}

void DataManager::localClearWholeTableByName(const std::string& tableName) { clearIn(localcontext(), tableName); }
void DataManager::iCloudClearWholeTableByName(const std::string& tableName) { clearIn(context(), tableName); }
bool DataManager::localSave() { return saveContext(localcontext()); }
bool DataManager::iCloudSave() { return saveContext(context()); }

// Saves the whole context the object belongs to, with every other change pending in it, and gives
// false for an object that has no context.
bool DataManager::saveStoreOf(const ManagedObject& object) {
    auto ctx = object.managedObjectContext();
    if (!ctx) return false;
    bool on = iCloudIsOn();
    // Compares with the members instead of calling context() or localcontext(), so that the test
    // itself opens no store. The active context goes through save(), which also records the iCloud
    // time; the other one is saved directly.
    if ((on && ctx == iCloudContext_) || (!on && ctx == localContext_)) return save();
    return saveContext(ctx);
}
