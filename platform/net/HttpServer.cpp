/*
 * Serves HTTP requests over connections that HttpConnections owns, with httplib used only to parse
 * requests and write answers. A worker hands its stream to process_request, where prepare() first
 * settles whether the body length can be relied on; the request is then converted, its body read
 * if the method has one, and passed through gate, routes and fallback, and send() writes the
 * answer. Workers read the options, routes and fallback without a lock, so these must be set
 * before start(). Uploaded files sit in temporary files that are deleted after the answer unless a
 * handler moved them away.
 */
#include "platform/net/HttpServer.h"

#include <cstdint>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/net/HttpConnections.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

namespace net {
namespace {

// Shared by readBody, which names the temporary files, and removeLeftUploadFiles, which recognises
// them later: after a change here, files left under the old prefix are no longer found.
constexpr std::string_view kUploadPrefix = "upload-";

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 are where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The request parser and the answer writer of the HTTP library, run on our
// own connections (HttpConnections.h).
class RequestParser : public httplib::Server {
public:
    using httplib::Server::process_request;
    // The library writes an answer only while it believes it has a socket
    // to listen on; ours is HttpConnections', never closed through it.
    void serving(int socket) { svr_sock_ = socket; }
};

// Whether a Content-Length of digits names more than `cap` bytes (a length
// too long to be a number does).
bool exceeds(const std::string& length, std::size_t cap) {
    // strtoull sets errno on overflow but never clears it, so a stale ERANGE would make any length
    // look too long. With a cap of 1000, "1000" passes, "1001" exceeds, and a number of thirty
    // digits exceeds through ERANGE.
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
    return errno == ERANGE || n > cap;
}

// Before routing, on the request as read: ranges are not served (every
// answer is whole, 200); a request whose body length is unclear is refused
// before anything reads the body, and one whose body nobody reads ends its
// connection.
void prepare(httplib::Request& req, ConnectionStream& stream, std::size_t maxBodyBytes) {
    req.ranges.clear();
    // A set, so equal lengths collapse to one entry, whether they come in repeated headers or in
    // one comma list. More than one entry means the client gave contradicting lengths.
    std::set<std::string> lengths;
    for (auto [it, end] = req.headers.equal_range("Content-Length"); it != end; ++it) {
        std::string value = it->second;
        // "5, 5" is one length sent twice.
        for (std::size_t at = 0; at <= value.size();) {
            // With no further comma, find gives npos and min turns it into the end of the value.
            // For "5, 5" (size 4) the parts are [0,1) and [2,4), then at becomes 5 and the loop
            // ends. A trailing comma as in "5," adds an empty part, which counts as a second
            // length.
            auto comma = std::min(value.find(',', at), value.size());
            auto part = value.substr(at, comma - at);
            // An all-blank part is handled too: find_first_not_of gives npos, so everything is
            // erased, and the next line then erases from npos + 1, which is 0.
            part.erase(0, part.find_first_not_of(" \t"));
            part.erase(part.find_last_not_of(" \t") + 1);
            lengths.insert(part);
            at = comma + 1;
        }
    }
    // A chunked body marks its own end, so a Content-Length beside it gives two answers to where
    // the next request begins. That pair, contradicting lengths, and a length that is not all
    // digits are refused alike.
    const bool chunked = req.has_header("Transfer-Encoding");
    if (lengths.size() > 1 || (chunked && !lengths.empty()) ||
        (lengths.size() == 1 && lengths.begin()->find_first_not_of("0123456789") != std::string::npos)) {
        req.method = "-";  // no route reads it: 400
        stream.closeAfterAnswer();
        return;
    }
    // For other methods nothing takes the body off the stream, and its bytes would be parsed as
    // the head of the next request, so the connection must end. Only the exact text "0" counts as
    // no body; "00" closes the connection as well.
    const bool bodyRead = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
    if (!bodyRead && (chunked || (!lengths.empty() && *lengths.begin() != "0"))) stream.closeAfterAnswer();
    // A body over the cap is refused unread (413 at once, whatever its
    // size): the connection ends after the answer.
    if (!lengths.empty() && exceeds(*lengths.begin(), maxBodyBytes)) stream.closeAfterAnswer();
}

// A temporary upload file, streamed part by part.
struct PartSink {
    UploadedFile file;
    // Open only while this part's bytes arrive; null for a text field and again once the part is
    // closed.
    std::FILE* out = nullptr;
    // Kept apart from `out`, since the parts are sorted into files and fields after every handle
    // has been closed.
    bool isFile = false;
    std::string text;
};

// The result of each removal is ignored, as a handler may already have moved the file elsewhere.
void removeTemporaries(const std::vector<UploadedFile>& files) {
    for (const auto& f : files)
        if (!f.temporaryPath.empty()) foundation::files::removeFile(f.temporaryPath);
}

}  // namespace

// Works in any letter case because convert() stored the names in lower case. A missing header and
// an empty one both give an empty string.
std::string ServerRequest::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}
// Unlike header names, query and form names are matched with their case as sent.
std::string ServerRequest::queryValue(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}
std::string ServerRequest::formValue(const std::string& name) const {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

ServerResponse ServerResponse::text(int status, std::string body) {
    ServerResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

ServerResponse ServerResponse::json(std::string body, std::string contentType) {
    ServerResponse r;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

// The `true` also turns plus signs into spaces: "a+b%20c" gives "a b c".
std::string urlDecode(const std::string& text) { return httplib::detail::decode_url(text, true); }

struct HttpServer::Impl {
    Options options;
    // Paths are compared whole and exactly; there are no patterns or prefixes.
    std::map<std::string, std::map<std::string, HttpHandler>> routes;  // method -> path -> handler
    HttpHandler fallbackHandler;
    // The serve callback in `connections` holds a raw pointer to this parser. Declared before
    // `connections`, it is destroyed after it; stop() keeps the same order by hand.
    std::unique_ptr<RequestParser> parser;
    std::unique_ptr<HttpConnections> connections;
    // Atomic, like the port, so that isRunning() and port() can be read from any thread without
    // waiting for `lifecycle`, which stop() holds until the workers are done.
    std::atomic<bool> running{false};
    std::atomic<int> port{0};
    // Guards the creation and removal of `parser` and `connections`, not the routes.
    std::mutex lifecycle;

    // A handler that throws is answered 500; the server goes on.
    ServerResponse dispatch(const ServerRequest& request) const {
        try {
            // The gate comes before any lookup, so a refused client cannot tell which paths exist.
            // Requests with a body pass it twice: once before the body is read, and here with the
            // form and files filled in.
            if (options.gate)
                if (auto refused = options.gate(request)) return *refused;
            // A known method with an unknown path falls through to the fallback, which serves GET
            // only, and then to 404.
            if (auto m = routes.find(request.method); m != routes.end())
                if (auto r = m->second.find(request.path); r != m->second.end()) return r->second(request);
            if (request.method == "GET" && fallbackHandler) return fallbackHandler(request);
            return ServerResponse::text(404, "Not Found");
        } catch (const std::exception& e) {
            foundation::Log(std::string("HTTP request ") + request.method + " " + request.path + " failed: " + e.what());
        } catch (...) {
            foundation::Log("HTTP request " + request.method + " " + request.path + " failed");
        }
        return ServerResponse::text(500, "Internal Server Error");
    }

    // Leaves the form and files empty; readBody fills them for requests with a body.
    static ServerRequest convert(const httplib::Request& in) {
        ServerRequest out;
        out.method = in.method;
        out.path = in.path;
        out.remoteAddress = in.remote_addr;
        for (const auto& [k, v] : in.headers) out.headers.emplace(lower(k), v);
        for (const auto& [k, v] : in.params) out.query.emplace(k, v);
        return out;
    }

    void send(const ServerResponse& r, httplib::Response& res) const {
        res.status = r.status;
        res.set_header("X-Content-Type-Options", "nosniff");
        for (const auto& [k, v] : r.headers) res.set_header(k, v);
        // A file takes precedence over `body`, which is then not sent.
        if (r.file) {
            // Through the capped reader of regular files: a FIFO or device is never waited on.
            auto opened = foundation::files::RegularFile::open(*r.file, options.maxFileBytes);
            // Replaces the status set above, but the handler's headers stay on the answer.
            if (!opened) {
                res.status = 500;
                res.set_content("Internal Server Error", "text/plain; charset=utf-8");
                return;
            }
            // The provider is called after send() has returned, while the answer is being written.
            // The shared pointer in the lambda keeps the file open until the library drops the
            // provider.
            auto file = std::make_shared<foundation::files::RegularFile>(std::move(*opened));
            res.set_content_provider(
                std::size_t(file->size()), r.contentType,
                [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // The library calls again with a higher offset until the whole length is sent,
                    // so memory stays at 256 KiB per answer: a 600 KiB file goes out as 256, 256
                    // and 88 KiB.
                    std::vector<char> buffer(std::min<std::size_t>(length, 256 * 1024));
                    const long long got = file->readAt(buffer.data(), buffer.size(), offset);
                    // Covers a read error and a file that became shorter since it was opened. The
                    // size has already been promised to the client, so the answer can only be
                    // broken off.
                    if (got <= 0) return false;
                    return sink.write(buffer.data(), std::size_t(got));
                });
            return;
        }
        res.set_content(r.body, r.contentType);
    }

    // Reads a POST body: multipart parts into temporary files and fields,
    // URL-encoded forms into fields. False with the answer to send when the
    // body is refused.
    bool readBody(const httplib::Request& req, const httplib::ContentReader& reader, ServerRequest& out,
                  ServerResponse& refusal) const {
        // Refused before any of it is read; the connection then closes
        // (prepare), lingering so the client reads the answer.
        if (auto length = req.get_header_value("Content-Length"); !length.empty() && exceeds(length, options.maxBodyBytes)) {
            refusal = ServerResponse::text(413, "Payload Too Large");
            return false;
        }
        // Counts the content of all parts together, so many small parts cannot add up past the
        // cap. It is also what bounds a chunked body, which announces no length.
        std::size_t total = 0;
        // The reader reports just false when a callback stops it; these flags keep the reason,
        // which decides the status of the refusal.
        bool tooLarge = false, writeFailed = false;
        if (req.is_multipart_form_data()) {
            std::vector<PartSink> parts;
            // Parts arrive one after another, so only the last one can still have an open file.
            auto closeLast = [&] {
                if (!parts.empty() && parts.back().out) {
                    std::fclose(parts.back().out);
                    parts.back().out = nullptr;
                }
            };
            bool ok = reader(
                [&](const httplib::MultipartFormData& header) {
                    closeLast();
                    PartSink sink;
                    sink.file.field = decodeMultipartName(header.name);
                    sink.file.fileName = decodeMultipartName(header.filename);
                    sink.file.contentType = header.content_type;
                    // A part with an empty file name becomes a form field. Browsers send such a
                    // part for a file input left empty, so no temporary file is made for it.
                    sink.isFile = !header.filename.empty();
                    if (sink.isFile) {
                        foundation::files::createDirectories(options.uploadTempDirectory);
                        auto path = options.uploadTempDirectory / (std::string(kUploadPrefix) + foundation::makeUUIDString());
                        // The "x" makes the open fail if the path already exists, so an existing
                        // file is never written over. On failure the part is not added to `parts`,
                        // and there is nothing to clean up for it.
                        sink.out = std::fopen(path.c_str(), "wbx");
                        if (!sink.out) {
                            writeFailed = true;
                            return false;
                        }
                        sink.file.temporaryPath = path;
                    }
                    parts.push_back(std::move(sink));
                    return true;
                },
                [&](const char* data, std::size_t n) {
                    total += n;
                    if (total > options.maxBodyBytes) {
                        tooLarge = true;
                        return false;
                    }
                    if (parts.empty()) return true;
                    auto& p = parts.back();
                    if (p.isFile) {
                        if (std::fwrite(data, 1, n, p.out) != n) {
                            writeFailed = true;
                            return false;
                        }
                        p.file.size += n;
                    } else {
                        p.text.append(data, n);
                    }
                    return true;
                });
            // Closes the final part, which no later header closes, and also a part cut off midway.
            // Buffered bytes must be on file before a handler opens it by path.
            closeLast();
            // Done before the outcome is checked, so that `out.files` names every temporary file,
            // half-written ones included, when the refusal below removes them.
            for (auto& p : parts) {
                if (p.isFile) out.files.push_back(std::move(p.file));
                else out.form.emplace(p.file.field, std::move(p.text));
            }
            if (!ok || tooLarge || writeFailed) {
                removeTemporaries(out.files);
                out.files.clear();
                refusal = tooLarge ? ServerResponse::text(413, "Payload Too Large")
                                   : ServerResponse::text(writeFailed ? 500 : 400, writeFailed ? "Upload failed" : "Bad Request");
                return false;
            }
            return true;
        }
        // Only a URL-encoded form is kept from this text. A body of another type is still read to
        // its end, then dropped.
        std::string body;
        bool ok = reader([&](const char* data, std::size_t n) {
            total += n;
            if (total > options.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, n);
            return true;
        });
        if (!ok || tooLarge) {
            refusal = ServerResponse::text(tooLarge ? 413 : 400, tooLarge ? "Payload Too Large" : "Bad Request");
            return false;
        }
        // rfind with position 0 tests for a prefix, so "application/x-www-form-urlencoded;
        // charset=utf-8" matches too.
        if (lower(req.get_header_value("Content-Type")).rfind("application/x-www-form-urlencoded", 0) == 0) {
            httplib::Params params;
            httplib::detail::parse_query_text(body, params);
            for (const auto& [k, v] : params) out.form.emplace(k, v);
        }
        return true;
    }
};

// Browsers escape just the quote, CR and LF in multipart names, as %22, %0D and %0A. Only these
// are turned back, so a%22b gives a"b while "50%25.txt" stays as it is; a full URL decoding would
// alter names that really contain a percent sign.
std::string decodeMultipartName(std::string_view sent) {
    std::string out;
    out.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '%' && i + 2 < sent.size()) {
            const std::string code = lower(std::string(sent.substr(i + 1, 2)));
            const char meant = code == "22" ? '"' : code == "0d" ? '\r' : code == "0a" ? '\n' : 0;
            if (meant) {
                out += meant;
                // Skips the two digits; the loop's own step skips the percent sign.
                i += 2;
                continue;
            }
        }
        out += sent[i];
    }
    return out;
}

HttpServer::HttpServer(Options options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

// Workers use a raw pointer to Impl, so they must have ended before impl_ is freed.
HttpServer::~HttpServer() { stop(); }

// A second call with the same method and path replaces the first handler.
void HttpServer::route(const std::string& method, const std::string& path, HttpHandler handler) {
    impl_->routes[method][path] = std::move(handler);
}

void HttpServer::fallback(HttpHandler handler) { impl_->fallbackHandler = std::move(handler); }

ServerResponse HttpServer::dispatch(const ServerRequest& request) const { return impl_->dispatch(request); }

// Tries the ports in order and keeps the first that can be bound; `error` is written only when
// none can. On a running server it returns true at once without looking at `ports`.
bool HttpServer::start(const std::vector<int>& ports, std::string* error) {
    std::lock_guard guard(impl_->lifecycle);
    if (impl_->running) return true;
    auto parser = std::make_unique<RequestParser>();
    Impl* impl = impl_.get();
    parser->set_payload_max_length(impl->options.maxBodyBytes);
    auto handle = [impl](const httplib::Request& req, httplib::Response& res) {
        auto request = Impl::convert(req);
        impl->send(impl->dispatch(request), res);
    };
    // The library's routing is reduced to one catch-all per method; the real choice of handler is
    // made in Impl::dispatch.
    parser->Get(".*", handle);
    auto handleWithBody = [impl](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
        auto request = Impl::convert(req);
        // Asked before the body is read, so a refused client cannot fill the disk with uploads.
        // The gate sees the method, path, headers and query here, but no form or files yet.
        if (impl->options.gate)
            if (auto refused = impl->options.gate(request)) return impl->send(*refused, res);
        ServerResponse refusal;
        if (!impl->readBody(req, reader, request, refusal)) return impl->send(refusal, res);
        // What the handler did not move away goes, whatever the handler did.
        struct Temporaries {
            // The reference stays valid because `request` is declared earlier and therefore
            // destroyed later. The files go after send() has run, also when something throws.
            const std::vector<UploadedFile>& files;
            ~Temporaries() { removeTemporaries(files); }
        } temporaries{request.files};
        impl->send(impl->dispatch(request), res);
    };
    parser->Post(".*", handleWithBody);
    parser->Put(".*", handleWithBody);
    parser->Delete(".*", handleWithBody);

    std::string reasons;
    int socket = -1, bound = 0;
    for (int p : ports) {
        std::string why;
        socket = listenOn(p, bound, why);
        if (socket >= 0) break;
        // Gathers one entry per failed port, such as "port 8080: reason; ". An empty list of ports
        // leaves this blank and gets its own message below.
        reasons += (p == 0 ? std::string("no free port") : "port " + std::to_string(p)) + ": " + why + "; ";
    }
    if (socket < 0) {
        if (error) *error = reasons.empty() ? "no port to listen on" : reasons;
        return false;
    }
    // Limits not copied here, such as the head size and requests per connection, keep the defaults
    // of ConnectionLimits.
    ConnectionLimits limits;
    limits.workers = impl->options.workers;
    limits.headDeadline = impl->options.headDeadline;
    limits.bodyGrace = impl->options.bodyGrace;
    limits.minBodyBytesPerSecond = impl->options.minBodyBytesPerSecond;
    limits.ioTimeout = impl->options.ioTimeout;
    limits.bodyWorkers = impl->options.bodyWorkers;
    limits.maxConnections = impl->options.maxConnections;
    // Remains valid when the unique_ptr is moved into impl below, since the parser object itself
    // stays where it is.
    RequestParser* raw = parser.get();
    const std::size_t cap = impl->options.maxBodyBytes;
    impl->connections = std::make_unique<HttpConnections>(limits, [raw, cap](ConnectionStream& stream, bool last) {
        bool closed = false;
        const bool ok = raw->process_request(stream, last, closed,
                                             [&stream, cap](httplib::Request& req) { prepare(req, stream, cap); });
        // Another request may follow only if this one was handled and the library did not ask to
        // close.
        return ok && !closed;
    });
    // The parser must know a socket and be stored before the connections start, since a worker may
    // answer a request at once.
    parser->serving(socket);
    impl->parser = std::move(parser);
    impl->connections->start(socket);
    impl->port = bound;
    impl->running = true;
    return true;
}

// Can be called repeatedly, and start() may follow, as options and routes are kept. It waits for
// the workers, so it must not be called from a handler running on one of them.
void HttpServer::stop() {
    std::lock_guard guard(impl_->lifecycle);
    if (!impl_->connections) return;
    // Returns once no worker runs; only then can the parser they use be destroyed.
    impl_->connections->stop();
    impl_->connections.reset();
    impl_->parser->serving(INVALID_SOCKET);
    impl_->parser.reset();
    impl_->running = false;
    impl_->port = 0;
}

// Cleans up uploads left by an earlier run. It cannot tell those from files of an upload in
// progress, so it belongs before the server starts on this directory. Returns how many were
// removed, 0 when the directory cannot be listed.
int HttpServer::removeLeftUploadFiles(const std::filesystem::path& dir) {
    auto entries = foundation::files::listDirectoryEntries(dir);
    if (!entries) return 0;
    int removed = 0;
    for (const auto& entry : *entries) {
        std::string_view name = entry.name;
        // The order of the tests matters: taking substr from the prefix's length would throw on a
        // shorter name, which the comparison before it has already ruled out.
        if (entry.isDirectory || name.substr(0, kUploadPrefix.size()) != kUploadPrefix ||
            !foundation::isUUIDForm(name.substr(kUploadPrefix.size())))
            continue;
        std::error_code ec;
        auto path = dir / entry.name;
        // symlink_status does not follow links, so a link bearing an upload's name is skipped, as
        // is an entry that has vanished since the listing.
        if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular || ec) continue;
        if (foundation::files::removeFile(path)) ++removed;
    }
    return removed;
}

bool HttpServer::isRunning() const { return impl_->running; }

int HttpServer::port() const { return impl_->port; }

ConnectionCounts HttpServer::connectionCounts() const {
    // Without the lock, stop() could destroy the connections while they are being counted.
    std::lock_guard guard(impl_->lifecycle);
    return impl_->connections ? impl_->connections->counts() : ConnectionCounts{};
}

}  // namespace net
