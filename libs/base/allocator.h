#pragma once

namespace base {

// Asks the C allocator to keep freed memory for reuse instead of handing it back to the
// system at once. Compiling scripts and reading large records allocate and free megabytes in
// bursts; without this every burst pays for fresh zeroed pages again (most of a parse's time).
void keep_freed_memory();

// Hands the pages of every free block back to the system (their addresses stay reserved). For
// after a buffer of megabytes moved to a larger one, which would otherwise stay resident, free,
// beside it: a Vec pushed to millions of items holds its growth's old buffers, about its own size.
void release_freed_memory();

}  // namespace base
