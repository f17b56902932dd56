#include "shell/AppMain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define LUMADOC_LEAK_CHECK 1
#endif

#include "platform/net/HttpClient.h"
#include "platform/vision/TextRecognizer.h"
#include "platform/foundation/Dispatch.h"

#include "platform/cloud/ICloudContainer.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/HomeLock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "shell/AppDelegate.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQZoomImage.h"
#include "store/DataManager.h"
#include "store/VQiCloudDrive.h"
#include "Tools/Image/ImportQueue.h"
#include "sync/BackupZipping.h"
#include "sync/VQiCloudContainerDrive.h"

bool parseAppOptions(const std::vector<std::string>& args, AppOptions& options, std::string& error) {
    auto value = [&](size_t& i, const std::string& name, std::string& out) {
        const std::string& a = args[i];
        if (a == name) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        }
        out = a.substr(name.size() + 1);
        return true;
    };
    auto is = [](const std::string& a, const std::string& name) { return a == name || a.rfind(name + "=", 0) == 0; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (is(a, "--home")) {
            if (!value(i, "--home", v)) return false;
            options.home = v;
        } else if (is(a, "--device")) {
            if (!value(i, "--device", v)) return false;
            if (!uikit::DeviceProfile::named(v)) {
                error = "unknown device \"" + v + "\" (iphone, iphone-se or ipad)";
                return false;
            }
            options.device = v;
        } else if (is(a, "--icloud")) {
            if (!value(i, "--icloud", v)) return false;
            if (v.empty()) {
                error = "--icloud needs a folder";
                return false;
            }
            options.icloud = std::filesystem::path(v);
        } else if (is(a, "--tracking")) {
            if (!value(i, "--tracking", v)) return false;
            using S = cloud::TrackingManager::Status;
            if (v == "authorized") options.tracking = S::Authorized;
            else if (v == "denied") options.tracking = S::Denied;
            else if (v == "restricted") options.tracking = S::Restricted;
            else if (v == "not-determined") options.tracking = S::NotDetermined;
            else {
                error = "unknown tracking answer \"" + v + "\" (authorized, denied, restricted or not-determined)";
                return false;
            }
        } else {
            options.rest.push_back(a);
        }
    }
    return true;
}

namespace {
// "<home>/vendor-identifier", made on the first run.
std::string installationIdentifier() {
    auto path = foundation::AppPaths::home() / "vendor-identifier";
    if (auto kept = foundation::files::readText(path, 36); kept && kept->size() == 36) return *kept;
    auto made = foundation::makeUUIDString();
    foundation::files::createDirectories(foundation::AppPaths::home());
    if (!foundation::files::atomicWrite(path, made)) foundation::Log("the vendor identifier could not be kept");
    return made;
}
}  // namespace

