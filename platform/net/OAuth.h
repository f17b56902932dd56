#pragma once
// Pieces of an OAuth sign-in in the desktop browser: the PKCE pair, random
// state, a one-shot listener on 127.0.0.1 that catches the browser's return,
// and handing a URL to the browser.
#include <functional>
#include <memory>
#include <string>

namespace net {

// Random bytes as base64url without padding.
std::string randomToken(std::size_t bytes = 32);
std::string base64url(const unsigned char* data, std::size_t size);

struct PKCE {
    std::string verifier;
    std::string challenge;  // base64url(SHA-256(verifier)), method "S256"
    static PKCE make();
    static std::string challengeFor(const std::string& verifier);
};

// Listens on 127.0.0.1 on a free port for one return: the first request
// whose query carries "code", "error" or "state" is handed over (its path and
// query, as "/path?query"), answered with a short page, and the listener
// takes no other. Other requests get 404.
class LoopbackListener {
public:
    using ReturnBlock = std::function<void(const std::string& target)>;
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool start(ReturnBlock onReturn);
    void stop();
    int port() const;
    // "http://127.0.0.1:PORT/".
    std::string redirectURI() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Hands a URL to the user's browser. A page on this machine (127.0.0.1,
// localhost) is fetched in-process, following its redirects, which is all a
// sign-in page there does; other URLs go to xdg-open when it is present.
// The hand-over is noted in <home>/handoff.log without its query.
bool openInBrowser(const std::string& url);

}  // namespace net
