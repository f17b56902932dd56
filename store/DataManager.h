#pragma once
// The app's access to its records. Two stores in Documents: "Lumadoc.sqlite"
// (local) and "Lumadoc-iCloud.sqlite" (the mirrored store), each opened on
// first use and kept open for the life of the process. The generic calls go
// to the mirrored store while the settings key "iCloudIsOn" holds "1" and to
// the local store otherwise, read again at every call; the local... and
// iCloud... calls always use the store they name. The same key is the
// iCloud container's write rule (cloud::ICloudContainer), installed with the
// first instance: nothing is written into the container while it is not
// "1". Main thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Predicate.h"

class DataManager {
public:
    using ObjectList = coredata::ObjectList;
    using PredicatePtr = std::shared_ptr<const coredata::Predicate>;
    using SortDescriptors = std::vector<coredata::SortDescriptor>;

    static std::shared_ptr<DataManager> shareInstance();
    // Closes both stores and forgets the instance; the next shareInstance()
    // opens them again (tests, and a home that changed).
    static void resetSharedInstance();
    // Whether the home holds a library: its local store is a file in its
    // Documents folder (checked without opening or making anything).
    static bool holdsLibrary(const std::filesystem::path& home);
    // The iCloud container folder ("" when iCloud is unavailable), for the log.
    static void setICloudContainerPath(std::string path);

    // By the switch.
    std::shared_ptr<coredata::ManagedObject> insertObjectByTableName(const std::string& tableName);
    // The matching rows (unsorted without descriptors: row order, then
    // unsaved inserts); nothing when the fetch failed, never the same as none found.
    std::optional<ObjectList> dataArrayFromTableName(const std::string& tableName, PredicatePtr predicate = nullptr,
                                                     const SortDescriptors& sortDescriptors = {});
    std::shared_ptr<coredata::ManagedObject> objectFromTableName(const std::string& tableName,
                                                                 PredicatePtr predicate = nullptr,
                                                                 const SortDescriptors& sortDescriptors = {});
    // The named properties of the matching rows, without making objects for
    // them (ManagedObjectContext::fetchProperties); nothing when the fetch failed.
    std::optional<coredata::PropertyRows> propertiesFromTableName(const std::string& tableName,
                                                                  const std::vector<std::string>& properties,
                                                                  PredicatePtr predicate = nullptr);
    // The row with that key; null when there is none.
    std::shared_ptr<coredata::ManagedObject> objectWithKeyFromTableName(const std::string& tableName,
                                                                        std::int64_t primaryKey);
    // Whether the store holds changes not yet saved (a save that failed drops them).
    bool hasUnsavedChanges();
    // Deleted at the next save; nothing for null; false (and logged) for a row of the other store.
    bool deleteManageObject(const std::shared_ptr<coredata::ManagedObject>& object);
    void clearWholeTableByName(const std::string& tableName);
    // YES on success ("iCloudLastTime" stamped for the mirrored store); on failure the rows are rolled back and told.
    bool save();

    std::optional<ObjectList> localDataArrayFromTableName(const std::string& tableName, PredicatePtr predicate = nullptr,
                                                          const SortDescriptors& sortDescriptors = {});
    std::optional<ObjectList> iCloudDataArrayFromTableName(const std::string& tableName, PredicatePtr predicate = nullptr,
                                                           const SortDescriptors& sortDescriptors = {});
    // How many rows match, counted in the store without loading them while
    // none of the table has unsaved changes; nothing when the count failed.
    std::optional<std::size_t> localCountFromTableName(const std::string& tableName, PredicatePtr predicate = nullptr);
    std::shared_ptr<coredata::ManagedObject> localObjectFromTableName(const std::string& tableName,
                                                                      PredicatePtr predicate = nullptr,
                                                                      const SortDescriptors& sortDescriptors = {});
    std::shared_ptr<coredata::ManagedObject> iCloudObjectFromTableName(const std::string& tableName,
                                                                       PredicatePtr predicate = nullptr,
                                                                       const SortDescriptors& sortDescriptors = {});
    std::shared_ptr<coredata::ManagedObject> insertLocalObjectByTableName(const std::string& tableName);
    std::shared_ptr<coredata::ManagedObject> insertiCloudObjectByTableName(const std::string& tableName);
    bool localDeleteManageObject(const std::shared_ptr<coredata::ManagedObject>& object);
    bool iCloudDeleteManageObject(const std::shared_ptr<coredata::ManagedObject>& object);
    void localClearWholeTableByName(const std::string& tableName);
    void iCloudClearWholeTableByName(const std::string& tableName);
    bool localSave();
    bool iCloudSave();

    // Saves the store that holds the object: the generic save when that is
    // the active store, else that store's own save. NO for an object of no store.
    bool saveStoreOf(const coredata::ManagedObject& object);
    // Whether the generic calls go to the mirrored store now.
    bool iCloudIsOn() const;

    std::filesystem::path applicationDocumentsDirectory() const;
    // Opens the mirrored store again when it failed to open; logs the error or "(null)".
    void LoadCloudData();

    // The local store and its context; the mirrored container's store and its
    // context. A store that failed to open is null and its context fails
    // every fetch and save.
    std::shared_ptr<coredata::PersistentStore> persistentStoreCoordinator();
    std::shared_ptr<coredata::ManagedObjectContext> localcontext();
    std::shared_ptr<coredata::PersistentStore> privatePersistentStore();
    std::shared_ptr<coredata::ManagedObjectContext> context();

private:
    DataManager() = default;
    void logPaths() const;
    void buildLocal();
    void buildICloud();
    void attachMirrorExchange();
    std::shared_ptr<coredata::ManagedObjectContext> active();
    std::optional<ObjectList> fetchIn(const std::shared_ptr<coredata::ManagedObjectContext>& ctx,
                                      const std::string& tableName, PredicatePtr predicate,
                                      const SortDescriptors& sortDescriptors);
    std::shared_ptr<coredata::ManagedObject> insertIn(const std::shared_ptr<coredata::ManagedObjectContext>& ctx,
                                                      const std::string& tableName);
    bool deleteIn(const std::shared_ptr<coredata::ManagedObjectContext>& ctx,
                  const std::shared_ptr<coredata::ManagedObject>& object);
    void clearIn(const std::shared_ptr<coredata::ManagedObjectContext>& ctx, const std::string& tableName);
    bool saveContext(const std::shared_ptr<coredata::ManagedObjectContext>& ctx);

    std::filesystem::path localPath() const;
    std::filesystem::path iCloudPath() const;

    bool localBuilt_ = false;
    std::shared_ptr<coredata::PersistentStore> localStore_;
    std::shared_ptr<coredata::ManagedObjectContext> localContext_;
    bool iCloudBuilt_ = false;
    std::shared_ptr<coredata::PersistentStore> iCloudStore_;
    std::shared_ptr<coredata::ManagedObjectContext> iCloudContext_;
};