std::shared_ptr<AppDelegate> AppStart(const AppOptions& options, int* exitStatus) {
    if (exitStatus) *exitStatus = 0;
    auto profile = uikit::DeviceProfile::named(options.device);
    if (!profile) {
        foundation::Tell("Unknown device \"" + options.device + "\"");
        if (exitStatus) *exitStatus = 2;
        return nullptr;
    }
    // One running copy per home, held before anything is written in it.
    const auto home = foundation::AppPaths::resolveHome(options.home);
    const auto lock = foundation::HomeLock::acquire(home);
    if (lock.outcome == foundation::HomeLock::Outcome::InUse) {
        foundation::Tell(foundation::HomeLock::inUseMessage(home, lock));
        if (exitStatus) *exitStatus = kExitHomeInUse;
        return nullptr;
    }
    if (lock.outcome == foundation::HomeLock::Outcome::Unlockable)
        foundation::Tell("the home cannot be locked, so a second copy would not be stopped: " + lock.reason);
    foundation::AppPaths::setHome(home);
    // The vendor identifier names one installation of the app, as it does on
    // a device: each home keeps its own, so two homes are two devices.
    profile->vendorIdentifier = installationIdentifier();
    uikit::DeviceProfile::setCurrent(*profile);

    // The iCloud container: a folder, or none (iCloud unavailable).
    if (options.icloud) {
        foundation::files::createDirectories(*options.icloud);
        cloud::ICloudContainer::setContainerPath(*options.icloud);
        DataManager::setICloudContainerPath(options.icloud->string());
    } else {
        cloud::ICloudContainer::setContainerPath(std::nullopt);
        DataManager::setICloudContainerPath("");
    }
    VQiCloudDrive::install(std::make_shared<VQiCloudContainerDrive>());
    if (options.tracking) cloud::TrackingManager::setAnswer(*options.tracking);

    // The UI kit's process-wide set-up: empty states on every list, the app's
    // overlay settings, and the zoom view known to layouts.
    PlaceHolderView::install();
    VQHUD::configure();
    VQZoomImage::registerLayoutClass();

    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setShared(delegate);
    // The launch handler runs on the main run loop.
    bool launched = false;
    loop.post([&] { launched = delegate->didFinishLaunchingWithOptions(); });
    loop.runUntilIdle();
    if (!launched) {
        if (exitStatus) *exitStatus = delegate->exitStatus().value_or(1);
        AppDelegate::setShared(nullptr);
        return nullptr;
    }
    // With a container, the mirrored store opens now and reads what other
    // devices wrote; its import event reaches the app's observer on the main loop.
    if (options.icloud) DataManager::shareInstance()->context();
    delegate->applicationDidBecomeActive();
    loop.runUntilIdle();
    return delegate;
}

void AppStop(const std::shared_ptr<AppDelegate>& delegate) {
    if (!delegate) return;
    const auto began = std::chrono::steady_clock::now();
    // What the user confirmed just before quitting (an alert's action still
    // in its closing animation, the delayed calls and animations it starts)
    // runs first, on a library the background steps have not yet emptied
    // the temporary folder of.
    uikit::AppLifecycle::finishPendingWork(0);
    // Quitting leaves the foreground as minimising does (once: a window
    // minimised before it was closed has done so already).
    if (!uikit::AppLifecycle::isInBackground()) {
        delegate->applicationWillResignActive();
        delegate->applicationDidEnterBackground();
    }
    // Work nobody confirmed does not hold the close up, and nobody waits
    // for it: text recognition (its results were never saved) stops, its
    // pages under way too; an import not yet reviewed takes no further
    // picture; a backup being zipped stops, its partial archive removed;
    // uploads and downloads under way stop, leaving no partial file under a
    // whole one's name. Their threads end with the process (AppExit).
    const size_t unrecognised = vision::TextRecognitionPool::stopSharedForExit();
    const int unimported = stopImportsForExit();
    const int unzipped = backupzipping::stopForExit();
    net::stopTransfers();
    // Confirmed work still running on the background queues ends before the
    // process does, and what it hands back to the main loop runs, within
    // what is left of the close's bound.
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
    uikit::AppLifecycle::finishPendingWork(std::max(0.1, kCloseSeconds - spent.count()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    char line[192];
    std::snprintf(line, sizeof line,
                  "close: %.3f s (text recognition of %zu pages stopped; import of %d pictures stopped; "
                  "zipping of %d backups stopped)",
                  took.count(), unrecognised, unimported, unzipped);
    foundation::Log(line);
}

void AppExit(int status) {
    AppDelegate::setShared(nullptr);
    // The last references to the store: it closes, its write-ahead log
    // folded into the file.
    DataManager::resetSharedInstance();
    foundation::HomeLock::release();
    std::fflush(nullptr);
#ifdef LUMADOC_LEAK_CHECK
    // Threads still running hold what they use on their stacks: that is no leak.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

int AppMain(const AppOptions& options, const AppWindowHost& host) {
    int status = 0;
    auto delegate = AppStart(options, &status);
    if (!delegate) return status;
    int rc = host ? host(delegate->window) : 0;
    AppStop(delegate);
    return rc;
}
