#include "platform/net/HttpConnections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Short answers the waiting thread sends itself before it closes a connection.
void answerAndClose(int fd, const char* status) {
    std::string text = std::string("HTTP/1.1 ") + status +
                       "\r\nConnection: close\r\nContent-Length: 0\r\nX-Content-Type-Options: nosniff\r\n\r\n";
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

bool headComplete(const std::string& bytes, std::size_t from) {
    from = from >= 3 ? from - 3 : 0;
    return bytes.find("\r\n\r\n", from) != std::string::npos;
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* a = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, a, &length) : ::getsockname(fd, a, &length)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace

// ---- one connection ----

ConnectionStream::ConnectionStream(int fd, std::string received, const ConnectionLimits& limits,
                                   Clock::time_point headAt)
    : fd_(fd), buffer_(std::move(received)), headAt_(headAt), limits_(limits) {}

std::chrono::milliseconds ConnectionStream::readWait() const {
    const auto rate = std::max<std::size_t>(limits_.minBodyBytesPerSecond, 1);
    const auto due = headAt_ + limits_.bodyGrace + std::chrono::milliseconds(received_ * 1000 / rate);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), limits_.ioTimeout);
}

bool ConnectionStream::waitFor(short events, std::chrono::milliseconds timeout) const {
    pollfd p{fd_, events, 0};
    const auto end = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        int n = ::poll(&p, 1, int(std::max<long long>(left, 0)));
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

bool ConnectionStream::is_readable() const { return at_ < buffer_.size() || waitFor(POLLIN, readWait()); }

bool ConnectionStream::is_writable() const { return waitFor(POLLOUT, limits_.ioTimeout); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (at_ >= buffer_.size()) {
        // Refilled in blocks: the request parser reads its lines a byte at a time.
        buffer_.resize(64 * 1024);
        at_ = 0;
        for (;;) {
            ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n > 0) {
                buffer_.resize(std::size_t(n));
                received_ += std::size_t(n);
                break;
            }
            buffer_.clear();
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLIN, readWait())) {
                buffer_.resize(64 * 1024);
                continue;
            }
            return -1;
        }
    }
    const std::size_t n = std::min(size, buffer_.size() - at_);
    std::memcpy(ptr, buffer_.data() + at_, n);
    at_ += n;
    return ssize_t(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    for (;;) {
        ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, limits_.ioTimeout)) continue;
        return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { addressOf(fd_, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { addressOf(fd_, false, ip, port); }

std::string ConnectionStream::takeUnread() {
    std::string rest = at_ < buffer_.size() ? buffer_.substr(at_) : std::string();
    buffer_.clear();
    at_ = 0;
    return rest;
}

// ---- the waiting thread and the workers ----

struct HttpConnections::Impl {
    struct Connection {
        int fd = -1;
        std::string received;
        Clock::time_point deadline;
        int served = 0;
        Clock::time_point headAt;  // when the head was in whole
    };

    ConnectionLimits limits;
    Serve serve;
    int listening = -1;
    int wake = -1;  // an eventfd: connections handed back, or stop
    std::thread waiter;
    std::vector<std::thread> workers;

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Connection> jobs;        // heads in whole, no body, for any worker
    std::deque<Connection> bodyJobs;    // heads in whole of requests that may carry a body
    std::vector<Connection> handedBack; // kept alive after an answer
    std::set<int> serving;              // sockets a worker has now
    int servingBodies = 0;              // of them, requests that may carry a body
    bool stopping = false;

    int bodyWorkerLimit() const {
        const int all = std::max(limits.workers, 1);
        const int asked = limits.bodyWorkers > 0 ? limits.bodyWorkers : all * 3 / 4;
        return std::clamp(asked, 1, std::max(all - 1, 1));
    }

    // Whether the request may carry a body: any method but GET, HEAD and
    // OPTIONS (the parser reads no body of those; the connection then closes).
    static bool mayCarryBody(const std::string& head) {
        const auto end = head.find_first_of(" \r\n");
        const std::string_view method(head.data(), end == std::string::npos ? head.size() : end);
        return method != "GET" && method != "HEAD" && method != "OPTIONS";
    }

    void poke() {
        std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    void toWorkers(Connection c) {
        c.headAt = Clock::now();
        {
            std::lock_guard lock(mutex);
            (mayCarryBody(c.received) ? bodyJobs : jobs).push_back(std::move(c));
        }
        ready.notify_all();
    }

    void waitForHeads() {
        std::vector<Connection> waiting;
        std::vector<pollfd> polled;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                for (auto& c : handedBack) waiting.push_back(std::move(c));
                handedBack.clear();
            }
            // A kept-alive connection may have the next head in whole already.
            for (auto& c : waiting)
                if (c.fd >= 0 && headComplete(c.received, 0)) {
                    toWorkers(std::move(c));
                    c.fd = -1;
                }
            std::erase_if(waiting, [](const Connection& c) { return c.fd < 0; });

            polled.assign({{listening, POLLIN, 0}, {wake, POLLIN, 0}});
            auto now = Clock::now();
            auto next = now + std::chrono::seconds(1);
            for (const auto& c : waiting) {
                polled.push_back({c.fd, POLLIN, 0});
                next = std::min(next, c.deadline);
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            if (::poll(polled.data(), polled.size(), int(std::max<long long>(wait, 0))) < 0 && errno != EINTR) break;
            now = Clock::now();
            if (polled[1].revents) {
                std::uint64_t count = 0;
                (void)!::read(wake, &count, sizeof count);
            }
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                auto& c = waiting[i];
                if (!polled[i + 2].revents) continue;
                char buffer[16 * 1024];
                ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
                if (n <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                const std::size_t before = c.received.size();
                c.received.append(buffer, std::size_t(n));
                if (headComplete(c.received, before)) {
                    toWorkers(std::move(c));
                    c.fd = -1;
                } else if (c.received.size() > limits.maxHeadBytes) {
                    answerAndClose(c.fd, "431 Request Header Fields Too Large");
                    c.fd = -1;
                }
            }
            for (auto& c : waiting)
                if (c.fd >= 0 && c.deadline <= now) {
                    answerAndClose(c.fd, "408 Request Timeout");
                    c.fd = -1;
                }
            std::erase_if(waiting, [](const Connection& c) { return c.fd < 0; });
            if (polled[0].revents) {
                for (;;) {
                    int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (fd < 0) break;
                    if (waiting.size() >= limits.maxWaiting) {
                        answerAndClose(fd, "503 Service Unavailable");
                        continue;
                    }
                    waiting.push_back({fd, {}, now + limits.headDeadline, 0});
                }
            }
        }
        for (auto& c : waiting) ::close(c.fd);
    }

    void work() {
        for (;;) {
            Connection c;
            bool body = false;
            {
                std::unique_lock lock(mutex);
                const int bodyLimit = bodyWorkerLimit();
                ready.wait(lock, [&] {
                    return stopping || !jobs.empty() || (!bodyJobs.empty() && servingBodies < bodyLimit);
                });
                if (stopping) return;
                // Requests without a body first: they are short, and they are
                // what the body workers' limit keeps room for.
                body = jobs.empty();
                auto& from = body ? bodyJobs : jobs;
                c = std::move(from.front());
                from.pop_front();
                serving.insert(c.fd);
                if (body) ++servingBodies;
            }
            ConnectionStream stream(c.fd, std::move(c.received), limits, c.headAt);
            const bool last = c.served + 1 >= limits.requestsPerConnection;
            bool keep = false;
            try {
                keep = serve(stream, last) && !last && !stream.closingAfterAnswer();
            } catch (...) {
                keep = false;
            }
            {
                std::lock_guard lock(mutex);
                serving.erase(c.fd);
                if (body) --servingBodies;
                ready.notify_all();  // stop waits for the last one; a body worker is free
                if (keep && !stopping) {
                    handedBack.push_back({c.fd, stream.takeUnread(), Clock::now() + limits.headDeadline, c.served + 1});
                    poke();
                    continue;
                }
            }
            ::close(c.fd);
        }
    }
};

HttpConnections::HttpConnections(ConnectionLimits limits, Serve serve) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    impl_->serve = std::move(serve);
}

HttpConnections::~HttpConnections() { stop(); }

void HttpConnections::start(int listeningSocket) {
    Impl* impl = impl_.get();
    impl->listening = listeningSocket;
    impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl->stopping = false;
    for (int i = 0; i < std::max(impl->limits.workers, 1); ++i) impl->workers.emplace_back([impl] { impl->work(); });
    impl->waiter = std::thread([impl] { impl->waitForHeads(); });
}

void HttpConnections::stop() {
    Impl* impl = impl_.get();
    if (impl->listening < 0) return;
    {
        std::lock_guard lock(impl->mutex);
        impl->stopping = true;
        // Requests under way read no more; their answers still go out.
        for (int fd : impl->serving) ::shutdown(fd, SHUT_RD);
    }
    impl->ready.notify_all();
    impl->poke();
    if (impl->waiter.joinable()) impl->waiter.join();
    {
        // An answer that a client does not take in is cut off.
        std::unique_lock lock(impl->mutex);
        if (!impl->ready.wait_for(lock, std::chrono::seconds(2), [&] { return impl->serving.empty(); }))
            for (int fd : impl->serving) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : impl->workers)
        if (t.joinable()) t.join();
    impl->workers.clear();
    for (auto& c : impl->jobs) ::close(c.fd);
    for (auto& c : impl->bodyJobs) ::close(c.fd);
    for (auto& c : impl->handedBack) ::close(c.fd);
    impl->jobs.clear();
    impl->bodyJobs.clear();
    impl->handedBack.clear();
    ::close(impl->listening);
    ::close(impl->wake);
    impl->listening = impl->wake = -1;
}

int listenOn(int port, int& bound, std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // Address reuse only: with port sharing a second server could bind a port
    // that is already served and take half of its connections.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(std::uint16_t(port));
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    bound = ntohs(address.sin_port);
    return fd;
}

}  // namespace net
