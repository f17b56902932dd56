#include "platform/foundation/Memory.h"

#include <malloc.h>

namespace foundation::memory {

void keepLargeBuffersBetweenUses() {
    // Blocks below 32 MB come from the heap (a band of a page's working
    // copy is a few megabytes; whole pages above this still get their own
    // mapping), and up to 128 MB of freed space at a heap's top is kept.
    constexpr int kMapThreshold = 32 << 20;
    constexpr int kKeptTop = 128 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kKeptTop);
}

}  // namespace foundation::memory
