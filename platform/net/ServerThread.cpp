#include "platform/net/ServerThread.h"

#include <httplib.h>

namespace net {

ServerThread::~ServerThread() { stop(); }

bool ServerThread::start(httplib::Server& server, std::chrono::milliseconds bound) {
    stop();
    server_ = &server;
    finished_ = false;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        finished_ = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!server.is_running() && !finished_) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (server.is_running()) return true;
    stop();
    return false;
}

void ServerThread::stop() {
    if (!thread_.joinable()) return;
    // The listen may not have begun yet: httplib's stop does nothing then,
    // and the listen that begins afterwards would never end. Wait until it
    // runs (or has ended by itself), then stop it once.
    while (!finished_) {
        if (server_->is_running()) {
            server_->stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
    server_ = nullptr;
}

bool ServerThread::running() const { return server_ && !finished_ && server_->is_running(); }

}  // namespace net
