#pragma once
// The table of the HTTP module: libcurl (with its TLS, HTTP/2, SSH, LDAP...
// chain) opened at the first request, not at launch. Both calls block; call
// them from a background queue.
#include <cstdint>
#include <functional>
#include <string>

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
};

}  // namespace net
