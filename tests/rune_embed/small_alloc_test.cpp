// The allocator of small heap objects: a large free leaves its pages for the next objects, the
// memory count follows the objects made and freed, a failed allocation is std::bad_alloc, and
// objects freed on a thread other than their own go back to their pages.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

#include "address_space_cap.h"
#include "rune/memory.h"
#include "rune/objects.h"
#include "rune/small_alloc.h"
#include "rune/value_helpers.h"

namespace rune::testing {
namespace {

// Short texts, kept in the String itself: each object is its own size and nothing more.
std::vector<Value> strings(size_t n) {
    std::vector<Value> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(make_string("s"));
    return out;
}

// Blocks the size of a String straight from the allocator, as the heap takes them for its
// objects where AddressSanitizer does not give those from its own allocator instead.
std::vector<void*> blocks(size_t n) {
    std::vector<void*> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(small_alloc::allocate(sizeof(StringObj)));
    return out;
}
void release_all(std::vector<void*>& taken) {
    for (void* block : taken) small_alloc::release(block);
    taken.clear();
}

// Options of a tuple (two sizes of object, in the order a list's links are made).
std::vector<Value> links(size_t n) {
    std::vector<Value> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(make_some(make_tuple({Value::i64(int64_t(i))})));
    return out;
}

TEST(SmallAlloc, ALargeFreeLeavesItsPagesForTheNextObjects) {
    for (auto make : {strings, links}) {
        auto first = make(150'000);
        const small_alloc::Stats built = small_alloc::stats();
        first.clear();
        const small_alloc::Stats freed = small_alloc::stats();
        // Every emptied page went back to the pool, but one kept per class.
        EXPECT_LE(freed.owned, 4u);
        EXPECT_GE(freed.pooled, built.owned - freed.owned);
        auto again = make(150'000);
        const small_alloc::Stats rebuilt = small_alloc::stats();
        EXPECT_EQ(rebuilt.mapped, built.mapped);
        EXPECT_EQ(rebuilt.owned, built.owned);
    }
}

TEST(SmallAlloc, TheMemoryCountFollowsTheObjectsMadeAndFreed) {
    memory::Scope limit(int64_t(1) << 30);
    const int64_t before = memory::used();
    auto held = strings(10'000);
    EXPECT_EQ(memory::used() - before, int64_t(10'000 * sizeof(StringObj)));
    held.resize(4'000);
    EXPECT_EQ(memory::used() - before, int64_t(4'000 * sizeof(StringObj)));
    held.clear();
    EXPECT_EQ(memory::used(), before);
}

size_t address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Whether making Strings until the address space runs out fails with std::bad_alloc, counting
// exactly the objects made, and the count is back where it was once they go.
bool fails_as_bad_alloc_counting_what_it_made() {
    memory::Scope limit(int64_t(1) << 40);
    std::vector<Value> held;
    held.reserve(4'000'000);
    const int64_t before = memory::used();
    const rlim_t cap = address_space_bytes() + (16u << 20);
    const rlimit limit_as{cap, cap};
    setrlimit(RLIMIT_AS, &limit_as);
    bool failed = false;
    try {
        while (held.size() < held.capacity()) held.push_back(make_string("s"));
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    const bool counted = memory::used() - before == int64_t(held.size() * sizeof(StringObj));
    held.clear();
    return failed && counted && memory::used() == before;
}

// In a child, whose address space is capped a little above what it has.
TEST(SmallAllocDeathTest, AFailedAllocationIsBadAllocAndCountsNothing) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    EXPECT_EXIT(std::exit(fails_as_bad_alloc_counting_what_it_made() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The pages of a thread that ended go back to the pool as another thread frees what it made.
TEST(SmallAlloc, ObjectsOfAThreadThatEndedAreFreedOnAnother) {
    std::vector<void*> handed;
    size_t owned = 0;
    std::thread([&] {
        handed = blocks(100'000);
        owned = small_alloc::stats().owned;
    }).join();
    ASSERT_GT(owned, 20u);
    const size_t pooled = small_alloc::stats().pooled;
    release_all(handed);
    EXPECT_GE(small_alloc::stats().pooled, pooled + owned - 1);
}

// Blocks freed while their thread lives are taken back by it, which then needs no new pages.
TEST(SmallAlloc, ObjectsFreedOnAnotherThreadAreReusedByTheirOwn) {
    std::vector<void*> handed;
    size_t owned = 0;
    small_alloc::Stats before_again, after_again;
    std::mutex lock;
    std::condition_variable changed;
    int step = 0;
    auto wait_for = [&](int s) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return step == s; });
    };
    auto go_to = [&](int s) {
        std::lock_guard guard(lock);
        step = s;
        changed.notify_all();
    };
    std::thread owner([&] {
        handed = blocks(100'000);
        owned = small_alloc::stats().owned;
        go_to(1);
        wait_for(2);
        before_again = small_alloc::stats();
        std::vector<void*> again = blocks(100'000);
        after_again = small_alloc::stats();
        release_all(again);
    });
    wait_for(1);
    release_all(handed);
    go_to(2);
    owner.join();
    ASSERT_GT(owned, 20u);
    EXPECT_EQ(after_again.mapped, before_again.mapped);
    EXPECT_LE(after_again.owned, owned + 1);
}

}  // namespace
}  // namespace rune::testing
