// The embedded server over real sockets on 127.0.0.1: what it does with
// slow, malformed and hostile requests, and that it goes on serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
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
#include "tests/support/Wait.h"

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
    // Every slow client is taken in and sending before the normal one comes.
    ASSERT_TRUE(testsupport::waitFor([&] { return server->connectionCounts().accepted >= 100; }));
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

// A body over the cap is answered 413 at once, before any of it comes and
// whatever its size, and the client reads the answer even when it goes on
// sending the body; a body at the cap is read.
TEST_F(Server, BodiesOverTheCapAreRefusedAtOnce) {
    net::HttpServer::Options options;
    options.maxBodyBytes = 1000;
    options.bodyGrace = 60s;  // a server that waited for the body would answer nothing within the read bound
    start(options);
    const std::string head = "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* name;
        std::string length;
        std::string body;  // sent after the head, at once
        const char* status;
    } cases[] = {
        {"one byte over", "1001", "", "HTTP/1.1 413"},
        {"far over", "2147483648", "", "HTTP/1.1 413"},
        {"beyond any number", "99999999999999999999999", "", "HTTP/1.1 413"},
        {"over, the body sent anyway", "200000", "a=" + std::string(199998, 'x'), "HTTP/1.1 413"},
        {"at the cap", "1000", "a=" + std::string(998, 'x'), "HTTP/1.1 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = connectTo(server->port());
        ASSERT_GE(fd, 0);
        const std::string request = head + "Content-Length: " + c.length + "\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::thread body([&] { ::send(fd, c.body.data(), c.body.size(), MSG_NOSIGNAL); });
        std::string answer;
        char buffer[4096];
        for (ssize_t n; answer.size() < 12 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, std::size_t(n));
        body.join();
        ::close(fd);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 200);
    }
}

// An accept that fails because the process is out of file handles is tried
// again a moment later, not at once over and over; once handles are free
// the waiting client is served.
TEST_F(Server, AFailedAcceptDoesNotSpin) {
    net::HttpServer::Options options;
    start(options);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // No new descriptor can be made: the lowest free number is the limit.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit none{rlim_t(lowest), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(server->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const bool failed = connected && testsupport::waitFor([&] { return server->connectionCounts().acceptFailures > 0; });
    // How often it tries while nothing changes: a spinning accept makes
    // thousands of tries in this time, one that waits a few.
    const long before = server->connectionCounts().acceptFailures;
    std::this_thread::sleep_for(1s);
    const long tries = server->connectionCounts().acceptFailures - before;
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(failed);
    EXPECT_LE(tries, 10);
    const std::string request = "GET /ping HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
    timeval tv{60, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, std::size_t(n));
    ::close(client);
    EXPECT_NE(answer.find("pong"), std::string::npos) << answer;
}

// Clients beyond the connection limit are refused at once, the ones held
// are served, and a client after them is served once they are gone.
TEST_F(Server, ConnectionsBeyondTheLimitAreRefusedAtOnce) {
    net::HttpServer::Options options;
    options.maxConnections = 8;
    start(options);
    EXPECT_EQ(server->connectionCounts().limit, 8);
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) idle.push_back(connectTo(server->port()));
    ASSERT_TRUE(testsupport::waitFor([&] {
        auto c = server->connectionCounts();
        return c.accepted + c.refused >= 20;
    }));
    auto counts = server->connectionCounts();
    EXPECT_EQ(counts.accepted, 8);
    EXPECT_EQ(counts.refused, 12);
    // The refused ones read a 503 (or the close) at once; the held ones nothing yet.
    int refused = 0;
    for (int fd : idle) {
        char buffer[64] = {};
        if (::recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT) > 0 && std::string(buffer).rfind("HTTP/1.1 503", 0) == 0)
            ++refused;
    }
    EXPECT_EQ(refused, 12);
    for (int fd : idle) ::close(fd);
    ASSERT_TRUE(testsupport::waitFor([&] { return server->connectionCounts().open == 0; }));
    auto answer = roundTrip(server->port(), "GET /ping HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_NE(answer.find("pong"), std::string::npos) << answer;
}

