#pragma once
// The Wi-Fi transfer server, as the lifecycle starts and stops it.
//
// PLACEHOLDER until the Wi-Fi transfer work builds the HTTP server: start
// marks it running and serves nothing.
#include <memory>
#include <string>

class VQWebTransferServer {
public:
    explicit VQWebTransferServer(std::string uploadDirectory) : uploadDirectory_(std::move(uploadDirectory)) {}
    virtual ~VQWebTransferServer() = default;

    virtual bool isRunning() const { return running_; }
    virtual void start();
    virtual void stop();
    const std::string& uploadDirectory() const { return uploadDirectory_; }

    // The app's one server, made on first use with the top-level documents
    // folder as its upload directory.
    static std::shared_ptr<VQWebTransferServer> webServer();
    static void install(std::shared_ptr<VQWebTransferServer> server);  // tests; nullptr forgets it

private:
    std::string uploadDirectory_;
    bool running_ = false;
};
