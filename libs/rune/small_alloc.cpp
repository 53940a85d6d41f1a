#include "rune/small_alloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "rune/memory.h"
#include "rune/value.h"

namespace rune::small_alloc {
namespace {

constexpr size_t kGrain = 8;
constexpr size_t kClasses = kLargest / kGrain;  // class c holds blocks of (c + 1) * 8 bytes
constexpr size_t kPageBytes = 64 * 1024;
// A page starts with its header and its blocks follow. This offset and every block size are
// multiples of any alignment that a type of that size can have, so every block is aligned.
constexpr uint32_t kFirstBlock = 64;
constexpr size_t kSegmentPages = 32;  // mapped 2 MiB at a time, touched as pages are carved
// Empty pages the pool keeps resident for the next ones taken; past that it gives their
// memory back to the system (the app keeps freed heap below 64 MiB the same way).
constexpr size_t kResidentPages = (64u << 20) / kPageBytes;

struct ThreadHeap;

struct Block {
    Block* next;
};

struct Page {
    ThreadHeap* owner;  // fixed while the page holds a block
    Page* prev;         // in its class's list of pages with room, while `listed`
    Page* next;         // that list, or the pool's
    Block* free;        // blocks freed since the page was taken
    uint32_t bump;      // offset of the first block never taken
    uint32_t used;      // blocks taken and not freed
    uint32_t block_bytes;
    uint16_t size_class;
    bool listed;
    bool resident;  // in the pool: its memory was not given back
};
static_assert(sizeof(Page) <= kFirstBlock);

Page* page_of(void* p) { return reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(p) & ~(kPageBytes - 1)); }

struct ThreadHeap {
    Page* pages[kClasses] = {};  // per class, the pages with room: blocks come from the first
    size_t owned = 0;            // pages taken and not given back
    std::mutex lock;             // for `remote`, and for everything once `ended`
    Block* remote = nullptr;     // blocks freed on other threads, for the owner to take back
    std::atomic<bool> has_remote{false};
    bool ended = false;  // its thread ended (or, for the shared heap, never had one)
    bool shared = false;
};

// The calling thread's heap; null before its first block and after the thread's end.
constinit thread_local ThreadHeap* this_heap = nullptr;
constinit thread_local bool thread_ended = false;

// Pages owned by no heap: mapped, and kept in a list (resident or given back to the system).
struct Pool {
    std::mutex lock;
    Page* free = nullptr;
    size_t pooled = 0;
    size_t resident = 0;
    uintptr_t fresh = 0;  // the rest of the last segment mapped, never taken
    uintptr_t fresh_end = 0;
    size_t mapped = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: blocks are freed until the process's very end
    return *p;
}

// The heap for blocks made on a thread after its own heap ended (its last thread-locals' destructors).
ThreadHeap& shared_heap() {
    static ThreadHeap* h = [] {
        auto* made = new ThreadHeap;
        made->ended = true;
        made->shared = true;
        return made;
    }();
    return *h;
}

bool map_segment(Pool& p) {
    const size_t bytes = kSegmentPages * kPageBytes;
    void* m = mmap(nullptr, bytes + kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    const auto begin = reinterpret_cast<uintptr_t>(m);
    const uintptr_t start = (begin + kPageBytes - 1) & ~(kPageBytes - 1);
    const uintptr_t end = start + bytes;
    if (start > begin) munmap(m, start - begin);
    if (begin + bytes + kPageBytes > end) munmap(reinterpret_cast<void*>(end), begin + bytes + kPageBytes - end);
    p.fresh = start;
    p.fresh_end = end;
    p.mapped += kSegmentPages;
    return true;
}

Page* take_page() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    if (Page* page = p.free) {
        p.free = page->next;
        --p.pooled;
        if (page->resident) --p.resident;
        return page;
    }
    if (p.fresh == p.fresh_end && !map_segment(p)) throw std::bad_alloc();
    auto* page = reinterpret_cast<Page*>(p.fresh);
    p.fresh += kPageBytes;
    return page;
}

void pool_page(Page* page) {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    page->resident = p.resident < kResidentPages;
    // The header's own system page stays, to hold the pool's link.
    if (!page->resident) madvise(reinterpret_cast<char*>(page) + 4096, kPageBytes - 4096, MADV_DONTNEED);
    else ++p.resident;
    page->next = p.free;
    p.free = page;
    ++p.pooled;
}

void link_first(ThreadHeap& h, Page* page) {
    Page*& first = h.pages[page->size_class];
    page->prev = nullptr;
    page->next = first;
    if (first) first->prev = page;
    first = page;
    page->listed = true;
}

void unlink(ThreadHeap& h, Page* page) {
    if (page->prev) page->prev->next = page->next;
    else h.pages[page->size_class] = page->next;
    if (page->next) page->next->prev = page->prev;
    page->listed = false;
}

void new_page(ThreadHeap& h, size_t size_class) {
    Page* page = take_page();
    page->owner = &h;
    page->free = nullptr;
    page->bump = kFirstBlock;
    page->used = 0;
    page->block_bytes = static_cast<uint32_t>((size_class + 1) * kGrain);
    page->size_class = static_cast<uint16_t>(size_class);
    link_first(h, page);
    ++h.owned;
}

// A page that the free of a block left with room or empty, in a heap the caller may change
// (its own, or one whose lock it holds). An empty page goes back to the pool unless it is the
// only page of its class with room, which a loop that makes one object and drops it would
// otherwise take and give back at every turn; a heap whose thread ended keeps none.
inline bool kept_empty(const ThreadHeap& h, const Page* page) {
    return !h.ended && h.pages[page->size_class] == page && !page->next;
}

__attribute__((noinline)) void moved_by_free(ThreadHeap& h, Page* page) {
    if (!page->listed) link_first(h, page);
    if (page->used != 0 || kept_empty(h, page)) return;
    unlink(h, page);
    --h.owned;
    pool_page(page);
}

// The kept page, emptied, is tested before anything else: an object of a size nothing else has,
// made and dropped in a loop, empties it at every turn.
__attribute__((noinline)) void freed_into(ThreadHeap& h, Page* page) {
    if (page->listed && page->used == 0 && kept_empty(h, page)) return;
    moved_by_free(h, page);
}

void free_into(ThreadHeap& h, Page* page, Block* b) {
    b->next = page->free;
    page->free = b;
    if (--page->used == 0 || !page->listed) freed_into(h, page);
}

// The blocks other threads freed into this thread's heap.
void take_remote(ThreadHeap& h) {
    Block* b;
    {
        std::lock_guard guard(h.lock);
        b = h.remote;
        h.remote = nullptr;
        h.has_remote.store(false, std::memory_order_relaxed);
    }
    while (b) {
        Block* next = b->next;
        free_into(h, page_of(b), b);
        b = next;
    }
}

// A block of the page: one freed since it was taken, or else one never taken; null when full.
__attribute__((always_inline)) inline void* take_from(Page* page) {
    if (Block* b = page->free) {
        page->free = b->next;
        ++page->used;
        return b;
    }
    if (page->bump > kPageBytes - page->block_bytes) return nullptr;
    void* b = reinterpret_cast<char*>(page) + page->bump;
    page->bump += page->block_bytes;
    ++page->used;
    return b;
}

// From a heap the caller may change: the first page of the class with room, or a new one.
void* allocate_from(ThreadHeap& h, size_t size_class) {
    for (;;) {
        Page* page = h.pages[size_class];
        if (!page) {
            new_page(h, size_class);
            continue;
        }
        if (void* b = take_from(page)) return b;
        unlink(h, page);  // full: back in a list when a block is freed
    }
}

// Gives back what a heap whose thread ended holds empty; the heap goes with its last page.
void end_heap(ThreadHeap& h) {
    bool gone;
    {
        std::lock_guard guard(h.lock);
        Block* b = h.remote;
        h.remote = nullptr;
        h.ended = true;
        while (b) {
            Block* next = b->next;
            free_into(h, page_of(b), b);
            b = next;
        }
        for (Page* first : h.pages)
            for (Page* page = first; page;) {
                Page* next = page->next;
                if (page->used == 0) freed_into(h, page);
                page = next;
            }
        gone = h.owned == 0;
    }
    if (gone) delete &h;
}

struct ThreadEnd {
    ~ThreadEnd() {
        ThreadHeap* h = this_heap;
        this_heap = nullptr;
        thread_ended = true;
        if (h) end_heap(*h);
    }
};

__attribute__((noinline)) void* allocate_slow(size_t size_class) {
    ThreadHeap* h = this_heap;
    if (!h) {
        if (thread_ended) {
            ThreadHeap& shared = shared_heap();
            std::lock_guard guard(shared.lock);
            return allocate_from(shared, size_class);
        }
        thread_local ThreadEnd end;
        (void)end;
        h = this_heap = new ThreadHeap;
    }
    if (h->has_remote.load(std::memory_order_relaxed)) take_remote(*h);
    return allocate_from(*h, size_class);
}

// A block of another thread's heap, or of one whose thread ended.
__attribute__((noinline)) void release_foreign(Page* page, Block* b) noexcept {
    ThreadHeap& h = *page->owner;
    bool gone = false;
    {
        std::lock_guard guard(h.lock);
        if (!h.ended) {
            b->next = h.remote;
            h.remote = b;
            h.has_remote.store(true, std::memory_order_relaxed);
            return;
        }
        free_into(h, page, b);
        gone = h.owned == 0 && !h.shared;
    }
    if (gone) delete &h;
}

// The fast paths, inline in Heap's operator new and delete.
__attribute__((always_inline)) inline void* take(size_t bytes) {
    const size_t size_class = (bytes - 1) / kGrain;
    if (ThreadHeap* h = this_heap) [[likely]] {
        Page* page = h->pages[size_class];
        if (page) [[likely]] {
            if (void* b = take_from(page)) [[likely]] return b;
        }
    }
    return allocate_slow(size_class);
}

__attribute__((always_inline)) inline void give_back(void* p) noexcept {
    Page* page = page_of(p);
    auto* b = static_cast<Block*>(p);
    if (page->owner != this_heap) [[unlikely]] return release_foreign(page, b);
    b->next = page->free;
    page->free = b;
    if (--page->used == 0 || !page->listed) [[unlikely]] freed_into(*this_heap, page);
}

}  // namespace

