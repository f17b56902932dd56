#pragma once
// The Wi-Fi transfer server: a small web site on the local network through
// which a browser lists the library, downloads and opens page images, and
// uploads, moves, deletes and creates items below the upload directory (the
// folder of top-level documents).
//
// There is no login: anyone on the local network reaches it while it runs.
// What it does check: every path stays inside its root by components after
// normalising; upload names are reduced to their last component and hidden
// names are refused; what the library keeps (page directories and folders)
// is never moved or deleted from the browser, nor written into, whether a
// path names it or leads to it through a symbolic link; requests naming a foreign host (DNS rebinding) and POSTs
// from another origin are refused; error texts go out as text/plain.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/HttpServer.h"

class VQWebTransferServer {
public:
    explicit VQWebTransferServer(std::string uploadDirectory);
    virtual ~VQWebTransferServer();

    // Listens on the configured port, else 8080, else any free port. False
    // (and the server stays stopped) when none can be bound.
    virtual bool start();
    virtual void stop();
    virtual bool isRunning() const;
    // The port in use; 0 while stopped.
    virtual int port() const;
    // What the server has done with its connections (all zero while stopped).
    net::ConnectionCounts connectionCounts() const;
    const std::string& uploadDirectory() const { return uploadDirectory_; }
    const std::string& lastStartError() const { return lastStartError_; }

    std::optional<std::set<std::string>> allowedFileExtensions;  // lower case; none: all allowed
    bool allowHiddenItems = false;
    std::optional<std::string> title, header, prologue, epilogue, footer;

    // Ports tried in order by start (0: any free port); tests use {0}.
    void setPorts(std::vector<int> ports) { ports_ = std::move(ports); }
    // The largest request body accepted (413 above it).
    void setMaxBodyBytes(std::size_t bytes);
    // How long "/list" waits for the main loop before answering 503.
    void setListTimeout(double seconds) { listTimeout_ = seconds; }

    // The routes, without a socket (tests): the gate, then the handlers.
    net::ServerResponse handle(const net::ServerRequest& request) const;

    net::ServerResponse listDirectory(const net::ServerRequest& request) const;
    net::ServerResponse downloadFile(const net::ServerRequest& request) const;
    net::ServerResponse openFile(const net::ServerRequest& request) const;
    net::ServerResponse uploadFile(const net::ServerRequest& request) const;
    net::ServerResponse moveItem(const net::ServerRequest& request) const;
    net::ServerResponse deleteItem(const net::ServerRequest& request) const;
    net::ServerResponse createDirectory(const net::ServerRequest& request) const;
    net::ServerResponse indexPage(const net::ServerRequest& request) const;
    net::ServerResponse bundleFile(const net::ServerRequest& request) const;

    // The app's one server, made on first use with the top-level documents
    // folder as its upload directory and the app's texts.
    static std::shared_ptr<VQWebTransferServer> webServer();
    static void install(std::shared_ptr<VQWebTransferServer> server);  // tests; nullptr forgets it
    // Removes what uploads cut short by the end of an earlier run left in the
    // app's temporary folder (the server's own partial files, nothing else).
    // At launch, before the server starts.
    static void clearPartialUploads();

    // The JSON array "/list" answers for a level; nothing for an unknown key.
    // Main thread: it reads the store.
    static std::optional<std::string> listJSON(const std::string& pk);

private:
    static std::optional<std::string> buildListJSON(const std::string& pk);
    std::optional<net::ServerResponse> gate(const net::ServerRequest& request) const;
    net::ServerResponse fileAnswer(const net::ServerRequest& request, bool attachment) const;
    // uploadDirectory + the relative form path, normalised; nothing when it leaves the directory.
    std::optional<std::string> resolveInside(const std::string& relative, bool allowRoot) const;
    bool checkFileExtension(const std::string& name) const;
    bool isHidden(const std::string& name) const;
    void makeServer(net::HttpServer::Options options);
    // Runs a write route's work on the main loop (at once when already
    // there) and waits for its answer; the library is busy (503), the work
    // never run, when the server stops or the list timeout passes before it
    // begins.
    net::ServerResponse onMainLoop(const std::function<net::ServerResponse()>& work) const;

    std::string uploadDirectory_;
    std::vector<int> ports_;
    double listTimeout_ = 10.0;
    std::unique_ptr<net::HttpServer> server_;
    std::string lastStartError_;

    // "/list" requests waiting for the main loop; stop() cancels them. Shared
    // with the tasks posted to the main loop, which may run after the server is gone.
    struct ListResult {
        bool done = false;
        std::optional<std::string> json;
    };
    struct Waits {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopping = false;
        // Reads posted to the main loop and not yet begun, by key: a request
        // for the same level joins the read instead of queueing another.
        std::map<std::string, std::shared_ptr<ListResult>> queued;
    };
    std::shared_ptr<Waits> waits_ = std::make_shared<Waits>();
};

// Helpers of the routes, shared with the tests.
// The last path component of an uploaded name ("a/b\\c.jpg" gives "c.jpg");
// "" for a name that cannot be a file name (empty, ".", "..", NUL inside).
std::string webUploadFileName(const std::string& sent);
// dir/base.ext, else dir/base (1).ext, (2), ... whichever is free first.
std::string webUniquePath(const std::string& path);
// &, <, >, " and ' as entities.
std::string webEscapeHTML(const std::string& text);
// Every byte but letters, digits and !#$&+-.^_`|~ as %XX (UTF-8 stays bytes).
std::string webPercentEncoded(const std::string& text);
// attachment; filename="<ASCII form>"; filename*=UTF-8''<percent-encoded>
std::string webContentDisposition(const std::string& kind, const std::string& fileName);
