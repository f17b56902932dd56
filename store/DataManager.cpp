#include "store/DataManager.h"

#include <mutex>

#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/RecordsModel.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"

namespace files = foundation::files;
using coredata::ManagedObject;
using coredata::ManagedObjectContext;

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<DataManager> gInstance;
std::string gICloudContainer;

constexpr const char* kLocalStoreName = "Lumadoc.sqlite";
constexpr const char* kICloudStoreName = "Lumadoc-iCloud.sqlite";
}  // namespace

std::shared_ptr<DataManager> DataManager::shareInstance() {
    std::lock_guard lock(gInstanceMutex);
    if (!gInstance) gInstance.reset(new DataManager());
    return gInstance;
}

void DataManager::resetSharedInstance() {
    cloud::MirroredStoreJournal::detach();
    std::lock_guard lock(gInstanceMutex);
    gInstance.reset();
}

void DataManager::setICloudContainerPath(std::string path) {
    std::lock_guard lock(gInstanceMutex);
    gICloudContainer = std::move(path);
}

std::filesystem::path DataManager::applicationDocumentsDirectory() const { return foundation::AppPaths::documents(); }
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

void DataManager::buildLocal() {
    if (localBuilt_) return;
    localBuilt_ = true;
    logPaths();
    files::createDirectories(applicationDocumentsDirectory());
    coredata::Error error;
    localStore_ = coredata::PersistentStore::open(localPath(), LumadocModel(), &error);
    if (!localStore_) foundation::Log(error.description());
    localContext_ = ManagedObjectContext::make(LumadocModel(), localStore_);
}

void DataManager::buildICloud() {
    if (iCloudBuilt_) return;
    iCloudBuilt_ = true;
    logPaths();
    files::createDirectories(applicationDocumentsDirectory());
    // The first mirrored store starts as a copy of the local one, taken with
    // SQLite's backup so that a store in use is copied consistently. When that
    // fails the mirrored store starts empty.
    if (!files::exists(iCloudPath()) && files::exists(localPath())) {
        coredata::Error error;
        if (!coredata::PersistentStore::seedByBackup(localPath(), iCloudPath(), &error))
            foundation::Log(std::string(kICloudStoreName) + " could not be seeded from " + kLocalStoreName + ": " +
                            error.description());
    }
    coredata::Error error;
    iCloudStore_ = coredata::PersistentStore::open(iCloudPath(), LumadocModel(), &error);
    foundation::Log(iCloudStore_ ? std::string("_privatePersistentStore (null)") : error.description());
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

bool DataManager::iCloudIsOn() const { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

std::shared_ptr<ManagedObjectContext> DataManager::active() { return iCloudIsOn() ? context() : localcontext(); }

void DataManager::LoadCloudData() {
    buildICloud();
    if (iCloudStore_) {
        foundation::Log("(null)");
        return;
    }
    coredata::Error error;
    iCloudStore_ = coredata::PersistentStore::open(iCloudPath(), LumadocModel(), &error);
    foundation::Log(iCloudStore_ ? std::string("(null)") : error.description());
    if (iCloudStore_) {
        iCloudContext_ = ManagedObjectContext::make(LumadocModel(), iCloudStore_);
        attachMirrorExchange();
    }
}

// ---- operations on one context ----

std::optional<DataManager::ObjectList> DataManager::fetchIn(const std::shared_ptr<ManagedObjectContext>& ctx,
                                                            const std::string& tableName, PredicatePtr predicate,
                                                            const SortDescriptors& sortDescriptors) {
    coredata::Error error;
    auto rows = ctx->execute({tableName, std::move(predicate), sortDescriptors}, &error);
    if (!rows) foundation::Log("fetch " + tableName + " failed: " + error.description());
    return rows;
}

std::shared_ptr<ManagedObject> DataManager::insertIn(const std::shared_ptr<ManagedObjectContext>& ctx,
                                                     const std::string& tableName) {
    coredata::Error error;
    auto object = ctx->insertNewObject(tableName, &error);
    if (!object) foundation::Log(error.description());
    return object;
}

bool DataManager::deleteIn(const std::shared_ptr<ManagedObjectContext>& ctx, const std::shared_ptr<ManagedObject>& object) {
    if (!object) return true;
    return ctx->deleteObject(object);
}

void DataManager::clearIn(const std::shared_ptr<ManagedObjectContext>& ctx, const std::string& tableName) {
    auto error = ctx->batchDeleteAll(tableName);
    foundation::Log(error ? error->description() : std::string("(null)"));
}

bool DataManager::saveContext(const std::shared_ptr<ManagedObjectContext>& ctx) {
    std::lock_guard lock(ctx->lock());
    auto error = ctx->save();
    if (!error) {
        foundation::Log("保存成功!");
        return true;
    }
    // The context is back at its last saved state: the failed changes are
    // gone rather than failing every later save.
    foundation::Log("Unresolved error " + error->description() + ", " + error->userInfoDescription());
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
    auto rows = dataArrayFromTableName(tableName, std::move(predicate), sortDescriptors);
    return rows && !rows->empty() ? rows->front() : nullptr;
}

bool DataManager::deleteManageObject(const std::shared_ptr<ManagedObject>& object) { return deleteIn(active(), object); }

void DataManager::clearWholeTableByName(const std::string& tableName) { clearIn(active(), tableName); }

bool DataManager::save() {
    bool on = iCloudIsOn();
    bool ok = saveContext(on ? context() : localcontext());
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

bool DataManager::saveStoreOf(const ManagedObject& object) {
    auto ctx = object.managedObjectContext();
    if (!ctx) return false;
    bool on = iCloudIsOn();
    if ((on && ctx == iCloudContext_) || (!on && ctx == localContext_)) return save();
    return saveContext(ctx);
}
