#pragma once
// The pixel memory of the engine's pictures. A camera page is some 48 MB per
// copy at 32 bits a pixel, and the engine makes a copy of every page it is
// given; each fresh mapping is faulted in 4 KB at a time, which costs far more
// than the copying itself. Buffers of 32 MB and more (the size from which the
// heap maps them anyway) are mapped on 2 MB boundaries and asked to be backed
// by huge pages, so a page's copy faults in a few dozen steps; smaller ones
// come from the heap as before.
#include <cstddef>

namespace vision::pagememory {

// Leptonica's allocation pair for picture data, thread-safe.
void* allocate(std::size_t bytes);
void release(void* data);

// Makes Leptonica use the pair above for every picture made from now on
// (once, before the first picture).
void install();

}  // namespace vision::pagememory
