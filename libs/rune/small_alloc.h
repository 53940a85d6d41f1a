#pragma once
// The allocator of the VM's heap objects up to kLargest bytes, behind Heap's operator new and
// delete (defined in small_alloc.cpp beside it). Blocks of one size class (a multiple of 8
// bytes) are carved from 64 KiB pages, each page taken by one thread's heap, since a VM and the
// values it makes belong to one thread: taking and freeing a block there is a few loads and
// stores, with no lock. A page that its frees empty goes back to the process's pool, from which
// any thread's next page of any class comes, so a large free leaves whole pages to be carved in
// address order again, not a scattered list of blocks to pop one by one. A block may still be
// freed on another thread (a host that hands values on, a VM whose runs moved): it goes to its
// page's heap under that heap's lock, and the owner takes such blocks back when its allocation
// next leaves the fast path. A heap whose thread ended keeps the pages that still hold blocks, freed from then on
// under its lock, and goes with its last page.
#include <cstddef>

namespace rune::small_alloc {

inline constexpr size_t kLargest = 256;

// A block of `bytes` (1 to kLargest); std::bad_alloc when no page can be had.
void* allocate(size_t bytes);
// Frees a block that allocate() gave, on any thread.
void release(void* p) noexcept;

// Pages of 64 KiB: mapped by the process, in its pool (mapped, owned by no heap), and owned by
// the calling thread's heap.
struct Stats {
    size_t mapped = 0;
    size_t pooled = 0;
    size_t owned = 0;
};
Stats stats();

}  // namespace rune::small_alloc
