#pragma once
// The embedded HTTP server: handlers by method and exact path plus one
// fallback for every other GET, on connections whose request heads are
// waited for by one thread and served by a pool of workers
// (HttpConnections.h): a head must arrive whole within a deadline. A
// handler that throws is answered 500. Range requests are answered whole;
// a request with conflicting body lengths is refused with 400. Request bodies above the size cap are refused with 413 at
// once, unread, and the connection closes; multipart file parts are streamed into temporary files, URL
// encoded forms are parsed. Files are answered through a content provider,
// never read whole into memory. Every answer carries
// "X-Content-Type-Options: nosniff".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/ConnectionCounts.h"

namespace net {

struct UploadedFile {
    std::string field;
    std::string fileName;     // as the client meant it (decodeMultipartName); not yet checked
    std::string contentType;
    std::filesystem::path temporaryPath;  // removed after the handler unless moved away
    std::uintmax_t size = 0;
};

struct ServerRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> form;          // URL-encoded fields and multipart text parts
    std::vector<UploadedFile> files;
    std::string remoteAddress;

    std::string header(const std::string& name) const;  // "" when absent; name in any case
    std::string queryValue(const std::string& name) const;
    std::string formValue(const std::string& name) const;
};

struct ServerResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::filesystem::path> file;  // served in chunks in place of body

    static ServerResponse text(int status, std::string body);
    static ServerResponse json(std::string body, std::string contentType = "application/json");
};

// A multipart field or file name as the client meant it. Browsers write '"',
// CR and LF in these names as %22, %0D and %0A and leave every other byte,
// '%' included, as it is: exactly those three escapes are read back.
std::string decodeMultipartName(std::string_view sent);

using HttpHandler = std::function<ServerResponse(const ServerRequest&)>;

class HttpServer {
public:
    struct Options {
        std::size_t maxBodyBytes = 64ull * 1024 * 1024;
        // The largest file an answer is read from; a larger one is answered 500.
        std::uintmax_t maxFileBytes = 4ull << 30;
        // Workers serve requests whose head is in; waiting connections hold none.
        int workers = 32;
        // How long a client has to send a request's whole head.
        std::chrono::milliseconds headDeadline{5000};
        // A body must come within bodyGrace of its head and at least
        // minBodyBytesPerSecond after that, no read waiting past ioTimeout;
        // requests with a body hold at most bodyWorkers workers (0: three
        // quarters). See HttpConnections.h.
        std::chrono::milliseconds bodyGrace{10000};
        std::size_t minBodyBytesPerSecond = 16 * 1024;
        std::chrono::milliseconds ioTimeout{15000};
        int bodyWorkers = 0;
        // Connections held at once, the rest refused at once (0: from the
        // process's file limit; see HttpConnections.h).
        int maxConnections = 0;
        std::filesystem::path uploadTempDirectory;  // where multipart files are streamed
        // Runs before routing; an answer returned here is sent in place of the route's.
        std::function<std::optional<ServerResponse>(const ServerRequest&)> gate;
    };

    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Exact path routes; a route added later wins over an earlier one for the same path.
    void route(const std::string& method, const std::string& path, HttpHandler handler);
    // Every GET that no route names.
    void fallback(HttpHandler handler);

    // Listens on the first port of the list that can be bound on every
    // address (0 means any free port). False, and the reason, when none can.
    bool start(const std::vector<int>& ports, std::string* error = nullptr);
    void stop();
    bool isRunning() const;
    int port() const;  // 0 while stopped
    ConnectionCounts connectionCounts() const;  // all zero while stopped

    // Runs a request through the gate and the routes without a socket (tests).
    ServerResponse dispatch(const ServerRequest& request) const;

    // Removes the multipart files a server left in dir when its process
    // ended in the middle of a request: regular files named as the server
    // names them ("upload-" and a UUID), nothing else. Only while no server
    // streams into dir. The number removed.
    static int removeLeftUploadFiles(const std::filesystem::path& dir);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "%XX" and "+" decoding of one form or query value.
std::string urlDecode(const std::string& text);

}  // namespace net
