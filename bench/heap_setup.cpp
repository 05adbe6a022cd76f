// Every bench program makes the allocator settings the game makes at start, before the first
// benchmark allocates.
#include "engine/core/heap.h"

namespace {

const bool kHeapSet = (engine::heap::keep_freed_memory(), true);

}  // namespace
