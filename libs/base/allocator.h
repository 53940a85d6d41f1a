#pragma once

namespace base {

// Asks the C allocator to keep freed memory for reuse instead of handing it back to the
// system at once. Compiling scripts and reading large records allocate and free megabytes in
// bursts; without this every burst pays for fresh zeroed pages again (most of a parse's time).
void keep_freed_memory();

}  // namespace base
