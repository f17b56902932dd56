// Servers started and dropped at once, many times, with every core busy:
// a stop that comes before the listen has begun must still end it, and no
// join may wait forever.
#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/net/HttpServer.h"
#include "platform/net/OAuth.h"
#include "platform/net/ServerThread.h"

namespace {

// Busy threads on every core for as long as it lives.
class CpuLoad {
public:
    CpuLoad() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!stop_) x = x + 1;
            });
    }
    ~CpuLoad() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct Kind {
    const char* name;
    std::function<void(int round)> startAndDrop;
};

TEST(StartStop, EachServerStartedAndDroppedAtOnceUnderLoadEnds) {
    CpuLoad load;
    const std::vector<Kind> kinds = {
        {"the sign-in listener",
         [](int round) {
             net::LoopbackListener listener;
             ASSERT_TRUE(listener.start([](const std::string&) {}));
             ASSERT_GT(listener.port(), 0);
             if (round % 2) listener.stop();  // else the destructor stops it
         }},
        {"an httplib server on its thread, stopped before it could listen",
         [](int) {
             httplib::Server server;
             ASSERT_GT(server.bind_to_any_port("127.0.0.1"), 0);
             net::ServerThread thread;
             thread.start(server, std::chrono::milliseconds(0));  // returns before the listen began, or just after
             thread.stop();
             EXPECT_FALSE(server.is_running());
         }},
        {"the Wi-Fi transfer server",
         [](int) {
             net::HttpServer::Options options;
             options.workers = 2;
             net::HttpServer server(options);
             std::string error;
             ASSERT_TRUE(server.start({0}, &error)) << error;
             EXPECT_TRUE(server.isRunning());
             server.stop();
         }},
    };
    for (auto& kind : kinds)
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
            kind.startAndDrop(round);
            if (HasFatalFailure()) return;
        }
}

TEST(StartStop, TheListenerAnswersWhenStartReturnsAndTakesOneReturn) {
    std::vector<std::string> returns;
    std::mutex m;
    net::LoopbackListener listener;
    ASSERT_TRUE(listener.start([&](const std::string& target) {
        std::lock_guard lock(m);
        returns.push_back(target);
    }));
    // No wait: the listener is serving when start returns.
    net::HttpRequest first;
    first.url = listener.redirectURI() + "done?code=abc&state=s";
    EXPECT_EQ(net::perform(first).status, 200);
    net::HttpRequest again = first;
    EXPECT_EQ(net::perform(again).status, 410);
    net::HttpRequest other;
    other.url = listener.redirectURI() + "favicon.ico";
    EXPECT_EQ(net::perform(other).status, 404);
    std::lock_guard lock(m);
    EXPECT_EQ(returns, std::vector<std::string>{"/done?code=abc&state=s"});
}

}  // namespace
