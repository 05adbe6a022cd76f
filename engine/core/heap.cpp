#include "engine/core/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine::heap {

void keep_freed_memory() {
#if defined(__GLIBC__)
    static const bool done = [] {
        // Blocks below 32 MiB come from the heap, and its top is given back only past 64 MiB;
        // fixing both also ends glibc's own sliding of the two thresholds.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)done;
#endif
}

}  // namespace engine::heap
