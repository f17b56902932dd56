#include "platform/foundation/Threads.h"

#include <system_error>
#include <thread>
#include <vector>

namespace foundation {

void workOnThreads(unsigned threads, const std::function<void()>& work) {
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (auto& t : helpers) t.join();
}

}  // namespace foundation
