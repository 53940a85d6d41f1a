#pragma once

#include <cstddef>

namespace base {

// Asks the C allocator to keep freed memory for reuse instead of handing it back to the
// system at once. Compiling scripts and reading large records allocate and free megabytes in
// bursts; without this every burst pays for fresh zeroed pages again (most of a parse's time).
// These are glibc's settings, for the programs that run on its allocator (the tests). The app,
// the `rune` command and the script benchmarks run on mimalloc (morvic_process_allocator in
// cmake/MorvicTargets.cmake), where this sets an allocator the process never calls: mimalloc
// already serves new requests from the pages it freed, and hands unused ones back to the system
// only after they stay free for a while (25 ms for a page, 500 ms for a segment).
void keep_freed_memory();

// Hands the whole pages inside [data, data + bytes) back to the system, which gives zeroed ones
// if they are touched again: for a buffer of megabytes about to be freed once its contents moved
// to a larger one, whose pages the kept freed memory would otherwise hold resident. Safe under
// either allocator: neither reads what a block it handed out holds.
void release_pages(void* data, size_t bytes);

}  // namespace base
