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
    // Two heaps for all threads: each heap keeps its freed top, so a heap
    // per decoding thread (the default, up to eight per core) kept several
    // pages' worth of buffers alive at once (swiping 200 camera pages
    // peaked at 482 MB; with two heaps at 332 MB, no slower).
    mallopt(M_ARENA_MAX, 2);
}

void releaseFreedMemory() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator serves every block: the C library's heaps
    // were never set up, and trimming them reads through unset links.
    return;
#else
    malloc_trim(0);
#endif
}

}  // namespace foundation::memory
