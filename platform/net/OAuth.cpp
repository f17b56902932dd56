/*
 * Supplies the local half of a browser sign-in: tokens made from OpenSSL's random bytes, a small
 * HTTP server for the browser's return, and the launch of the browser. start() has to come before
 * redirectURI(), because the port is chosen when the socket is bound. The return reaches the
 * caller's block on a server thread, not on the thread that called start().
 */
#include "platform/net/OAuth.h"

#include <httplib.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Handoff.h"
#include "platform/foundation/Confinement.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServerThread.h"

namespace net {

// Three bytes become four characters of six bits each; one or two bytes left over give two or
// three characters. The single byte 0xFF is shifted to 0xFF0000, whose top two groups are 63 and
// 48, which gives "_w".
std::string base64url(const unsigned char* data, std::size_t size) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (size - i == 1) {
        unsigned v = data[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
    } else if (size - i == 2) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
    }
    return out;
}

// Empty when the random generator fails. 32 bytes give 43 characters: 40 for the first 30 bytes
// and 3 for the last two.
std::string randomToken(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), int(buf.size())) != 1) return {};
    return base64url(buf.data(), buf.size());
}

std::string PKCE::challengeFor(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url(digest, sizeof digest);
}

PKCE PKCE::make() {
    PKCE p;
    p.verifier = randomToken(48);  // 64 characters
    p.challenge = challengeFor(p.verifier);
    return p;
}

struct LoopbackListener::Impl {
    httplib::Server server;
    ServerThread thread;  // declared after the server: stopped before it goes
    int port = 0;
    std::atomic<bool> answered{false};
    ReturnBlock onReturn;
};

LoopbackListener::LoopbackListener() : impl_(std::make_unique<Impl>()) {}
LoopbackListener::~LoopbackListener() { stop(); }

bool LoopbackListener::start(ReturnBlock onReturn) {
    stop();
    // A new Impl starts with the answered flag clear and no route. stop() has joined the old
    // thread by now, so no handler still uses the old pointer.
    impl_ = std::make_unique<Impl>();
    impl_->onReturn = std::move(onReturn);
    Impl* impl = impl_.get();
    impl->server.Get(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
        // A browser's extra request, such as /favicon.ico, carries none of these and so does not
        // use up the one return.
        bool isReturn = req.has_param("code") || req.has_param("error") || req.has_param("state");
        if (!isReturn) {
            res.status = 404;
            return;
        }
        // exchange() gives the earlier value, so of two returns arriving together just one sees
        // false and goes on.
        if (impl->answered.exchange(true)) {
            res.status = 410;
            res.set_content("This sign-in has already finished.", "text/plain");
            return;
        }
        std::string target = req.target;  // "/path?query", as the browser asked
        res.set_content("<html><body><p>Sign-in finished. You can close this window and return to Lumadoc.</p>"
                        "</body></html>",
                        "text/html; charset=utf-8");
        // The page is sent after this handler returns, so the browser waits for the block. Calling
        // stop() inside the block would wait for the very handler it runs in.
        if (impl->onReturn) impl->onReturn(target);
    });
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) return false;
    if (!impl->thread.start(impl->server)) {
        impl->port = 0;
        return false;
    }
    return true;
}

void LoopbackListener::stop() {
    if (impl_) impl_->thread.stop();
}

int LoopbackListener::port() const { return impl_ ? impl_->port : 0; }

std::string LoopbackListener::redirectURI() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }

namespace {

bool isLoopback(const std::string& url) {
    for (auto prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (url.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

// True means the address was handed over, or that there was no desktop to open it on; it does not
// say that a page loaded. False means xdg-open could not be started.
bool openInBrowser(const std::string& url) {
    foundation::noteHandoff("open " + redactedURL(url));
    if (isLoopback(url)) {
        // On the global queue, so waits for background work include the
        // page and the return it redirects to.
        foundation::dispatch_async(foundation::globalQueue(), [url] {
            HttpRequest request;
            request.url = url;
            request.followRedirects = true;
            auto response = perform(request);
            if (!response.ok())
                foundation::Log("sign-in page " + redactedURL(url) + " answered " + std::to_string(response.status) +
                                " " + response.error);
        });
        return true;
    }
    if (!foundation::desktopSessionPresent()) {
        foundation::Log("No desktop to open " + redactedURL(url));
        return true;  // noted in the hand-off log, as a scripted run shows it
    }
    const int pid = foundation::startProgram({"xdg-open", url});
    if (pid <= 0) {
        foundation::Log("No browser to open " + redactedURL(url));
        return false;
    }
    // Waiting collects the ended child, which would otherwise stay a zombie; a separate thread
    // does it so that the caller is not held up.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace net
