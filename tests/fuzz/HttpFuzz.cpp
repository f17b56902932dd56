// The Wi-Fi transfer server as a browser on the network meets it: each input
// is the raw bytes a client sends on one connection to the running server
// over a small library (a folder, a document with a page), with the main
// loop serving "/list" meanwhile. cpp-httplib splits requests and multipart
// bodies; what is fuzzed is our handling of what it hands over: the gate,
// the body reader with its temporary files, and every route. Nothing may
// crash or hang, and no temporary upload file is left behind once the
// answer is sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include <opencv2/core.hpp>

#include "platform/coreimage/Image.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/VQWebTransferServer.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

int serverPort() {
    static int port = [] {
        fuzzing::home();
        VQUserDefaults::SaveData(foundation::Value("FUZZ-DEVICE"), "MUUIDStr");
        auto dm = DataManager::shareInstance();
        auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
        folder->setFolderPk("F0000000-0000-0000-0000-000000000001");
        folder->setFolderFk("");
        folder->setName("Work");
        folder->setIsSave(true);
        auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        doc->setDocPk("D0000000-0000-0000-0000-000000000001");
        doc->setDocFk("");
        doc->setName("Report");
        doc->setIsSave(true);
        dm->save();
        cv::Mat m(16, 12, CV_8UC3, cv::Scalar(200, 100, 50));
        auto bytes = coreimage::Image::fromMat(m)->jpegData(0.9);
        if (auto page = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, doc, bytes, true, 1)) {
            page->setFilePk("P0000000-0000-0000-0000-000000000001");
            page->setFileFk(doc->docPk());
            page->setFile_doc(doc);
            page->setIsSave(true);
            dm->save();
        }
        auto server = VQWebTransferServer::webServer();
        server->setPorts({0});
        server->setMaxBodyBytes(1 << 20);
        if (!server->start()) std::abort();
        return server->port();
    }();
    return port;
}

// Sends the bytes, closes the sending side and reads the answers until the
// server closes the connection, serving the main loop meanwhile.
void exchange(const std::uint8_t* data, std::size_t size) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(serverPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    for (std::size_t sent = 0; sent < size;) {
        auto n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server closed early (a refused request)
        sent += std::size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    char buffer[16384];
    for (;;) {
        foundation::RunLoop::main().runUntilIdle();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2) > 0) {
            auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
        }
        if (std::chrono::steady_clock::now() > deadline) std::abort();  // the server hangs on this input
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    exchange(data, size);
    auto left = foundation::files::listDirectory(foundation::AppPaths::tmp());
    if (left && !left->empty()) std::abort();  // an upload's temporary file outlived its request
    return 0;
}
