#include "sync/VQiCloudSync.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"

namespace {
std::shared_ptr<VQiCloudSync>& installed() {
    static std::shared_ptr<VQiCloudSync> s = std::make_shared<VQiCloudSync>();
    return s;
}
}  // namespace

VQiCloudSync& VQiCloudSync::shared() { return *installed(); }

void VQiCloudSync::install(std::shared_ptr<VQiCloudSync> sync) {
    installed() = sync ? std::move(sync) : std::make_shared<VQiCloudSync>();
}

void VQiCloudSync::restoreiCloudData() {
    // With no dump there is nothing to reload, placeholder or not.
    auto staged = std::filesystem::path(VQUserClass::lumadocPath()) / "iCloudData.txt";
    auto documents = std::filesystem::path(VQUserClass::MainFilePath()) / "iCloudData.txt";
    if (foundation::files::exists(staged) || foundation::files::exists(documents))
        foundation::Log("restoreiCloudData: reloading from iCloudData.txt is not built yet; the local store is unchanged");
}

void VQiCloudSync::backupiCloudData() {
    foundation::Log("backupiCloudData: writing iCloudData.txt is not built yet; nothing was written");
}

void VQiCloudSync::handleMirroringEvent(const foundation::Notification& note) {
    const auto& event = note.object["event"];
    if (event["type"].asInt() != 1 || !event["succeeded"].asBool()) return;
    auto work = [] {
        shared().SyncData();
        shared().downloadFils();
    };
    if (foundation::RunLoop::main().isMainThread()) work();
    else foundation::dispatch_async(foundation::mainQueue(), work);
}
