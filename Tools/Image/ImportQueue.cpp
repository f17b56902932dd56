#include "Tools/Image/ImportQueue.h"

#include <algorithm>
#include <thread>

#include "platform/foundation/Threads.h"
#include "platform/foundation/WorkerPool.h"

foundation::Queue& importQueue() {
    static foundation::WorkerPool* pool = [] {
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        // Below the main thread, which keeps drawing while pictures are encoded.
        auto* p = new foundation::WorkerPool("import", std::clamp(cores - 1, 1, 4), foundation::kUtilityNiceness);
        p->stopAtExit();
        return p;
    }();
    return *pool;
}
