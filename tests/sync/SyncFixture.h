/*
 * Runs one process as either of two devices by swapping process-wide state: the home path, the
 * container path and the shared DataManager. The constructor fixes the clock, time zone and run
 * loop, then enters home 0, and the destructor undoes these settings. The row helpers write
 * through dm(), so their rows land with whichever home useHome chose last. A test therefore picks
 * the device first, then makes or reads rows.
 */
#pragma once
// Homes for the sync tests: one or two app homes sharing one iCloud
// container folder, switched within the process the way two devices would
// each run their own, with helpers that make saved folders, documents and
// pages through the store's own operations.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/VQiCloudContainerDrive.h"
#include "sync/VQiCloudSync.h"
#include "tests/support/TempHome.h"

class SyncFixture : public ::testing::Test {
protected:
    SyncFixture() {
        // Rows are stamped from Clock::now(), so a virtual clock with a fixed start keeps their
        // dates independent of when the test runs.
        foundation::Clock::useVirtual(foundation::Date{1710495012});
        foundation::Environment::setTimeZone("UTC");
        foundation::RunLoop::main().bindToCurrentThread();
        VQiCloudDrive::install(std::make_shared<VQiCloudContainerDrive>());
        VQiCloudSync::install(nullptr);
        useHome(0);
    }
    ~SyncFixture() override {
        // Queued work is drained while the manager and container paths are still set, and those
        // are cleared afterwards. The temporary directories are members, so they outlive this
        // whole body.
        cloud::MirroredStoreJournal::detach();
        foundation::drainForTests();
        DataManager::resetSharedInstance();
        DataManager::setICloudContainerPath("");
        cloud::ICloudContainer::setContainerPath(std::nullopt);
        VQiCloudDrive::install(nullptr);
        foundation::RunLoop::main().reset();
        foundation::Clock::useReal();
        foundation::Environment::reset();
    }

    // The process becomes device A (0) or B (1): its home, its stores.
    void useHome(int i, bool withContainer = true) {
        // Work queued by the device being left runs before its manager and home are replaced;
        // later it would run under the other device's paths.
        foundation::drainForTests();
        DataManager::resetSharedInstance();
        foundation::AppPaths::setHome(homes[i].path());
        // The index must be 0 or 1: homes has two entries, and any value but 0 is named DEVICE-B.
        VQUserDefaults::SaveData(foundation::Value(i == 0 ? "DEVICE-A" : "DEVICE-B"), "MUUIDStr");
        // The platform layer and DataManager each hold the container path, so both change
        // together. Passing false clears the paths but leaves the folder on disk, so a later call
        // can bring it back.
        cloud::ICloudContainer::setContainerPath(withContainer ? std::optional(container.path()) : std::nullopt);
        DataManager::setICloudContainerPath(withContainer ? container.path().string() : "");
    }

    std::shared_ptr<DataManager> dm() { return DataManager::shareInstance(); }

    static std::vector<std::uint8_t> jpeg(int w = 120, int h = 160) {
        // cv::Mat takes rows before columns, so jpeg(240, 320) gives an image 240 wide and 320
        // high.
        cv::Mat m(h, w, CV_8UC3, cv::Scalar(200, 100, 50));
        return coreimage::Image::fromMat(m)->jpegData(0.9);
    }

    // Saved rows in the active store.
    std::shared_ptr<VqFolder> folder(const std::string& name, const std::shared_ptr<VqFolder>& parent = nullptr) {
        auto f = std::dynamic_pointer_cast<VqFolder>(dm()->insertObjectByTableName("VqFolder"));
        f->setFolderPk(VQUserClass::getUniqueUUID());
        // The parent is recorded twice, as a key here and as a relationship below; a top-level
        // folder has an empty key and no relationship.
        f->setFolderFk(parent ? parent->folderPk() : "");
        f->setName(name);
        f->setIsSave(true);
        f->setCreateDate(foundation::Clock::now());
        f->setModifyDate(foundation::Clock::now());
        if (parent) f->setFather_folder(parent);
        dm()->save();
        foundation::files::createDirectories(f->folderPath());
        return f;
    }

    std::shared_ptr<VqDoc> doc(const std::string& name, const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = std::dynamic_pointer_cast<VqDoc>(dm()->insertObjectByTableName("VqDoc"));
        d->setDocPk(VQUserClass::getUniqueUUID());
        d->setDocFk(in ? in->folderPk() : "");
        d->setName(name);
        d->setIsSave(true);
        d->setCreateDate(foundation::Clock::now());
        d->setModifyDate(foundation::Clock::now());
        if (in) d->setDoc_folder(in);
        dm()->save();
        return d;
    }

    std::shared_ptr<VqFile> page(const std::shared_ptr<VqDoc>& d, std::int64_t order) {
        auto f = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), d, jpeg(240, 320), true, order);
        // A failed image save gives null, so callers check the result before using the page.
        if (!f) return nullptr;
        f->setFilePk(VQUserClass::getUniqueUUID());
        f->setFileFk(d->docPk());
        f->setFile_doc(d);
        f->setIsSave(true);
        f->setModifyDate(foundation::Clock::now());
        dm()->save();
        return f;
    }

    template <class T>
    std::vector<std::shared_ptr<T>> cloudRows(const std::string& format = "", std::vector<foundation::Value> args = {}) {
        // An empty format passes a null predicate, so rows marked isDelete are not filtered out
        // here. A null result becomes an empty vector, which looks the same as no match.
        auto rows = dm()->iCloudDataArrayFromTableName(
            T::kEntityName, format.empty() ? nullptr : coredata::Predicate::withFormat(format, std::move(args)));
        return rows ? coredata::objectsAs<T>(*rows) : std::vector<std::shared_ptr<T>>{};
    }
    template <class T>
    std::vector<std::shared_ptr<T>> localRows() {
        auto rows = dm()->localDataArrayFromTableName(T::kEntityName);
        return rows ? coredata::objectsAs<T>(*rows) : std::vector<std::shared_ptr<T>>{};
    }

    testsupport::TempDir homes[2];
    testsupport::TempDir container;
    foundation::LogCapture log;
};
