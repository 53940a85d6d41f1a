#pragma once
// The cycle collector: reference counting frees every value whose last reference goes, but
// not values that refer to each other in a ring (a node and its parent link). The heap
// objects whose values can refer back (Vec, tuples, Objects, Option and Result, structs,
// closures, HashMap, HashSet and VecDeque) are kept on a per-thread list, and a pass of trial deletion
// over that list frees the rings nothing outside them still reaches. Every other holder of a
// value (a frame's slots, a generator, an iterator, a native object, the host) counts as a
// reference from outside, so a pass never frees what any of them can still reach.
#include <cstddef>
#include <cstdint>

#include "rune/value.h"

namespace rune {

// A heap object the collector knows: one that holds values.
struct Tracked : Heap {
    // `listed` false leaves off the list a container that can be part of no ring yet (an Option
    // or Result holding an inline value: the most made and dropped, one per HashMap lookup).
    Tracked(Kind k, const TypeInfo* t, bool listed = true);
    ~Tracked() override;
    // Puts a container made unlisted on the thread's list: before it first takes a heap value.
    void enlist();
    bool listed() const { return collector_list != 0; }
    uint32_t collector_slot = 0;  // its place in the thread's list
    uint32_t collector_list = 0;  // which thread's list that is; 0 for none
};

namespace collector {

struct Pass {
    size_t examined = 0;  // containers alive when the pass began
    size_t freed = 0;     // containers it freed
};

// One pass over every container of this thread, at a point where no C++ code holds one
// without a reference: between instructions, or from the host between calls.
Pass collect();

// Containers alive on this thread, those made since the last pass, and the passes it has run.
size_t tracked();
size_t made_since_pass();
size_t passes();

// How many containers the thread's list must grow by after a pass before the next one is due:
// the larger of this and half the number the pass left alive, so a program that only grows walks
// each container a bounded number of times. Returns the previous value.
size_t set_min_growth(size_t containers);
inline constexpr size_t kDefaultMinGrowth = 10'000;

}  // namespace collector
}  // namespace rune
