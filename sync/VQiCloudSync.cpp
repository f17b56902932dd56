/*
 * Keeps the one sync object the app works through, and answers a successful import of the mirrored
 * store with a merge and then a page file fetch. Calls go through a replaceable shared pointer, so
 * an installed substitute's overrides take effect from the next lookup. The dump wrappers log a
 * failure without reporting it to the caller. The document provider lives outside the sync object
 * and survives its replacement.
 */
#include "sync/VQiCloudSync.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "store/VQUserClass.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "sync/VQBackupText.h"

namespace {
std::shared_ptr<VQiCloudSync>& installed() {
    static std::shared_ptr<VQiCloudSync> s = std::make_shared<VQiCloudSync>();
    return s;
}
}  // namespace

VQiCloudSync& VQiCloudSync::shared() { return *installed(); }

void VQiCloudSync::install(std::shared_ptr<VQiCloudSync> sync) {
    // A reference obtained earlier from shared() dangles after this unless something else owns the
    // old object.
    installed() = sync ? std::move(sync) : std::make_shared<VQiCloudSync>();
}

void VQiCloudSync::restoreiCloudData() {
    if (!VQBackupText::restoreiCloudData()) foundation::Log("iCloudData.txt could not be read into the local store");
}

void VQiCloudSync::backupiCloudData() {
    if (!VQBackupText::backupiCloudData()) foundation::Log("the iCloud store could not be written to iCloudData.txt");
}

namespace {
VQiCloudSync::ShownDocument& shownDocument() {
    static VQiCloudSync::ShownDocument provider;
    return provider;
}
}  // namespace

void VQiCloudSync::setShownDocument(ShownDocument provider) { shownDocument() = std::move(provider); }

void VQiCloudSync::postChangeNotice() {
    // The first test keeps an empty std::function from being called, which would throw.
    std::shared_ptr<VqDoc> doc = shownDocument() ? shownDocument()() : nullptr;
    if (doc) VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(doc));
    else VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQiCloudSync::handleMirroringEvent(const foundation::Notification& note) {
    const auto& event = note.object["event"];
    if (event["type"].asInt() != 1 || !event["succeeded"].asBool()) return;
    auto work = [] {
        // The pass runs in turns and fetches the page files when done; a
        // sync that runs SyncData at once leaves the fetch to this call.
        auto& sync = shared();
        sync.afterSync_ = [] { shared().downloadFils(); };
        sync.SyncData();
        // Empty if SyncData took the callback, so the fetch isn't started twice; otherwise cleared
        // before it runs, so no later SyncData finds it.
        if (auto then = std::exchange(sync.afterSync_, nullptr)) then();
    };
    if (foundation::RunLoop::main().isMainThread()) work();
    else foundation::dispatch_async(foundation::mainQueue(), work);
}
