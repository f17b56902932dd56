#include "platform/net/HttpConnections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"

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

namespace {

int connectionLimit(int asked) {
    if (asked > 0) return asked;
    rlimit files{};
    rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    if (soft == RLIM_INFINITY) soft = rlim_t(1) << 20;
    return int(std::clamp<rlim_t>(soft / 4, 16, 512));
}

// An accept that failed for want of resources: the pending connection stays
// queued and the listening socket stays readable, so it is not asked again at once.
bool outOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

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
    int limit = 0;                 // connections held at once
    std::size_t queueLimit = 0;    // whole heads waiting for a worker
    std::atomic<int> open{0};
    std::atomic<long> accepted{0}, refused{0}, acceptFailures{0};
    bool acceptFailing = false;  // the last accept failed (the waiting thread's)

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Connection> jobs;        // heads in whole, no body, for any worker
    std::deque<Connection> bodyJobs;    // heads in whole of requests that may carry a body
    std::vector<Connection> handedBack; // kept alive after an answer
    std::vector<Connection> closing;    // answered last, half closed: lingering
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

    // Every connection that was counted in ends here.
    void release(int fd) {
        ::close(fd);
        open.fetch_sub(1);
    }
    void answerAndRelease(int fd, const char* status) {
        answerAndClose(fd, status);
        open.fetch_sub(1);
    }

    void toWorkers(Connection c) {
        c.headAt = Clock::now();
        {
            std::lock_guard lock(mutex);
            // Each queue on its own: heads of bodies that never come cannot
            // turn a listing away.
            auto& queue = mayCarryBody(c.received) ? bodyJobs : jobs;
            if (queue.size() >= queueLimit) {
                ++refused;
                answerAndRelease(c.fd, "503 Service Unavailable");
                return;
            }
            queue.push_back(std::move(c));
        }
        ready.notify_all();
    }

    // Takes in what is pending on the listening socket, within the limits.
    // Returns when nothing more is pending, or when an accept failed for
    // want of resources: then the time before the next try.
    std::optional<Clock::time_point> acceptPending(std::vector<Connection>& waiting, Clock::time_point now) {
        for (;;) {
            int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                if (!outOfResources(errno)) return std::nullopt;
                ++acceptFailures;
                if (!acceptFailing)  // once until an accept succeeds again
                    foundation::Log(std::string("HTTP server: a connection cannot be taken in (") +
                                    std::strerror(errno) + "); trying again shortly");
                acceptFailing = true;
                return now + limits.acceptBackoff;
            }
            acceptFailing = false;
            if (open.load() >= limit) {
                ++refused;
                answerAndClose(fd, "503 Service Unavailable");
                continue;
            }
            ++open;
            ++accepted;
            waiting.push_back({fd, {}, now + limits.headDeadline, 0, {}});
        }
    }

    void waitForHeads() {
        std::vector<Connection> waiting, lingering;
        std::vector<pollfd> polled;
        std::optional<Clock::time_point> acceptAgainAt;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                for (auto& c : handedBack) waiting.push_back(std::move(c));
                handedBack.clear();
                for (auto& c : closing) lingering.push_back(std::move(c));
                closing.clear();
            }
            // A kept-alive connection may have the next head in whole already.
            for (auto& c : waiting)
                if (c.fd >= 0 && headComplete(c.received, 0)) {
                    toWorkers(std::move(c));
                    c.fd = -1;
                }
            std::erase_if(waiting, [](const Connection& c) { return c.fd < 0; });

            auto now = Clock::now();
            if (acceptAgainAt && *acceptAgainAt <= now) acceptAgainAt.reset();
            // While accepts fail the listening socket is left out of the poll.
            polled.assign({{acceptAgainAt ? -1 : listening, POLLIN, 0}, {wake, POLLIN, 0}});
            auto next = acceptAgainAt.value_or(now + std::chrono::seconds(1));
            for (const auto* group : {&waiting, &lingering})
                for (const auto& c : *group) {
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
            char buffer[16 * 1024];
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                auto& c = waiting[i];
                if (!polled[i + 2].revents) continue;
                ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
                if (n <= 0) {
                    release(c.fd);
                    c.fd = -1;
                    continue;
                }
                const std::size_t before = c.received.size();
                c.received.append(buffer, std::size_t(n));
                if (headComplete(c.received, before)) {
                    toWorkers(std::move(c));
                    c.fd = -1;
                } else if (c.received.size() > limits.maxHeadBytes) {
                    answerAndRelease(c.fd, "431 Request Header Fields Too Large");
                    c.fd = -1;
                }
            }
            // What a closing client still sends is dropped; its end, or the deadline, closes it.
            for (std::size_t i = 0; i < lingering.size(); ++i) {
                auto& c = lingering[i];
                if (polled[i + 2 + waiting.size()].revents) {
                    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) continue;
                    release(c.fd);
                    c.fd = -1;
                }
            }
            for (auto* group : {&waiting, &lingering})
                for (auto& c : *group)
                    if (c.fd >= 0 && c.deadline <= now) {
                        if (group == &waiting) answerAndRelease(c.fd, "408 Request Timeout");
                        else release(c.fd);
                        c.fd = -1;
                    }
            for (auto* group : {&waiting, &lingering})
                std::erase_if(*group, [](const Connection& c) { return c.fd < 0; });
            if (polled[0].revents) acceptAgainAt = acceptPending(waiting, now);
        }
        for (auto* group : {&waiting, &lingering})
            for (auto& c : *group) release(c.fd);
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
                if (!stopping) {
                    if (keep) {
                        handedBack.push_back({c.fd, stream.takeUnread(), Clock::now() + limits.headDeadline, c.served + 1, {}});
                    } else {
                        // The answer goes out with the end of what the server sends.
                        ::shutdown(c.fd, SHUT_WR);
                        closing.push_back({c.fd, {}, Clock::now() + limits.lingerAfterClose, c.served + 1, {}});
                    }
                    poke();
                    continue;
                }
            }
            release(c.fd);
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
    impl->limit = connectionLimit(impl->limits.maxConnections);
    const int workers = std::max(impl->limits.workers, 1);
    impl->queueLimit = impl->limits.maxQueuedHeads > 0 ? impl->limits.maxQueuedHeads : std::size_t(workers) * 2;
    for (int i = 0; i < workers; ++i) impl->workers.emplace_back([impl] { impl->work(); });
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
    for (auto* group : {&impl->jobs, &impl->bodyJobs})
        for (auto& c : *group) impl->release(c.fd);
    for (auto* group : {&impl->handedBack, &impl->closing})
        for (auto& c : *group) impl->release(c.fd);
    impl->jobs.clear();
    impl->bodyJobs.clear();
    impl->handedBack.clear();
    impl->closing.clear();
    ::close(impl->listening);
    ::close(impl->wake);
    impl->listening = impl->wake = -1;
}

ConnectionCounts HttpConnections::counts() const {
    return {impl_->accepted.load(), impl_->refused.load(), impl_->acceptFailures.load(), impl_->open.load(),
            impl_->limit};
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
