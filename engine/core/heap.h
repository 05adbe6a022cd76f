#pragma once

// Allocator settings the process makes once at start.
namespace engine::heap {

// Keeps freed blocks of up to 32 MiB in the heap instead of handing them back to the kernel:
// anchors, frames and save images allocate and free buffers of about 1 MiB at every loop top,
// and returned memory would be faulted in afresh on each of them. Call it before any thread
// starts; later calls change nothing.
void keep_freed_memory();

}  // namespace engine::heap
