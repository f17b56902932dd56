#pragma once
// A fresh app per test: a temporary home, fresh stores, the virtual clock, no
// windows, an empty registry, and recorders in place of the sync services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloud/Analytics.h"
#include "platform/cloud/DropboxClient.h"
#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/TrackingManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Window.h"
#include "shell/AppDelegate.h"
#include "shell/VQControllerClass.h"
#include "shell/VQPlaceholderScreens.h"
#include "shell/ui/VQColor.h"
#include "store/DataManager.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "tests/shell/ScreenDoubles.h"
#include "store/VqFolder.h"
#include "sync/VQWebTransferServer.h"
#include "sync/VQiCloudContainerDrive.h"
#include "sync/VQiCloudSync.h"
#include "tests/support/TempHome.h"

// Counts what the launch and the shells ask of the sync services.
struct RecordingSync : VQiCloudSync {
    // Kept in call order and not cleared by relaunch(), so counts run over the whole test, the
    // launch included.
    std::vector<std::string> calls;
    void restoreiCloudData() override { calls.push_back("restore"); }
    void CopyiCloudToLocal() override { calls.push_back("copy"); }
    void SyncData() override { calls.push_back("sync"); }
    void downloadFils() override { calls.push_back("download"); }
    int count(const std::string& name) const { return int(std::count(calls.begin(), calls.end(), name)); }
};

