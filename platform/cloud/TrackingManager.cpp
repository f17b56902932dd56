/*
 * Keeps a preset permission answer and a request counter in process-wide atomics, and passes the
 * answer to the asker through the global queue.
 */
#include "platform/cloud/TrackingManager.h"

#include <atomic>

#include "platform/foundation/Dispatch.h"

namespace cloud {
namespace {
std::atomic<int> g_status{0};
std::atomic<int> g_requests{0};
}  // namespace

void TrackingManager::setAnswer(Status status) { g_status = int(status); }

TrackingManager::Status TrackingManager::answer() { return Status(g_status.load()); }

void TrackingManager::requestTrackingAuthorization(std::function<void(Status)> completion) {
    ++g_requests;
    // Read before queuing, so a setAnswer made while the block waits does not change this
    // request's result.
    Status s = answer();
    foundation::dispatch_async(foundation::globalQueue(), [completion = std::move(completion), s] {
        if (completion) completion(s);
    });
}

int TrackingManager::requestCount() { return g_requests; }

void TrackingManager::reset() {
    g_status = 0;
    g_requests = 0;
}

}  // namespace cloud
