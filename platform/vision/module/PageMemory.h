#pragma once
// The pixel memory of the engine's pictures. A camera page is some 48 MB per
// copy at 32 bits a pixel, and the engine makes a copy of every page it is
// given; each fresh mapping is faulted in 4 KB at a time, which costs far more
// than the copying itself. Buffers of kMappedFrom and more are mapped on 2 MB
// boundaries and asked to be backed by huge pages, so a page's copy faults in
// a few dozen steps; smaller ones come from the heap.
//
// That bound also takes the engine's grey page and page of thresholds (12 MB
// each for a camera page, made and dropped while the page is thresholded) out
// of the heap: from the heap they left room the heap kept, among the engines'
// small blocks, at the moment the next page's copies were being made.
#include <cstddef>

namespace vision::pagememory {

// A grey camera page is 12 MB, its black-and-white form 1.5 MB (which stays
// on the heap, as do lines and words).
inline constexpr std::size_t kMappedFrom = std::size_t(4) << 20;

// Leptonica's allocation pair for picture data, thread-safe.
void* allocate(std::size_t bytes);
void release(void* data);

// Makes Leptonica use the pair above for every picture made from now on
// (once, before the first picture).
void install();

}  // namespace vision::pagememory
