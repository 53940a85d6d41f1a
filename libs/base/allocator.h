#pragma once

#include <cstddef>

namespace base {

// Asks the C allocator to keep freed memory for reuse instead of handing it back to the
// system at once. Compiling scripts and reading large records allocate and free megabytes in
// bursts; without this every burst pays for fresh zeroed pages again (most of a parse's time).
void keep_freed_memory();

// Hands the free memory the C allocator keeps back to the system: after a large set of values
// went at once, which would otherwise stay resident for the rest of the run.
void return_freed_memory();

// Hands the whole pages inside [data, data + bytes) back to the system, which gives zeroed ones
// if they are touched again: for a buffer of megabytes about to be freed once its contents moved
// to a larger one, whose pages the kept freed memory would otherwise hold resident.
void release_pages(void* data, size_t bytes);

}  // namespace base
