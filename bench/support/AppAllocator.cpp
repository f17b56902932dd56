// Linked into every benchmark program: the measurements run with the
// allocator settings the app's main makes before anything else.
#include "platform/foundation/Memory.h"

namespace {
const bool kAppAllocator = (foundation::memory::keepLargeBuffersBetweenUses(), true);
}
