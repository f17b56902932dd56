#pragma once

namespace net {

// What the HTTP server has done with its connections so far.
struct ConnectionCounts {
    long accepted = 0;        // taken in
    long refused = 0;         // closed at once: over the connection or queued-head limit
    long acceptFailures = 0;  // accepts that failed for want of file handles or memory
    int open = 0;             // held now
    int limit = 0;            // connections held at most at once
};

}  // namespace net
