#include "platform/net/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

namespace net {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A fixed set of workers taking accepted connections from a queue of limited
// length; while the queue is full the listen thread waits, so the backlog
// stays in the kernel instead of in memory.
class BoundedQueue : public httplib::TaskQueue {
public:
    BoundedQueue(int workers, std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {
        for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { work(); });
    }
    ~BoundedQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return stopping_ || jobs_.size() < limit_; });
        if (stopping_) return;
        jobs_.push_back(std::move(fn));
        notEmpty_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && threads_.empty()) return;
            stopping_ = true;
        }
        notEmpty_.notify_all();
        notFull_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                notEmpty_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;  // stopping and drained
                job = std::move(jobs_.front());
                jobs_.pop_front();
                notFull_.notify_one();
            }
            job();
        }
    }

    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// A temporary upload file, streamed part by part.
struct PartSink {
    UploadedFile file;
    std::FILE* out = nullptr;
    bool isFile = false;
    std::string text;
};

void removeTemporaries(const std::vector<UploadedFile>& files) {
    for (const auto& f : files)
        if (!f.temporaryPath.empty()) foundation::files::removeFile(f.temporaryPath);
}

}  // namespace

std::string ServerRequest::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}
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

std::string urlDecode(const std::string& text) { return httplib::detail::decode_url(text, true); }

struct HttpServer::Impl {
    Options options;
    std::map<std::string, std::map<std::string, HttpHandler>> routes;  // method -> path -> handler
    HttpHandler fallbackHandler;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::atomic<bool> running{false};
    std::atomic<int> port{0};
    std::atomic<bool> listenerEnded{true};
    std::mutex lifecycle;

