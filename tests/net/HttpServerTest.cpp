// The embedded server over real sockets on 127.0.0.1: what it does with
// slow, malformed and hostile requests, and that it goes on serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/net/HttpServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Sends the bytes and reads until the server closes (or 5 s pass).
std::string roundTrip(int port, const std::string& request) {
    int fd = connectTo(port);
    if (fd < 0) return {};
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, std::size_t(n));
    ::close(fd);
    return answer;
}

struct Server : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("http-server-" + std::to_string(::getpid()));
    fs::path file = dir / "page.jpg";
    std::unique_ptr<net::HttpServer> server;

    void SetUp() override {
        fs::create_directories(dir);
        std::ofstream(file, std::ios::binary) << std::string(1000, 'p');
    }
    void TearDown() override {
        if (server) server->stop();
        fs::remove_all(dir);
    }
    void start(net::HttpServer::Options options = {}) {
        server = std::make_unique<net::HttpServer>(std::move(options));
        server->route("GET", "/ping", [](const net::ServerRequest&) { return net::ServerResponse::text(200, "pong"); });
        server->route("GET", "/file", [this](const net::ServerRequest&) {
            net::ServerResponse r;
            r.file = file;
            return r;
        });
        server->route("GET", "/throws", [](const net::ServerRequest&) -> net::ServerResponse {
            throw std::runtime_error("handler fault");
        });
        server->route("POST", "/echo", [](const net::ServerRequest& r) {
            return net::ServerResponse::text(200, r.formValue("a"));
        });
        ASSERT_TRUE(server->start({0}));
    }
};

}  // namespace

// A hundred clients sending their headers a line at a time hold no worker:
// a normal request is answered at once, and each slow one is answered 408
// and closed when its head deadline passes.
TEST_F(Server, SlowClientsDoNotKeepOthersWaiting) {
    net::HttpServer::Options options;
    options.workers = 4;
    options.headDeadline = 1500ms;
    start(options);
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        int fd = connectTo(server->port());
        ASSERT_GE(fd, 0);
        ::send(fd, "GET /ping HTTP/1.1\r\n", 20, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int round = 0; round < 40 && !done; ++round) {
            for (int fd : slow) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
            std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(300ms);  // every slow client is connected and sending
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(1, 0);
    const auto before = std::chrono::steady_clock::now();
    auto answer = client.Get("/ping");
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "pong");
    EXPECT_LT(took, 1s);
    // The clients stop sending well before their deadline, so the server
    // has read everything when it answers and closes.
    done = true;
    trickle.join();
    int timedOut = 0;
    for (int fd : slow) {
        char buffer[64] = {};
        if (::recv(fd, buffer, sizeof buffer - 1, 0) > 0 && std::string(buffer).rfind("HTTP/1.1 408", 0) == 0) ++timedOut;
        ::close(fd);
    }
    EXPECT_EQ(timedOut, 100);
}

TEST_F(Server, HostileRequestsAreRefusedAndTheServerGoesOn) {
    start();
    const int port = server->port();
    // A handler that throws: 500, nothing of the fault sent out.
    auto thrown = roundTrip(port, "GET /throws HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(thrown.rfind("HTTP/1.1 500", 0), 0u) << thrown;
    EXPECT_EQ(thrown.find("handler fault"), std::string::npos);
    // Two different body lengths: 400 before the body is read, connection closed.
    auto conflicting = roundTrip(port, "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                      "Content-Length: 3\r\nContent-Length: 30\r\n\r\na=1");
    EXPECT_EQ(conflicting.rfind("HTTP/1.1 400", 0), 0u) << conflicting;
    EXPECT_EQ(conflicting.find("HTTP/1.1", 5), std::string::npos);  // nothing after it was served
    // The same length twice is one length.
    auto repeated = roundTrip(port, "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: 3\r\nContent-Length: 3\r\nConnection: close\r\n\r\na=1");
    EXPECT_EQ(repeated.rfind("HTTP/1.1 200", 0), 0u) << repeated;
    // Ranges are not served: the whole file, 200, no Content-Range, as many bytes as promised.
    for (const char* range : {"bytes=0-9", "bytes=5000-6000", "bytes=990-"}) {
        auto r = roundTrip(port, std::string("GET /file HTTP/1.1\r\nHost: a\r\nConnection: close\r\nRange: ") + range + "\r\n\r\n");
        EXPECT_EQ(r.rfind("HTTP/1.1 200", 0), 0u) << range << "\n" << r.substr(0, 300);
        EXPECT_EQ(r.find("Content-Range"), std::string::npos) << range;
        EXPECT_NE(r.find("Content-Length: 1000\r\n"), std::string::npos) << range;
        const auto body = r.find("\r\n\r\n");
        EXPECT_EQ(r.size() - body - 4, 1000u) << range;
    }
    // A head that never ends is cut off, not kept in memory.
    const std::string start = "GET /ping HTTP/1.1\r\n";
    auto endless = roundTrip(port, start + std::string(64 * 1024 + 1 - start.size(), 'x'));
    EXPECT_EQ(endless.rfind("HTTP/1.1 431", 0), 0u);
    // After all of it, a kept-alive client is served request after request.
    httplib::Client client("127.0.0.1", port);
    for (int i = 0; i < 3; ++i) {
        auto r = client.Get("/ping");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "pong");
    }
}

// Clients that send a request's head and then drip its body, or send
// nothing more, hold no more than the body workers, each no longer than its
// body's deadline (a grace after the head, then a least rate): a listing is
// answered while they drip, and every one of them is cut off while it still
// drips. A body sent whole is read as before.
TEST_F(Server, DrippedBodiesDoNotKeepOthersWaiting) {
    net::HttpServer::Options options;
    options.workers = 4;
    options.bodyGrace = 300ms;
    options.minBodyBytesPerSecond = 1000;  // a drip of 20 bytes a second falls behind at once
    options.ioTimeout = 30s;               // each read is short: only the body's deadline cuts them
    const std::string head = "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* name;
        std::string request;  // sent at once
        std::string drip;     // then one byte of it every 50 ms, over and over
    } cases[] = {
        {"a length", head + "Content-Length: 100000\r\n\r\na=", "1"},
        {"chunks", head + "Transfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n"},
        {"silence", head + "Content-Length: 10\r\n\r\n", ""},
        {"a put", "PUT /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\n", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(options);
        std::vector<int> dripping;
        for (int i = 0; i < 40; ++i) {
            int fd = connectTo(server->port());
            ASSERT_GE(fd, 0);
            ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
            dripping.push_back(fd);
        }
        std::atomic<bool> done{false};
        std::thread drip([&] {
            for (std::size_t at = 0; !done; ++at) {
                if (!c.drip.empty())
                    for (int fd : dripping) ::send(fd, &c.drip[at % c.drip.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(50ms);
            }
        });
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(10, 0);  // generous for a loaded machine; without the bound it never comes
        auto answer = client.Get("/ping");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "pong");
        // Each dripping request ends while it still drips: an answer, then the close.
        int ended = 0;
        for (int fd : dripping) {
            timeval tv{20, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buffer[512];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            }
            if (n == 0 || (n < 0 && errno == ECONNRESET)) ++ended;
        }
        EXPECT_EQ(ended, 40);
        done = true;
        drip.join();
        for (int fd : dripping) ::close(fd);
        // A body sent whole is read and answered.
        auto whole = roundTrip(server->port(), head + "Content-Length: 3\r\nConnection: close\r\n\r\na=7");
        EXPECT_NE(whole.find("\r\n\r\n7"), std::string::npos) << whole;
        server->stop();
    }
}
