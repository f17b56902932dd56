// Downloads into a file and the stop at the program's end: a whole answer
// lands under the file's name, one cut short leaves nothing that looks
// whole, and a stop ends a transfer under way and fails those after it.
// The stop is for good, so these tests have a program of their own.
#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TempHome.h"
#include "tests/support/Wait.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServerThread.h"

namespace {

// A loopback server: /whole answers at once; /slow sends a first part, then
// holds the rest back until `release`.
struct Server {
    httplib::Server http;
    net::ServerThread thread;
    int port = 0;
    std::atomic<bool> firstPartSent{false}, release{false};
    Server() {
        http.Get("/whole", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(10000, 'w'), "application/zip");
        });
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(200000, "application/zip", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    std::string part(1000, 's');
                    sink.write(part.data(), part.size());
                    firstPartSent = true;
                    return true;
                }
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return false;  // the rest never comes
            });
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread.start(http);
    }
    ~Server() {
        release = true;
        http.stop();
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST(TransferStop, AWholeAnswerLandsUnderItsNameAndACutOneLeavesNothing) {
    Server server;
    testsupport::TempDir dir;
    struct Case {
        const char* path;
        bool whole;
    };
    for (const Case c : {Case{"/whole", true}, Case{"/slow", false}}) {
        SCOPED_TRACE(c.path);
        net::HttpRequest request;
        request.url = server.url(c.path);
        request.responseFile = dir.path() / "Lumadoc.zip";
        server.release = !c.whole;  // the slow answer ends short at once
        auto response = net::perform(request);
        EXPECT_EQ(response.ok(), c.whole) << response.error;
        EXPECT_EQ(std::filesystem::exists(dir.path() / "Lumadoc.zip"), c.whole);
        if (c.whole) {
            EXPECT_EQ(std::filesystem::file_size(dir.path() / "Lumadoc.zip"), 10000u);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "Lumadoc.zip.part"));
        std::filesystem::remove(dir.path() / "Lumadoc.zip");
    }
}

TEST(TransferStop, TheStopEndsATransferUnderWayAndFailsLaterOnes) {
    Server server;
    testsupport::TempDir dir;
    net::HttpRequest request;
    request.url = server.url("/slow");
    request.responseFile = dir.path() / "Lumadoc.zip";
    net::HttpResponse response;
    std::atomic<bool> done{false};
    std::thread transfer([&] {
        response = net::perform(request);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return server.firstPartSent.load(); }));
    net::stopTransfers();
    // Without the stop the transfer would wait for the rest of the answer for ever.
    EXPECT_TRUE(testsupport::waitFor([&] { return done.load(); }));
    server.release = true;
    transfer.join();
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Lumadoc.zip"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Lumadoc.zip.part"));

    net::HttpRequest later;
    later.url = server.url("/whole");
    later.responseFile = dir.path() / "later.zip";
    EXPECT_FALSE(net::perform(later).ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "later.zip"));
}

}  // namespace
