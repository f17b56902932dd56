#pragma once
// The connections of the embedded HTTP server: the listening socket, one
// thread that waits for every connection's request head, and a pool of
// workers that serve the requests whose head has arrived whole.
//
// A client is never given a worker before its whole head is in, and a head
// must come within a deadline: slow or idle connections cost a buffer, not a
// thread, so they cannot keep other clients waiting. The connections held
// at once and the heads queued for a worker are bounded: the rest are
// refused at once, and an accept that fails for want of file handles waits
// a moment before it is tried again, never spinning. A worker hands a
// kept-alive connection back to the waiting thread after each answer.
//
// A body is read by a worker, so it is bounded too: each read waits at most
// ioTimeout, and the body must keep up a least rate after a grace period,
// counted from the moment its head was in (a request waiting for a worker
// spends its own time). Requests that may carry a body (every method but
// GET, HEAD and OPTIONS) hold at most bodyWorkers workers at once; the
// others are left to requests without one, so clients that drip their
// bodies cannot keep a listing waiting.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/ConnectionCounts.h"

namespace net {

struct ConnectionLimits {
    int workers = 16;
    // A request's head must be in whole this long after the connection began
    // waiting for it (new, or kept alive after an answer); else 408 and closed.
    std::chrono::milliseconds headDeadline{5000};
    // A body read or an answer write that makes no progress this long ends the connection.
    std::chrono::milliseconds ioTimeout{15000};
    // The body of a request has bodyGrace from its head's arrival, then must
    // have come at minBodyBytesPerSecond on average: byte n is waited for
    // until head + bodyGrace + n / minBodyBytesPerSecond, else the connection ends.
    std::chrono::milliseconds bodyGrace{10000};
    std::size_t minBodyBytesPerSecond = 16 * 1024;
    // Workers that requests with a body may hold at once (at least one, and
    // one fewer than all); 0: three quarters of them.
    int bodyWorkers = 0;
    std::size_t maxHeadBytes = 64 * 1024;  // a longer head is answered 431 and closed
    // Connections held at once in any state (waiting for a head, queued,
    // served, closing); more are answered 503 and closed at once. 0: a
    // quarter of the process's file limit, at least 16 and at most 512, so a
    // flood never takes the handles the rest of the app needs.
    int maxConnections = 0;
    // Whole heads waiting for a worker, in each of the two queues (requests
    // that may carry a body, and the others); more are answered 503 and
    // closed at once. 0: twice the workers.
    std::size_t maxQueuedHeads = 0;
    int requestsPerConnection = 100;
    // After its last answer a connection is half closed and what the client
    // still sends is read and dropped for at most this long, so an answer
    // sent before a body was read is not lost to a reset.
    std::chrono::milliseconds lingerAfterClose{2000};
    // A failed accept (out of file handles or memory) is tried again after this.
    std::chrono::milliseconds acceptBackoff{200};
};



// One connection as the request parser reads it: the head bytes already
// received first, then the socket, with the deadlines above.
class ConnectionStream : public httplib::Stream {
public:
    // `headAt`: when the request's head was in whole (its body's clock starts there).
    ConnectionStream(int fd, std::string received, const ConnectionLimits& limits,
                     std::chrono::steady_clock::time_point headAt = std::chrono::steady_clock::now());

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

    // The connection is closed after this answer (its body was not read, or
    // it cannot be trusted to end where it says).
    void closeAfterAnswer() { closeAfter_ = true; }
    bool closingAfterAnswer() const { return closeAfter_; }
    // Bytes received and not yet read: the start of the next request.
    std::string takeUnread();

private:
    bool waitFor(short events, std::chrono::milliseconds timeout) const;
    // How long a read may wait now: ioTimeout, or less when the body's rate deadline is nearer.
    std::chrono::milliseconds readWait() const;

    int fd_;
    std::string buffer_;
    std::size_t at_ = 0;
    std::chrono::steady_clock::time_point headAt_;
    std::size_t received_ = 0;  // bytes read from the socket by this request
    ConnectionLimits limits_;
    bool closeAfter_ = false;
};

class HttpConnections {
public:
    // Serves one request from the stream; `last` when the connection closes
    // afterwards anyway. True when the connection may carry another request.
    using Serve = std::function<bool(ConnectionStream& stream, bool last)>;

    HttpConnections(ConnectionLimits limits, Serve serve);
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    // Takes over a bound, listening socket and starts serving it.
    void start(int listeningSocket);
    // Closes the socket and every connection; returns once no worker runs.
    void stop();
    ConnectionCounts counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A listening TCP socket on every IPv4 address at the port (0: any free
// port); -1 and the reason when it cannot be bound. `bound` gets the port.
int listenOn(int port, int& bound, std::string& error);

}  // namespace net
