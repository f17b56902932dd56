#include "platform/vision/module/PageMemory.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <leptonica/allheaders.h>

namespace vision::pagememory {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Mapping {
    void* data = nullptr;  // what the caller got
    void* base = nullptr;  // the mapping
    std::size_t length = 0;
};

// The live mappings: a handful per engine (a page, its copies, its grey page
// and thresholds), so a small table; when it is full a buffer comes from the
// heap instead.
std::mutex gMutex;
std::array<Mapping, 128> gMappings;

bool remember(const Mapping& m) {
    std::lock_guard lock(gMutex);
    for (auto& slot : gMappings)
        if (!slot.data) {
            slot = m;
            return true;
        }
    return false;
}

// The mapping of `data`, taken out of the table; empty when it is not one.
Mapping forget(void* data) {
    std::lock_guard lock(gMutex);
    for (auto& slot : gMappings)
        if (slot.data == data) {
            Mapping m = slot;
            slot = {};
            return m;
        }
    return {};
}

}  // namespace

void* allocate(std::size_t bytes) {
    if (bytes < kMappedFrom) return std::malloc(bytes);
    const std::size_t length = (bytes + 2 * kHugePage - 1) / kHugePage * kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return std::malloc(bytes);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    auto* data = reinterpret_cast<void*>((start + kHugePage - 1) / kHugePage * kHugePage);
    madvise(data, bytes, MADV_HUGEPAGE);  // a hint: without it the buffer still works
    if (!remember({data, base, length})) {
        munmap(base, length);
        return std::malloc(bytes);
    }
    return data;
}

void release(void* data) {
    if (!data) return;
    const Mapping m = forget(data);
    if (m.base) munmap(m.base, m.length);
    else std::free(data);
}

void install() {
    static std::once_flag once;
    std::call_once(once, [] { setPixMemoryManager(allocate, release); });
}

}  // namespace vision::pagememory
