/*
 * Runs imports on one shared pool, built on first use by either function and never deleted here.
 */
#include "Tools/Image/ImportQueue.h"

#include <algorithm>
#include <thread>

#include "platform/foundation/Threads.h"
#include "platform/foundation/WorkerPool.h"

namespace {
foundation::WorkerPool& pool() {
    static foundation::WorkerPool* pool = [] {
        // The core count may be reported as 0, hence the max; 1 core gives 1 worker, 3 give 2, 8
        // give 4.
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        // Below the main thread, which keeps drawing while pictures are encoded.
        auto* p = new foundation::WorkerPool("import", std::clamp(cores - 1, 1, 4), foundation::kUtilityNiceness,
                                             foundation::Work::Unconfirmed);
        p->stopAtExit();
        return p;
    }();
    return *pool;
}
}  // namespace

foundation::Queue& importQueue() { return pool(); }

int stopImportsForExit() { return pool().abandon(); }
