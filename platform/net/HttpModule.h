#pragma once
// The table of the HTTP module: libcurl (with its TLS, HTTP/2, SSH, LDAP...
// chain) opened at the first request, not at launch. Both calls block; call
// them from a background queue.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Confinement.h"
#include "platform/foundation/Plugin.h"
#include "platform/net/HttpClient.h"

namespace net {

// A page for the web view: http, https or file URLs, redirects followed over
// http(s) only (at most 5), 15 s to connect and 60 s in all.
struct PageRequest {
    std::string url;
    std::string userAgent;
    std::size_t maxBytes = 0;                 // a longer page fails
    std::function<bool()> cancelled;          // polled while the page comes in
    std::function<void(std::uint64_t now, std::uint64_t total)> progress;  // bytes received
};

struct HttpTable {
    HttpResponse (*perform)(const HttpRequest& request);
    // False, with the transport error or HTTP failure in `error`, when no whole page came.
    bool (*fetchPage)(const PageRequest& request, std::string& body, std::string& error);
    // A check called with the numeric address of every connection the
    // module is about to open, redirects included.
    void (*setConnectCheck)(void (*check)(const char* address));
    // The program ends: transfers under way (perform) stop soon with an
    // error, and later ones fail at once.
    void (*stopAll)();
};

// The module's table, its connections checked against the confinement of tests.
inline const HttpTable* httpTable(std::string* error) {
    auto* table = foundation::plugin<HttpTable>("http", error);
    if (table)
        table->setConnectCheck(
            [](const char* address) { foundation::Confinement::checkHost(address, "an HTTP connection"); });
    return table;
}

}  // namespace net
