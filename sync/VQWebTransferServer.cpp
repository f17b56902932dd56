#include "sync/VQWebTransferServer.h"

#include "platform/foundation/Log.h"
#include "store/VQUserClass.h"

namespace {
std::shared_ptr<VQWebTransferServer>& installed() {
    static std::shared_ptr<VQWebTransferServer> s;
    return s;
}
}  // namespace

std::shared_ptr<VQWebTransferServer> VQWebTransferServer::webServer() {
    auto& s = installed();
    if (!s) s = std::make_shared<VQWebTransferServer>(VQUserClass::DocumentPath());
    return s;
}

void VQWebTransferServer::install(std::shared_ptr<VQWebTransferServer> server) { installed() = std::move(server); }

void VQWebTransferServer::start() {
    running_ = true;
    foundation::Log("Wi-Fi transfer server: not built yet, nothing is served");
}

void VQWebTransferServer::stop() { running_ = false; }
