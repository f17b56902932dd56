#pragma once

namespace foundation::memory {

// Settles how the allocator treats the large buffers of image work (a 12 MP
// page is tens of megabytes per working copy): they stay in the process
// heap once freed, up to a bound, instead of going back to the system after
// every filter run and being faulted in, page by page, by the next one.
// Called once, first thing in main.
void keepLargeBuffersBetweenUses();

// Gives the freed memory of every heap back to the system (after a large
// piece of work whose buffers will not be needed again soon).
void releaseFreedMemory();

}  // namespace foundation::memory
