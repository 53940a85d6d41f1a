#pragma once
// The cycle collector: reference counting frees every value whose last reference goes, but
// not values that refer to each other in a ring (a node and its parent link). The heap
// objects whose values can refer back (Vec, tuples, Objects, Option and Result, structs,
// closures, HashMap, HashSet and VecDeque) derive from Tracked. A container whose count falls
// to a number above zero may have lost the last reference from outside a ring, so it is put in
// the buffer of candidates of its record (one per VM, and the host's), once until the next pass;
// a pass runs trial deletion from the candidates over the containers they reach and frees the
// rings nothing outside them still reaches. Every other holder of a value (a frame's slots, a
// generator, an iterator, a native object, the host) counts as a reference from outside, so
// a pass never frees what any of them can still reach.
#include <cstddef>
#include <cstdint>

#include "rune/value.h"

namespace rune {

struct ExecState;

// A heap object the collector knows: one that holds values. A kind that derives from it also
// needs its values listed in collector.cpp (each_child, clear).
struct Tracked : Heap {
    // `listed` false leaves out of every record a container that can be part of no ring yet (an
    // Option or Result holding an inline value: the most made and dropped, one per HashMap
    // lookup), so that its falls never reach a buffer and no pass counts or looks at it.
    Tracked(Kind k, const TypeInfo* t, bool listed = true);
    // Puts a container made unlisted in the record containers go to now, as a candidate-to-be:
    // before it first takes a heap value.
    void enlist();
    bool listed() const { return collector_list != 0; }
    uint32_t collector_slot = 0;  // its place in its record's buffer while buffered; a pass's own
    uint32_t collector_list = 0;  // its record: the thread's number above, the record's below; 0 unlisted

protected:
    ~Tracked();
};

namespace collector {

struct Pass {
    size_t examined = 0;  // containers the pass looked at: the candidates and what they reach
    size_t freed = 0;     // containers it freed
};

// The record of the containers that one VM's runs make, so that a pass inside a run looks at
// that VM's containers only and the memory it frees is taken off the budget they were counted
// against. A VM holds one; it gets its number on the first run. When it goes it runs a pass
// over its containers and over every record no VM owns any longer (the host's, and those of
// VMs gone); what a host or another VM still holds stays in the record, no longer owned, and
// every later such pass and collect() look at it too.
class Record {
public:
    Record() = default;
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

private:
    friend class Running;
    uint32_t id_ = 0;  // none before the first run
};

// While one lives, the containers made on this thread go to `record`, a due pass is a pass over
// it, and the containers the slots of `state`'s frames hold count as held from outside without
// a look at what they reach. Made by each run a host starts (nested ones stack).
class Running {
public:
    Running(Record& record, const ExecState* state);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    const ExecState* state() const { return state_; }
    const Running* below() const { return below_; }

private:
    uint32_t previous_;  // the record that was current
    const ExecState* state_;
    const Running* below_;
};

// A pass over every record of this thread, at a point where no C++ code holds a container
// without a reference: between instructions, or from the host between calls. What it frees is
// taken off the memory limit current when it runs, so a host that keeps a budget per VM calls
// it where no VM's budget is current, or asks each VM's runs for theirs (collect_current).
Pass collect();
// A pass over the record containers go to now: the running VM's inside a run (a due pass is
// this one), the host's outside any.
Pass collect_current();

// After a breach of the memory limit, before it stops the run: a pass as collect_current(),
// and the breach forgotten when it freed rings and that brought the count back within the
// limit (rings dropped since the last pass are no longer the run's). Whether the run may go on.
bool relieve_breach();

// Containers alive on this thread, the candidates buffered for the next passes, and the passes run.
size_t tracked();
size_t candidates();
size_t passes();

// How many containers a record must grow by after a pass over it before the next one is due:
// the larger of this and half the number the pass left alive in it, so that a program that
// only grows walks what it keeps a bounded number of times (after passes that freed rings
// dropped in large pieces, the larger of this and what those pieces call for: collector.cpp,
// growth()). Returns the previous value.
size_t set_min_growth(size_t containers);
inline constexpr size_t kDefaultMinGrowth = 10'000;

}  // namespace collector
}  // namespace rune