// Browsers write '"', CR and LF in a multipart name as %22, %0D and %0A and
// leave '%' itself alone: exactly those three come back.
TEST(MultipartNames, TheThreeEscapesBrowsersWriteAreReadBack) {
    struct Case {
        const char* sent;
        const char* meant;
    } cases[] = {
        {"a %22q%22.txt", "a \"q\".txt"},
        {"line%0Aone%0D%0Atwo.txt", "line\none\r\ntwo.txt"},
        {"lower %0a%0d%22.txt", "lower \n\r\".txt"},
        {"100%.txt", "100%.txt"},
        {"%2522 %41 %2F.txt", "%2522 %41 %2F.txt"},  // no other escape is undone
        {"end%2", "end%2"},
        {"end%", "end%"},
        {"合同 %22最终%22 版.pdf", "合同 \"最终\" 版.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::decodeMultipartName(c.sent), c.meant) << c.sent;
}

// What an upload cut short leaves (the file being streamed when the process
// ended) is what the next run removes; files that only look like it stay.
TEST_F(Server, AnUploadCutShortLeavesOnlyWhatTheNextRunRemoves) {
    net::HttpServer::Options options;
    options.uploadTempDirectory = dir / "tmp";
    server = std::make_unique<net::HttpServer>(options);
    server->route("POST", "/upload", [](const net::ServerRequest&) { return net::ServerResponse::text(200, "{}"); });
    ASSERT_TRUE(server->start({0}));
    int fd = connectTo(server->port());
    ASSERT_GE(fd, 0);
    const std::string part = "--b\r\nContent-Disposition: form-data; name=\"files[]\"; filename=\"scan.jpg\"\r\n\r\n" +
                             std::string(100, 's');
    const std::string head = "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                             "Content-Length: 100000\r\n\r\n";
    ::send(fd, (head + part).data(), head.size() + part.size(), MSG_NOSIGNAL);
    std::string partial;
    ASSERT_TRUE(testsupport::waitFor([&] {
        std::error_code ec;
        for (fs::directory_iterator it(options.uploadTempDirectory, ec), end; !ec && it != end; it.increment(ec))
            partial = it->path().filename().string();
        return !partial.empty();
    }));
    ::close(fd);
    server->stop();

    // The next run's temporary folder: the partial file as it was left, beside look-alikes.
    auto left = dir / "next";
    const std::string folder = "upload-2F8A12B4-3C5D-4E6F-8A9B-0C1D2E3F4A5B";
    fs::create_directories(left / folder);
    auto write = [&](const std::string& name) { std::ofstream(left / name) << "kept"; };
    const std::string uuid = "0F8A12B4-3C5D-4E6F-8A9B-0C1D2E3F4A5B";
    for (const auto& name : {partial, "upload-" + uuid})
        write(name);
    const std::string kept[] = {"upload-notes.txt", "upload-" + uuid + ".jpg", uuid, "Upload-" + uuid,
                                "upload-" + uuid.substr(1)};
    for (const auto& name : kept) write(name);
    fs::create_symlink(file, left / "upload-1F8A12B4-3C5D-4E6F-8A9B-0C1D2E3F4A5B");

    EXPECT_EQ(net::HttpServer::removeLeftUploadFiles(left), 2);
    EXPECT_FALSE(fs::exists(left / partial)) << partial;
    EXPECT_FALSE(fs::exists(left / ("upload-" + uuid)));
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(left / name)) << name;
    EXPECT_TRUE(fs::is_directory(left / folder));
    EXPECT_TRUE(fs::is_symlink(left / "upload-1F8A12B4-3C5D-4E6F-8A9B-0C1D2E3F4A5B"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(net::HttpServer::removeLeftUploadFiles(dir / "missing"), 0);
}
