#pragma once
// An httplib server listening on a thread of its own. The server is running
// when start() returns (or start() says it could not be), and stop() ends it
// whatever state it is in: a stop that comes before the listen has begun
// waits for it to begin and then ends it, so no listen is left behind
// forever and no join waits on one.
#include <atomic>
#include <chrono>
#include <thread>

namespace httplib {
class Server;
}

namespace net {

class ServerThread {
public:
    ServerThread() = default;
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // Listens on a server already bound to its port. True once it accepts
    // connections; false when the listen ended or had not begun within the
    // bound (the thread is then stopped and joined).
    bool start(httplib::Server& server, std::chrono::milliseconds bound = std::chrono::seconds(30));
    // Ends the listen and joins the thread; does nothing when none runs.
    void stop();
    bool running() const;

private:
    httplib::Server* server_ = nullptr;
    std::thread thread_;
    std::atomic<bool> finished_{true};
};

}  // namespace net
