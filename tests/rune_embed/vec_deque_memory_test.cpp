// VecDeque beside the memory limit and the cycle collector: the limit counts a queue's buffer as
// exactly its capacity in values, and a ring through a queue is returned, buffers and all, while
// one the host still holds is kept.
#include <gtest/gtest.h>

#include "harness.h"
#include "rune/collector.h"
#include "rune/memory.h"
#include "rune/value_format.h"

namespace rune::testing {
namespace {

// 2^30 bytes is far more than these tests allocate, so the scope is there to make memory::used()
// count, not to make a call fail.
constexpr int64_t kModLimit = int64_t(1) << 30;
constexpr int64_t kSlot = sizeof(Value);

const char* kScript = R"(
    use std::collections::VecDeque;
    pub fn with_capacity(n) { VecDeque::with_capacity(n) }
    pub fn push(d, n) { for i in 0..n { d.push_back(i); } d.capacity() }
    pub fn pop(d) { d.pop_front(); d.capacity() }
    // Each ring: a queue that holds itself and an Object that holds it and a queue of its own.
    pub fn rings(n) {
        for i in 0..n {
            let d = VecDeque::with_capacity(64);
            d.push_back(d);
            d.push_front(#{ queue: d, items: (0..100).iter().collect::<VecDeque>() });
        }
        n
    }
    pub fn held() { let d = VecDeque::new(); d.push_back(d); d.push_back(5); d }
    pub fn second(d) { d[0][1] }
)";

// The members are initialised in the order they are declared: the unit is built from the context,
// and the Vm takes both, so the order must stay.
class DequeMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unit_);
        // Garbage left by earlier tests is collected before the baseline is read; otherwise a
        // later pass would free it as well and the exact counts below would be off.
        collector::collect();
        tracked_ = collector::tracked();
    }
    std::shared_ptr<const Context> context_ = Context::with_std();
    std::shared_ptr<const Unit> unit_ = build_unit(kScript, *context_);
    Vm vm_{context_, unit_};
    size_t tracked_ = 0;
};

TEST_F(DequeMemory, TheLimitCountsTheBufferAsItsCapacity) {
    memory::Scope limit(kModLimit);
    const int64_t before = memory::used();
    auto empty = vm_.call_path("with_capacity", {Value::i64(0)});
    ASSERT_TRUE(empty) << empty.error().full_text();
    // A queue of capacity 0 has no buffer, so this difference is the cost of the queue object
    // alone. The sums below use it as their unit.
    const int64_t object = memory::used() - before;
    auto big = vm_.call_path("with_capacity", {Value::i64(1000)});
    ASSERT_TRUE(big) << big.error().full_text();
    EXPECT_EQ(memory::used() - before, 2 * object + 1000 * kSlot);
    // Growing as the pushes come: 4, 8 and 16 slots; a pop frees none.
    for (auto [pushes, capacity] : {std::pair{1, 4}, {4, 8}, {4, 16}}) {
        // The pushes add up over the rounds: 1 value needs 4 slots, 5 values need 8 and 9 values
        // need 16. The 1000 slots of the other queue stay in the sum throughout.
        auto r = vm_.call_path("push", {*empty, Value::i64(pushes)});
        ASSERT_TRUE(r) << r.error().full_text();
        EXPECT_EQ(r->as_u64(), static_cast<uint64_t>(capacity));
        EXPECT_EQ(memory::used() - before, 2 * object + (1000 + capacity) * kSlot) << capacity;
    }
    ASSERT_TRUE(vm_.call_path("pop", {*empty}));
    EXPECT_EQ(memory::used() - before, 2 * object + (1000 + 16) * kSlot);
    *big = Value();
    *empty = Value();
    // Overwriting the two handles drops the last references, so both objects and both buffers
    // leave the count without a collector pass.
    EXPECT_EQ(memory::used(), before);
}

TEST_F(DequeMemory, RingsThroughAQueueAreReturnedAndTheCountFallsBack) {
    memory::Scope limit(kModLimit);
    const int64_t before = memory::used();
    auto r = vm_.call_path("rings", {Value::i64(100)});
    ASSERT_TRUE(r) << r.error().full_text();
    // Each ring has three tracked objects: the outer queue, the Object and the inner queue. A
    // hundred rings make 300, still alive after the call because they refer to each other.
    EXPECT_EQ(collector::tracked(), tracked_ + 300);
    // This is a lower bound: 64 slots for the outer buffer and at least 100 for the collected one
    // per ring, with the objects themselves on top.
    EXPECT_GT(memory::used() - before, 100 * (64 + 100) * kSlot);
    collector::Pass pass = collector::collect();
    EXPECT_EQ(pass.freed, 300u);
    EXPECT_EQ(collector::tracked(), tracked_);
    EXPECT_EQ(memory::used(), before);
}

TEST_F(DequeMemory, ARingTheHostHoldsIsKept) {
    memory::Scope limit(kModLimit);
    const int64_t before = memory::used();
    auto held = vm_.call_path("held", {});
    ASSERT_TRUE(held) << held.error().full_text();
    // The queue's own first slot refers to it, but the host's handle is a reference from outside
    // the ring, so the pass must free nothing.
    EXPECT_EQ(collector::collect().freed, 0u);
    std::string text;
    debug(*held, text);
    EXPECT_EQ(text, "[..., 5]");
    // `d[0]` is the queue itself, so `d[0][1]` reads its second value, 5. This shows that the ring
    // still works after the pass.
    auto second = vm_.call_path("second", {*held});
    ASSERT_TRUE(second) << second.error().full_text();
    EXPECT_EQ(second->as_i64(), 5);
    *held = Value();
    // With the host's handle gone only the self-reference is left, and the ring is that single
    // queue, so exactly one object is freed.
    EXPECT_EQ(collector::collect().freed, 1u);
    EXPECT_EQ(collector::tracked(), tracked_);
    EXPECT_EQ(memory::used(), before);
}

}  // namespace
}  // namespace rune::testing