    ServerResponse dispatch(const ServerRequest& request) const {
        if (options.gate)
            if (auto refused = options.gate(request)) return *refused;
        if (auto m = routes.find(request.method); m != routes.end())
            if (auto r = m->second.find(request.path); r != m->second.end()) return r->second(request);
        if (request.method == "GET" && fallbackHandler) return fallbackHandler(request);
        return ServerResponse::text(404, "Not Found");
    }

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
        if (r.file) {
            auto size = foundation::files::fileSize(*r.file);
            auto stream = std::make_shared<std::ifstream>(*r.file, std::ios::binary);
            if (!size || !*stream) {
                res.status = 500;
                res.set_content("Internal Server Error", "text/plain; charset=utf-8");
                return;
            }
            res.set_content_provider(
                std::size_t(*size), r.contentType,
                [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::vector<char> buffer(std::min<std::size_t>(length, 256 * 1024));
                    stream->seekg(std::streamoff(offset));
                    stream->read(buffer.data(), std::streamsize(buffer.size()));
                    auto got = stream->gcount();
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
        auto length = req.get_header_value("Content-Length");
        if (!length.empty()) {
            char* end = nullptr;
            unsigned long long n = std::strtoull(length.c_str(), &end, 10);
            if (n > options.maxBodyBytes) {
                refusal = ServerResponse::text(413, "Payload Too Large");
                return false;
            }
        }
        std::size_t total = 0;
        bool tooLarge = false, writeFailed = false;
        if (req.is_multipart_form_data()) {
            std::vector<PartSink> parts;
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
                    sink.file.field = header.name;
                    sink.file.fileName = header.filename;
                    sink.file.contentType = header.content_type;
                    sink.isFile = !header.filename.empty();
                    if (sink.isFile) {
                        foundation::files::createDirectories(options.uploadTempDirectory);
                        auto path = options.uploadTempDirectory / ("upload-" + foundation::makeUUIDString());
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
            closeLast();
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
        if (lower(req.get_header_value("Content-Type")).rfind("application/x-www-form-urlencoded", 0) == 0) {
            httplib::Params params;
            httplib::detail::parse_query_text(body, params);
            for (const auto& [k, v] : params) out.form.emplace(k, v);
        }
        return true;
    }
};

HttpServer::HttpServer(Options options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

HttpServer::~HttpServer() { stop(); }

void HttpServer::route(const std::string& method, const std::string& path, HttpHandler handler) {
    impl_->routes[method][path] = std::move(handler);
}

void HttpServer::fallback(HttpHandler handler) { impl_->fallbackHandler = std::move(handler); }

ServerResponse HttpServer::dispatch(const ServerRequest& request) const { return impl_->dispatch(request); }

bool HttpServer::start(const std::vector<int>& ports, std::string* error) {
    std::lock_guard guard(impl_->lifecycle);
    if (impl_->running) return true;
    auto server = std::make_unique<httplib::Server>();
    Impl* impl = impl_.get();
    server->new_task_queue = [impl] {
        return new BoundedQueue(impl->options.workers, impl->options.queueLimit);
    };
    server->set_payload_max_length(impl->options.maxBodyBytes);
    // Address reuse only: with port sharing a second server could bind a port
    // that is already served and take half of its connections.
    // The last socket made is the one that got bound.
    auto lastSocket = std::make_shared<socket_t>(INVALID_SOCKET);
    server->set_socket_options([lastSocket](socket_t sock) {
        *lastSocket = sock;
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
    });
    server->set_keep_alive_max_count(100);
    server->set_keep_alive_timeout(2);
    auto handle = [impl](const httplib::Request& req, httplib::Response& res) {
        auto request = Impl::convert(req);
        impl->send(impl->dispatch(request), res);
    };
    server->Get(".*", handle);
    auto handleWithBody = [impl](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
        auto request = Impl::convert(req);
        if (impl->options.gate)
            if (auto refused = impl->options.gate(request)) return impl->send(*refused, res);
        ServerResponse refusal;
        if (!impl->readBody(req, reader, request, refusal)) return impl->send(refusal, res);
        auto answer = impl->dispatch(request);
        removeTemporaries(request.files);
        impl->send(answer, res);
    };
    server->Post(".*", handleWithBody);
    server->Put(".*", handleWithBody);
    server->Delete(".*", handleWithBody);

    std::string reasons;
    int bound = -1;
    for (int p : ports) {
        if (p == 0) {
            int got = server->bind_to_any_port("0.0.0.0");
            if (got > 0) {
                bound = got;
                break;
            }
            reasons += "no free port; ";
        } else if (server->bind_to_port("0.0.0.0", p)) {
            bound = p;
            break;
        } else {
            reasons += "port " + std::to_string(p) + " not allowed or taken; ";
        }
    }
    if (bound <= 0) {
        if (error) *error = reasons.empty() ? "no port to listen on" : reasons;
        return false;
    }
    // The server listens with a backlog of five: a burst of connections
    // beyond it is dropped and each dropped one waits a second for its
    // retry. Listening again on the bound socket takes the system's limit.
    if (*lastSocket != INVALID_SOCKET) ::listen(*lastSocket, SOMAXCONN);
    impl_->port = bound;
    impl_->running = true;
    httplib::Server* raw = server.get();
    impl_->server = std::move(server);
    impl_->listenerEnded = false;
    impl_->listener = std::thread([raw, impl] {
        raw->listen_after_bind();
        impl->listenerEnded = true;
    });
    // The server's own stop only closes the socket once the listen loop has
    // begun; a stop that came earlier would leave the loop waiting for
    // connections for ever. So start returns only once the loop runs.
    while (!raw->is_running() && !impl_->listenerEnded) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
}

void HttpServer::stop() {
    std::lock_guard guard(impl_->lifecycle);
    if (!impl_->server) return;
    // Only once the listen loop runs does the server's stop reach it (see start).
    while (!impl_->listenerEnded) {
        if (impl_->server->is_running()) {
            impl_->server->stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (impl_->listener.joinable()) impl_->listener.join();
    impl_->server.reset();
    impl_->running = false;
    impl_->port = 0;
}

bool HttpServer::isRunning() const { return impl_->running; }

int HttpServer::port() const { return impl_->port; }

}  // namespace net
