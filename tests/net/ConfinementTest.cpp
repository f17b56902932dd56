// Tests run confined to this machine: an HTTP request beyond loopback, a
// redirect that leads there, or a desktop program started by the code ends
// the program with the reason, so no test can pass while reaching out.
#include <httplib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/foundation/Confinement.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/OAuth.h"
#include "platform/net/ServerThread.h"
#include "tests/support/TempHome.h"

namespace {

using foundation::Confinement;

// Checks both sides of the confinement: forbidden attempts must end the process with the refusal
// message, and permitted ones must go through. An attempt is a label and a function; the death
// test runs each in a child process that first switches confinement on, so neither the switch nor
// the attempt's side effects reach the parent. The second test runs in its own process and
// therefore turns the switch on and off itself.
struct Attempt {
    const char* what;
    std::function<void()> run;
};

TEST(ConfinementDeathTest, EveryWayOutIsRefused) {
    // The threadsafe style starts the test program afresh for each child instead of only forking,
    // which matters because one attempt starts a server thread. The child runs this test again
    // from its top until it reaches its own death statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir dir;
    const std::vector<Attempt> attempts = {
        {"a sign-in page handed to the browser of a desktop", [] {
             setenv("DISPLAY", ":99", 1);
             foundation::Clock::useReal();
             net::openInBrowser("https://www.dropbox.com/oauth2/authorize?x=1");
         }},
        {"a request to an outside host", [] {
             net::HttpRequest r;
             r.url = "https://api.dropboxapi.com/2/users/get_current_account";
             net::perform(r);
         }},
        {"a request to an outside address with a user and a port", [] {
             net::HttpRequest r;
             r.url = "http://user@10.1.2.3:8080/x";
             net::perform(r);
         }},
        {"a redirect from loopback to an outside address", [] {
             // The first request goes to loopback and is allowed, so the refusal can only come
             // from following the Location header; followRedirects must be on for that. If the
             // server thread does not start, the early return leaves the child alive, and the
             // death check fails rather than passing unnoticed.
             httplib::Server server;
             server.Get("/", [](const httplib::Request&, httplib::Response& res) {
                 res.status = 302;
                 res.set_header("Location", "http://192.0.2.1/");
             });
             int port = server.bind_to_any_port("127.0.0.1");
             net::ServerThread thread;
             if (!thread.start(server)) return;
             net::HttpRequest r;
             r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
             r.followRedirects = true;
             net::perform(r);
         }},
        {"a desktop program", [] { foundation::startProgram({"xdg-open", "file:///tmp"}); }},
        {"a program outside the temporary folder by its path", [] { foundation::startProgram({"/bin/true"}); }},
    };
    for (auto& a : attempts) {
        SCOPED_TRACE(a.what);
        // Dying is not enough: the message must match too, so a crash for another reason fails the
        // test.
        EXPECT_DEATH(
            {
                Confinement::setActiveForTests(true);
                a.run();
            },
            "confined to this machine: refused");
    }
}

TEST(Confinement, LoopbackAndTheTestsOwnStandInsAreAllowed) {
    Confinement::setActiveForTests(true);
    for (auto host : {"127.0.0.1", "127.5.6.7", "localhost", "::1", "[::1]"})
        EXPECT_TRUE(Confinement::isLoopbackHost(host)) << host;
    for (auto host : {"10.0.0.1", "128.0.0.1", "example.com", "", "::2", "localhost.example.com"})
        EXPECT_FALSE(Confinement::isLoopbackHost(host)) << host;
    // A stand-in a test wrote into the temporary folder runs.
    testsupport::TempDir dir;
    auto tool = dir.path() / "recorder";
    std::ofstream(tool) << "#!/bin/sh\nexit 3\n";
    // The script needs the execute permission before it can be started as a program. Its exit code
    // of 3 then shows that the script itself ran.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    int pid = foundation::startProgram({tool.string()});
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    // A request to loopback where nothing listens fails as a request, not as a breach.
    net::HttpRequest r;
    r.url = "http://127.0.0.1:1/nothing";
    r.connectTimeoutSeconds = 5;
    EXPECT_FALSE(net::perform(r).ok());
    Confinement::setActiveForTests(false);
}

}  // namespace