void* allocate(size_t bytes) { return take(bytes); }

void release(void* p) noexcept { give_back(p); }

Stats stats() {
    Stats out;
    {
        Pool& p = pool();
        std::lock_guard guard(p.lock);
        out.mapped = p.mapped;
        out.pooled = p.pooled;
    }
    if (this_heap) out.owned = this_heap->owned;
    return out;
}

}  // namespace rune::small_alloc

namespace rune {

// Every object's own size is counted once it is made and until it is freed, whichever site
// makes it; a failed allocation counts nothing.
// Under AddressSanitizer every object comes from the sanitizer's allocator instead, which
// finds a use after free that blocks reused at once would hide.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmall = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSmall = 0;
#else
constexpr size_t kSmall = small_alloc::kLargest;
#endif
#else
constexpr size_t kSmall = small_alloc::kLargest;
#endif

void* Heap::operator new(size_t bytes) {
    void* p = bytes <= kSmall ? small_alloc::take(bytes) : ::operator new(bytes);
    memory::charge(static_cast<int64_t>(bytes));
    return p;
}

void Heap::operator delete(void* p, size_t bytes) {
    memory::charge(-static_cast<int64_t>(bytes));
    if (bytes <= kSmall)
        small_alloc::give_back(p);
    else
        ::operator delete(p, bytes);
}

}  // namespace rune
