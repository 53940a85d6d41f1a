#include "base/allocator.h"

#include <malloc.h>

namespace base {

void keep_freed_memory() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
}

void release_freed_memory() { malloc_trim(0); }

}  // namespace base