// Counts the posts of one event and keeps their objects.
struct EventCounter {
    // The observer captures this, so a counter must stay where it was made and not be copied or
    // moved. It counts from its construction on. Because objects is declared before token, the
    // list exists before the observer is registered.
    EventCounter(const std::string& name)
        : token(foundation::NotificationCenter::defaultCenter().addObserver(
              name, [this](const foundation::Notification& n) { objects.push_back(n.object); })) {}
    std::vector<foundation::Value> objects;
    foundation::ObserverToken token;
    int count() const { return int(objects.size()); }
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.reset();
        // With the UTC zone below this is 2024-03-15 09:30:12, so names and dates made from the
        // clock are the same in each run. Time moves on through advance().
        foundation::Clock::useVirtual(foundation::Date{1710495012});
        foundation::Environment::setTimeZone("UTC");
        foundation::Environment::setPreferredLanguages({"en-US"});
        uikit::Application::shared().reset();
        uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makeFixed());
        uikit::View::clearRecordedAnimations();
        useDevice(uikit::DeviceProfile::iphone());
        VQColor::resetAppearanceForTests();
        // Drops a store opened earlier, so that the next use opens one in this test's home.
        DataManager::resetSharedInstance();
        VQControllerClass::resetForTests();
        sync = std::make_shared<RecordingSync>();
        VQiCloudSync::install(sync);
        VQWebTransferServer::install(nullptr);
        cloud::DropboxClientsManager::install(nullptr);
        cloud::TrackingManager::reset();
        // An undecided answer would make the app ask again every second and add requests whenever
        // a test advances the clock.
        cloud::TrackingManager::setAnswer(cloud::TrackingManager::Status::Denied);
        cloud::ICloudContainer::setContainerPath(std::nullopt);
        cloud::Analytics::reset();
        VQiCloudDrive::install(std::make_shared<VQiCloudContainerDrive>());
        VQPlaceholderVC::loadObserver() = nullptr;
        ScreenDouble::install();
    }

    void TearDown() override {
        // Queued work runs first, while the delegate and the installed services are still there
        // for it to use.
        foundation::drainForTests();
        if (delegate && delegate->window) delegate->window->setRootViewController(nullptr);
        delegate.reset();
        AppDelegate::setShared(nullptr);
        uikit::ProgressHUD::shared().resetForTests();
        uikit::Application::shared().reset();
        VQControllerClass::resetForTests();
        VQPlaceholderVC::loadObserver() = nullptr;
        ScreenDouble::uninstall();
        VQiCloudSync::install(nullptr);
        VQWebTransferServer::install(nullptr);
        cloud::DropboxClientsManager::install(nullptr);
        cloud::TrackingManager::reset();
        cloud::ICloudContainer::setContainerPath(std::nullopt);
        cloud::Analytics::reset();
        VQiCloudDrive::install(nullptr);
        DataManager::resetSharedInstance();
        foundation::RunLoop::main().reset();
        foundation::Clock::useReal();
        foundation::Environment::reset();
        VQColor::resetAppearanceForTests();
        uikit::Image::clearNamedCache();
    }

    static void useDevice(const uikit::DeviceProfile& d) {
        uikit::DeviceProfile::setCurrent(d);
        // Images cached under a name for the former device must not be served to the new one.
        uikit::Image::clearNamedCache();
    }

    // Runs the launch handler as the application object does.
    bool launch() {
        delegate = std::make_shared<AppDelegate>();
        // Shared before the handler runs, so launch code that asks for AppDelegate::shared() gets
        // this object.
        AppDelegate::setShared(delegate);
        bool ok = delegate->didFinishLaunchingWithOptions();
        // Runs even when the handler returned false, so work queued by the launch is finished
        // before the test looks.
        idle();
        return ok;
    }
    // A second run of the app on the same home.
    bool relaunch() {
        // The old shell goes before the new launch, in TearDown's order. The home, the clock and
        // the installed services stay, and dropping the shared store makes the new run read what
        // was really saved.
        if (delegate && delegate->window) delegate->window->setRootViewController(nullptr);
        delegate.reset();
        uikit::Application::shared().reset();
        VQControllerClass::resetForTests();
        DataManager::resetSharedInstance();
        return launch();
    }

    static void idle() {
        // Background work is drained first, since it may change views or queue work on the main
        // loop. Layout comes next, and the last step runs what the layout itself queued.
        foundation::drainForTests();
        uikit::Application::shared().layoutAll();
        foundation::RunLoop::main().runUntilIdle();
    }
    static void advance(double seconds) {
        foundation::RunLoop::main().advance(seconds);
        idle();
    }

    static std::shared_ptr<DataManager> dm() { return DataManager::shareInstance(); }
    template <class T>
    static std::shared_ptr<T> insert() {
        // The result is null when the object made for the table is not a T. The helpers below use
        // it without a check.
        return std::dynamic_pointer_cast<T>(dm()->insertObjectByTableName(T::kEntityName));
    }
    // A saved folder and a saved document (in the folder when one is given).
    static std::shared_ptr<VqFolder> savedFolder(const std::string& key, const std::string& name) {
        auto f = insert<VqFolder>();
        f->setFolderPk(key);
        f->setName(name);
        // Sets the row's flag but does not write the store; a test that needs the row on disk
        // calls dm()->save() itself.
        f->setIsSave(true);
        return f;
    }
    static std::shared_ptr<VqDoc> savedDoc(const std::string& key, const std::string& name,
                                           const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = insert<VqDoc>();
        d->setDocPk(key);
        d->setName(name);
        d->setIsSave(true);
        // The link is set twice, as the folder's key and as the object, and the two must agree.
        // Without a folder the document stays at the top level.
        if (in) {
            d->setDocFk(in->folderPk());
            d->setDoc_folder(in);
        }
        return d;
    }
    static foundation::Value setting(const std::string& key) { return VQUserDefaults::GetDataforKey(key); }
    // Takes the key first, while SaveData takes the value first.
    static void set(const std::string& key, const foundation::Value& v) { VQUserDefaults::SaveData(v, key); }

    // Valid only after launch(), since both the delegate and its window are dereferenced without a
    // check.
    uikit::Window& window() { return *delegate->window; }

    // Declared first, so it exists before the other members and before SetUp opens anything, and
    // is destroyed last.
    testsupport::TempHome home;
    foundation::LogCapture log;
    std::shared_ptr<RecordingSync> sync;
    std::shared_ptr<AppDelegate> delegate;
};
