#include "rune/collector.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "rune/memory.h"
#include "rune/objects.h"
#include "rune/vm.h"

namespace rune {
namespace {

// A record's number: the thread's own number in the upper half, the record's place in the
// thread's table in the lower, so that a container tells whose it is and where to find it.
constexpr uint32_t kPlaceBits = 16;
constexpr uint32_t kPlaceMask = (1u << kPlaceBits) - 1;
// The first room of a buffer of candidates.
constexpr size_t kFirstRoom = 64;

// A record's candidates, in the order they fell, null where one was freed since: an array of
// its own rather than a vector, so that adding one is a few stores, with no call and no saved
// register on the way (making room is out of line).
struct Candidates {
    Candidates() = default;
    Candidates(Candidates&& o) noexcept
        : data(std::move(o.data)), size(std::exchange(o.size, 0)), capacity(std::exchange(o.capacity, 0)) {}
    Candidates& operator=(Candidates&& o) noexcept {
        data = std::move(o.data);
        size = std::exchange(o.size, 0);
        capacity = std::exchange(o.capacity, 0);
        return *this;
    }
    Tracked** begin() const { return data.get(); }
    Tracked** end() const { return data.get() + size; }
    std::unique_ptr<Tracked*[]> data;
    size_t size = 0;
    size_t capacity = 0;
};

struct RecordState {
    uint32_t id = 0;
    Candidates buffer;
    size_t buffered = 0;  // entries that are not null
    size_t live = 0;      // containers alive in the record
    size_t survived = 0;  // what the last pass over it left alive
    size_t at_pass = 0;   // alive as the pass running now began
    size_t dropped = 0;   // the size of the pieces its rings have lately been dropped in; 0 if none
    bool freed_last = false;  // the last pass over it freed a piece of that size
    size_t due_at = collector::kDefaultMinGrowth;  // the count of containers at which a pass is due
    bool owned = false;    // by a VM still alive; the host's record never is
    bool in_pass = false;  // looked at by the pass running now
};

struct ThreadState {
    uint32_t tag = 0;
    std::vector<RecordState*> records;  // by place; [0] is the host's, null where one was let go
    std::vector<uint32_t> unused;       // places of records let go, for the next VMs
    const collector::Running* running = nullptr;  // the innermost run
    size_t min_growth = collector::kDefaultMinGrowth;
    size_t passes = 0;
    uint16_t pass_number = 0;
    bool collecting = false;
};

// Made on first use and kept for the thread's life: containers may be freed while the
// thread's other thread-locals are destroyed.
constinit thread_local ThreadState* thread_state = nullptr;
// The record that containers made now go to; null until the thread's first.
constinit thread_local RecordState* current = nullptr;

ThreadState& start_thread() {
    static std::atomic<uint32_t> threads{0};
    auto* ts = new ThreadState;
    // 0 is no thread's, so that no record's number is 0; past 65,535 threads numbers come round
    // again, and only the check against another thread's container, which must not happen, weakens.
    do ts->tag = ++threads & kPlaceMask;
    while (ts->tag == 0);
    auto* host = new RecordState;
    host->id = ts->tag << kPlaceBits;
    ts->records.push_back(host);
    thread_state = ts;
    current = host;
    return *ts;
}

ThreadState& this_thread() {
    if (!thread_state) [[unlikely]] return start_thread();
    return *thread_state;
}

bool ours(const ThreadState& ts, uint32_t id) { return (id >> kPlaceBits) == ts.tag; }
RecordState* record_of(const ThreadState& ts, uint32_t id) { return ts.records[id & kPlaceMask]; }

// A pass over a record walks what its candidates reach, which for a program that keeps what
// it makes is about what it kept since the last pass and more, so one is due when the record
// has grown by half as many as the last pass left alive (or by the minimum), counted as
// containers are made and freed: one freed by its count before the pass brings no pass
// nearer, as it can be no part of a ring. Rings dropped between passes then never hold more
// than half again what last survived.
//
// A program that drops whole structures of rings and builds them again (a list made, walked
// and let go, each round) would then hold up to half again the largest beside the one being
// built, and walk the one being built at every pass, since its passes would start over from
// the little that survived the pass that freed the last. So a pass that frees at least an
// eighth of what it found takes what it freed as the size of the pieces the program drops
// (`dropped`), and the next pass is due soon, when the record has grown by an eighth of a
// piece: the next piece is being built and none is let go yet, so that pass frees nothing and
// walks little. The pass after it is due when the record holds a piece and a sixteenth, which
// is just after the next piece is let go, or, when it already holds that many (the pieces
// grow), when it has grown by a quarter of the larger of a piece and what survived. Rings
// dropped then wait beside a sixteenth of a piece, at two passes a round. Where rings are
// dropped as the program goes instead, the early pass frees them too, and what it freed is the
// size of a piece from then on: an eighth of the last, and so on down to the growth above.
// While a piece is no larger than half what survived, passes are as above, so a program that
// keeps most of what it makes, or frees little, makes its passes as before.
size_t growth(const RecordState& r, size_t min_growth) {
    if (r.dropped <= r.survived / 2) return std::max(min_growth, r.survived / 2);
    if (r.freed_last) return std::max(min_growth, r.dropped / 8);
    const size_t after_next = r.dropped + r.dropped / 16;
    const size_t refill = after_next > r.survived ? after_next - r.survived : 0;
    return std::max({min_growth, refill, std::max(r.survived, r.dropped) / 4});
}
size_t due_at(const RecordState& r, size_t min_growth, size_t from) {
    size_t g = growth(r, min_growth);
    return g > SIZE_MAX - from ? SIZE_MAX : from + g;
}
size_t due_at(const RecordState& r, size_t min_growth) { return due_at(r, min_growth, r.survived); }

// The due flag of the next check of a limited run follows the current record.
void refresh_due() {
    if (current->live >= current->due_at)
        memory::detail::stops |= memory::detail::kCollectDue;
    else
        memory::detail::stops &= ~memory::detail::kCollectDue;
}

uint32_t new_record(ThreadState& ts) {
    uint32_t place;
    if (!ts.unused.empty()) {
        place = ts.unused.back();
        ts.unused.pop_back();
    } else {
        // Past that many VMs alive at once on one thread, the next ones share the host's record.
        if (ts.records.size() > kPlaceMask) return ts.records[0]->id;
        place = static_cast<uint32_t>(ts.records.size());
        ts.records.push_back(nullptr);
    }
    auto* r = new RecordState;
    r->id = ts.tag << kPlaceBits | place;
    r->owned = true;
    r->due_at = due_at(*r, ts.min_growth);
    ts.records[place] = r;
    return r->id;
}

// Lets go of the records no VM owns and no container is in any longer.
void sweep(ThreadState& ts) {
    for (uint32_t place = 1; place < ts.records.size(); ++place) {
        RecordState* r = ts.records[place];
        if (!r || r->owned || r->live != 0) continue;
        try {
            ts.unused.push_back(place);
        } catch (const std::bad_alloc&) {
            return;  // kept for a later sweep
        }
        delete r;
        ts.records[place] = nullptr;
    }
}

// Room for one more candidate in a full buffer: the places of freed candidates are taken out
// when they are half of it, else the buffer doubles. False when it cannot grow.
__attribute__((noinline)) bool make_room(RecordState& r) noexcept {
    Candidates& b = r.buffer;
    if (b.size > 0 && r.buffered * 2 <= b.size) {
        size_t n = 0;
        for (Tracked* t : b) {
            if (!t) continue;
            t->collector_slot = static_cast<uint32_t>(n);
            b.data[n++] = t;
        }
        b.size = n;
        return true;
    }
    size_t capacity = std::max(kFirstRoom, 2 * b.capacity);
    auto* data = new (std::nothrow) Tracked*[capacity];
    if (!data) return false;
    std::copy(b.begin(), b.end(), data);
    b.data.reset(data);
    b.capacity = capacity;
    return true;
}

// Which containers a pass looks at: those of one record, or of the records marked for it.
struct OneRecord {
    uint32_t id;
    bool operator()(uint32_t list) const { return list == id; }
};
struct ThisThread {
    const ThreadState* ts;
    bool operator()(uint32_t list) const { return ours(*ts, list); }
};
struct MarkedRecords {
    const ThreadState* ts;
    bool operator()(uint32_t list) const { return ours(*ts, list) && record_of(*ts, list)->in_pass; }
};

// The container a value refers to when it is one the pass looks at. Any other (another
// record's, another thread's, or no container) counts as a holder from outside.
template <typename In>
__attribute__((always_inline)) inline Tracked* tracked_of(const Value& v, const In& in) {
    if (!v.is_heap() || !(v.heap()->collector & Heap::kContainer)) return nullptr;
    auto* t = static_cast<Tracked*>(v.heap());
    return in(t->collector_list) ? t : nullptr;
}

// How far ahead a pass asks for memory it will read: a container's header and its values in
// the buffer of candidates, the header a value refers to in a container's values and the first
// values' headers.
constexpr size_t kHeaderAhead = 16;
constexpr size_t kValuesAhead = 8;
constexpr size_t kChildAhead = 4;
// And the header a value refers to, this many values on in a long Vec: a value is looked at in
// few instructions, and a header far off in memory takes long to come.
constexpr size_t kValueAhead = 16;

// Calls f on every container the pass looks at that a container's values refer to, once per reference.
template <typename In, typename F>
__attribute__((always_inline)) inline void each_child(Tracked* o, const In& in, F&& f) {
    // Inline in the pass's walk: called out of line, each value paid a call that saved six registers.
    auto visit = [&](const Value& v) __attribute__((always_inline)) {
        if (Tracked* t = tracked_of(v, in)) f(t);
    };
    // The headers of the values a few places on are asked for while this one is looked at.
    // Bounds read once: the pass's writes of a byte could be to the vector, as far as the compiler knows.
    auto visit_all = [&](const auto& values) __attribute__((always_inline)) {
        const Value* v = values.data();
        const Value* const end = v + values.size();
        const Value* const ahead = values.size() > kValueAhead ? end - kValueAhead : v;
        for (; v < ahead; ++v) {
            if (v[kValueAhead].is_heap()) __builtin_prefetch(v[kValueAhead].heap());
            visit(*v);
        }
        for (; v < end; ++v) visit(*v);
    };
    switch (o->kind) {
        case Kind::Vec: visit_all(static_cast<VecObj*>(o)->items); break;
        case Kind::Tuple: visit_all(static_cast<TupleObj*>(o)->items); break;
        case Kind::Object:
            for (const ObjectField& e : static_cast<ObjectObj*>(o)->map.entries()) visit(e.value());
            break;
        case Kind::Option:
        case Kind::Result: visit(static_cast<VariantObj*>(o)->value); break;
        case Kind::Struct: visit_all(static_cast<StructObj*>(o)->fields); break;
        case Kind::Function: visit_all(static_cast<FunctionObj*>(o)->captures); break;
        case Kind::HashMap:
        case Kind::HashSet: {
            const ValueMap& m = o->kind == Kind::HashMap ? static_cast<HashMapObj*>(o)->map : static_cast<HashSetObj*>(o)->map;
            for (const auto& e : m.entries()) visit(e.first), visit(e.second);
            break;
        }
        case Kind::VecDeque: {
            const ValueRing& ring = static_cast<VecDequeObj*>(o)->items;
            for (size_t i = 0; i < ring.size(); ++i) visit(ring[i]);
            break;
        }
        default: break;
    }
}

// Lets go of everything a container holds; the values move out first, so a destructor they
// run sees the container already empty.
void clear(Tracked* o) {
    switch (o->kind) {
        case Kind::Vec: std::vector<Value>().swap(static_cast<VecObj*>(o)->items); break;
        case Kind::Tuple: static_cast<TupleObj*>(o)->items.release_values(); break;
        case Kind::Object: static_cast<ObjectObj*>(o)->map.clear(); break;
        case Kind::Option:
        case Kind::Result: static_cast<VariantObj*>(o)->value = Value(); break;
        case Kind::Struct: static_cast<StructObj*>(o)->fields.release_values(); break;
        case Kind::Function: std::vector<Value>().swap(static_cast<FunctionObj*>(o)->captures); break;
        case Kind::HashMap: static_cast<HashMapObj*>(o)->map.clear(); break;
        case Kind::HashSet: static_cast<HashSetObj*>(o)->map.clear(); break;
        case Kind::VecDeque: static_cast<VecDequeObj*>(o)->items.release(); break;
        default: break;
    }
}

// Asks for the memory a container's values are in, ahead of reading them (the candidates are
// in no order of addresses, so a pass would otherwise wait on memory at every container).
void prefetch_values(const Tracked* o) {
    switch (o->kind) {
        case Kind::Vec: __builtin_prefetch(static_cast<const VecObj*>(o)->items.data()); break;
        case Kind::Tuple: __builtin_prefetch(static_cast<const TupleObj*>(o)->items.data()); break;
        case Kind::Struct: __builtin_prefetch(static_cast<const StructObj*>(o)->fields.data()); break;
        case Kind::Object: {
            // An entry is larger than a value: a literal's few entries span two lines.
            std::span<const ObjectField> e = static_cast<const ObjectObj*>(o)->map.places();
            if (!e.empty()) __builtin_prefetch(e.data()), __builtin_prefetch(&e.back());
            break;
        }
        default: break;
    }
}

// The same for the headers of its first values, once the values are in: the pass reads the
// kind of each, tracked or not (an Object's label String as much as a Vec it holds).
void prefetch_children(const Tracked* o) {
    auto ask = [](const Value& v) {
        if (v.is_heap()) __builtin_prefetch(v.heap());
    };
    if (o->kind == Kind::Object) {
        std::span<const ObjectField> e = static_cast<const ObjectObj*>(o)->map.places();
        for (size_t i = 0; i < e.size() && i < kChildAhead; ++i) ask(e[i].value());
        return;
    }
    std::span<const Value> values;
    switch (o->kind) {
        case Kind::Vec: values = static_cast<const VecObj*>(o)->items; break;
        case Kind::Tuple: values = static_cast<const TupleObj*>(o)->items; break;
        case Kind::Struct: values = static_cast<const StructObj*>(o)->fields; break;
        default: return;
    }
    for (size_t i = 0; i < values.size() && i < kChildAhead; ++i) ask(values[i]);
}

// Trial deletion from the candidates of `scope`'s records. The candidates and the containers
// they reach are the pass's: each one's count goes into an array of the pass's own, less one for
// each reference another of them holds, and the references are written down as places in that
// array. One left above zero is referred to from outside (a frame's slot, a generator, an
// iterator, a native object, the host, another record's container), and it and everything it
// reaches are live. The rest can only be reached from each other and are freed. The walk
// stops at a container that a slot of a running frame holds, as at one from outside: it is
// live, and so is all it reaches, which need not be walked (a Vec of many Objects in a local).
// A container the walk reaches has its place written in its slot and the pass's number in its
// header, and a candidate leaves its buffer; until the freeing nothing else is written, so a
// pass that cannot allocate puts the candidates back and has changed nothing. Returns false then.
template <typename T>
std::unique_ptr<T[]> array(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// A container the pass reached, its count less the references the others it reached hold, and
// where its references to them begin in the pass's array of references once it has been looked
// into (they end in an array apart, where the marking reads them).
constexpr uint32_t kNotYet = UINT32_MAX;
struct Reached {
    Tracked* node;
    uint32_t outside;
    uint32_t first;
};

template <typename In>
bool pass_over(ThreadState& ts, std::span<RecordState* const> scope, const In& in, collector::Pass& pass) {
    // The containers a pass looks at are alive in its records, so arrays of that many are
    // never outgrown (and the pages a small pass leaves untouched are never made).
    size_t live = 0;
    for (RecordState* r : scope) live += r->live;
    std::vector<Candidates> taken;
    std::vector<size_t> taken_counts;
    std::vector<Tracked*> held;
    try {
        taken.resize(scope.size());
        taken_counts.resize(scope.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::unique_ptr<Reached[]> nodes_owned = array<Reached>(live);
    std::unique_ptr<uint32_t[]> ends_owned = array<uint32_t>(live);
    std::unique_ptr<uint32_t[]> work_owned = array<uint32_t>(live);
    // Room for two references a container before any copying: pages never written are never made.
    size_t children_room = 2 * live + 16;
    std::unique_ptr<uint32_t[]> children_owned = array<uint32_t>(children_room);
    if (!nodes_owned || !ends_owned || !work_owned || !children_owned) return false;
    // Plain pointers, which the compiler keeps in registers through the walk.
    Reached* const nodes = nodes_owned.get();
    uint32_t* const ends = ends_owned.get();
    uint32_t* const work = work_owned.get();
    uint32_t* children = children_owned.get();
    // A container this pass reached has its number here and its place in `nodes` in its slot:
    // the number alone is a hint (it comes round again), the place confirms it.
    if (++ts.pass_number == 0) ++ts.pass_number;
    const uint16_t number = ts.pass_number;
    // The buffers are the pass's now; a candidate that falls again while its values are freed
    // goes into its record's next one.
    for (size_t i = 0; i < scope.size(); ++i) {
        taken[i] = std::move(scope[i]->buffer);
        taken_counts[i] = std::exchange(scope[i]->buffered, 0);
    }
    size_t n = 0;   // containers in `nodes`
    size_t nc = 0;  // references in `children`
    // A pass that cannot allocate puts every candidate back in its buffer, and lets go of the
    // marks of the held: the numbers it wrote are only hints.
    auto put_back = [&] {
        for (Tracked* t : held) t->collector &= ~Heap::kHeld;
        for (size_t i = 0; i < scope.size(); ++i) {
            scope[i]->buffer = std::move(taken[i]);
            scope[i]->buffered = taken_counts[i];
            for (size_t k = 0; k < scope[i]->buffer.size; ++k)
                if (Tracked* c = scope[i]->buffer.data[k]) {
                    c->collector_slot = static_cast<uint32_t>(k);
                    c->collector |= Heap::kBuffered;
                    c->counts &= ~Heap::kCandidate;
                }
        }
        return false;
    };
    try {
        for (const collector::Running* run = ts.running; run; run = run->below()) {
            const ExecState* st = run->state();
            if (!st) continue;
            for (size_t f = 0; f < st->frames.size(); ++f)
                for (const Value* p = st->frames[f].base; p < st->frames[f].top; ++p) {
                    Tracked* t = tracked_of(*p, in);
                    if (!t || (t->collector & Heap::kHeld)) continue;
                    held.push_back(t);
                    t->collector |= Heap::kHeld;
                }
        }
    } catch (const std::bad_alloc&) {
        return put_back();
    }
    auto reached = [&](const Tracked* t) __attribute__((always_inline)) {
        return t->collector_pass == number && t->collector_slot < n && nodes[t->collector_slot].node == t;
    };
    // A candidate leaves the buffer as the pass first sees it, and is one again: when it falls
    // again it goes into the next buffer. Those to be freed stop being candidates below.
    auto leave_buffer = [](Tracked* t) __attribute__((always_inline)) {
        t->collector &= ~Heap::kBuffered;
        t->counts |= Heap::kCandidate;
    };
    size_t waiting = 0;  // reached and not yet looked into, on top of `work` (free until the marking)
    auto take = [&](Tracked* t) __attribute__((always_inline)) {
        auto k = static_cast<uint32_t>(n);
        nodes[n++] = {t, t->refcount(), kNotYet};
        if (t->collector & Heap::kBuffered) leave_buffer(t);
        t->collector_slot = k;
        t->collector_pass = number;
        return k;
    };
    auto add = [&](Tracked* t) __attribute__((always_inline)) {
        uint32_t k = take(t);
        work[waiting++] = k;
        return k;
    };
    // Looks into a container: each reference to another of the pass's is taken off that one's
    // count and written down (the other one reached, if it was not).
    bool room = true;
    auto look_into = [&](uint32_t k) __attribute__((always_inline)) {
        nodes[k].first = static_cast<uint32_t>(nc);
        each_child(nodes[k].node, in, [&](Tracked* t) __attribute__((always_inline)) {
            if (t->collector & Heap::kHeld) return;
            uint32_t c = reached(t) ? t->collector_slot : add(t);
            --nodes[c].outside;
            if (nc == children_room) [[unlikely]] {
                auto grown = array<uint32_t>(2 * children_room);
                if (!grown) {
                    room = false;
                    return;
                }
                std::copy(children, children + nc, grown.get());
                children_owned = std::move(grown);
                children = children_owned.get();
                children_room *= 2;
            }
            children[nc++] = c;
        });
        ends[k] = static_cast<uint32_t>(nc);
    };
    // The candidates first, in the order they fell, which is about the order a program went over
    // its values and so often the order of their addresses: each is looked into while its memory
    // is in, asked for a few places ahead. Then what they reached and were not, in the order
    // reached, until nothing is left to look into.
    for (const Candidates& buffer : taken) {
        const size_t size = buffer.size;
        for (size_t i = 0; i < size && room; ++i) {
            if (i + kHeaderAhead < size && buffer.data[i + kHeaderAhead]) __builtin_prefetch(buffer.data[i + kHeaderAhead]);
            if (i + kValuesAhead < size && buffer.data[i + kValuesAhead]) prefetch_values(buffer.data[i + kValuesAhead]);
            if (i + kChildAhead < size && buffer.data[i + kChildAhead]) prefetch_children(buffer.data[i + kChildAhead]);
            Tracked* c = buffer.data[i];
            if (!c) continue;
            if (c->collector & Heap::kHeld) {
                leave_buffer(c);
                continue;
            }
            if (reached(c)) {
                if (nodes[c->collector_slot].first == kNotYet) look_into(c->collector_slot);
                continue;
            }
            look_into(take(c));
        }
    }
    while (waiting > 0 && room) {
        uint32_t k = work[--waiting];
        if (nodes[k].first == kNotYet) look_into(k);
    }
    if (!room) return put_back();
    std::unique_ptr<uint8_t[]> live_marks(new (std::nothrow) uint8_t[n]());  // bytes: set and tested once per reference
    if (!live_marks) return put_back();
    for (size_t i = 0; i < n; ++i) {
        if (live_marks[i] || nodes[i].outside == 0) continue;
        live_marks[i] = true;
        size_t w = 0;  // each container is put on the stack once, when it is marked
        work[w++] = static_cast<uint32_t>(i);
        while (w > 0) {
            uint32_t o = work[--w];
            for (uint32_t k = nodes[o].first; k < ends[o]; ++k) {
                uint32_t t = children[k];
                if (!live_marks[t]) {
                    live_marks[t] = true;
                    work[w++] = t;
                }
            }
        }
    }
    for (Tracked* t : held) t->collector &= ~Heap::kHeld;
    // The unmarked, to the front of `work`: no longer candidates, so that the references among
    // them dropped below put none of them in a buffer.
    size_t freeing = 0;
    for (size_t i = 0; i < n; ++i)
        if (!live_marks[i]) work[freeing++] = static_cast<uint32_t>(i);
    pass = {n, freeing};
    for (size_t i = 0; i < freeing; ++i) {
        Tracked* o = nodes[work[i]].node;
        o->counts &= ~Heap::kCandidate;
        ++o->counts;  // held by one more reference while their values are dropped
    }
    for (size_t i = 0; i < freeing; ++i) clear(nodes[work[i]].node);
    // The extra reference goes, and the container with it. Nothing is measured: its destructor
    // gives back what was last counted for its buffers, which is what the limit holds of it.
    for (size_t i = 0; i < freeing; ++i) Value held = Value::adopt_bufferless(nodes[work[i]].node);
    return true;
}

// After a pass over `r`: the size of the pieces its rings are dropped in, and whether this pass
// freed one (see growth()).
void note_pieces(RecordState& r) {
    const size_t freed = r.at_pass > r.live ? r.at_pass - r.live : 0;
    const bool piece = freed > 0 && freed >= r.at_pass / 8;
    if (piece) r.dropped = freed;
    r.freed_last = piece;
}

collector::Pass pass_over(ThreadState& ts, std::span<RecordState* const> scope) {
    // A destructor that let go of a VM would ask for a pass inside this one.
    if (ts.collecting || scope.empty()) return {};
    ts.collecting = true;
    for (RecordState* r : scope) {
        r->in_pass = true;
        r->at_pass = r->live;
    }
    collector::Pass pass;
    size_t records = 0;
    for (const RecordState* r : ts.records) records += r != nullptr;
    bool done = scope.size() == 1       ? pass_over(ts, scope, OneRecord{scope[0]->id}, pass)
                : scope.size() == records ? pass_over(ts, scope, ThisThread{&ts}, pass)
                                          : pass_over(ts, scope, MarkedRecords{&ts}, pass);
    // One that could not allocate waits for as much growth again as a pass that ran.
    for (RecordState* r : scope) {
        r->in_pass = false;
        if (done) {
            r->survived = r->live;
            note_pieces(*r);
        }
        r->due_at = due_at(*r, ts.min_growth, done ? r->survived : r->live);
    }
    if (done) ++ts.passes;
    ts.collecting = false;
    refresh_due();
    sweep(ts);
    return pass;
}

// The records no VM owns: the host's and those of VMs gone.
std::vector<RecordState*> unowned(const ThreadState& ts) {
    std::vector<RecordState*> out;
    for (RecordState* r : ts.records)
        if (r && !r->owned) out.push_back(r);
    return out;
}

}  // namespace

Tracked::Tracked(Kind k, const TypeInfo* t, bool listed) : Heap(k, t) {
    if (listed) enlist();
}

void Tracked::enlist() {
    RecordState* r = current;
    if (!r) [[unlikely]] {
        start_thread();
        r = current;
    }
    collector_list = r->id;
    counts |= kCandidate;
    collector = kContainer;
    if (++r->live >= r->due_at) [[unlikely]] memory::detail::stops |= memory::detail::kCollectDue;
}

Tracked::~Tracked() {
    if (!listed()) return;  // in no record: the Options of lookups, the most often freed
    const ThreadState* ts = thread_state;
    if (!ts || !ours(*ts, collector_list)) [[unlikely]] return;
    RecordState* r = record_of(*ts, collector_list);
    --r->live;
    if (collector & kBuffered) {
        r->buffer.data[collector_slot] = nullptr;
        --r->buffered;
    }
}

namespace {

// Out of line, so that a release that destroys passes through released() by two instructions.
__attribute__((noinline)) void buffer(Heap* p) noexcept {
    auto* t = static_cast<Tracked*>(p);
    const ThreadState* ts = thread_state;
    if (!ts || !ours(*ts, t->collector_list)) [[unlikely]] return;
    RecordState& r = *record_of(*ts, t->collector_list);
    size_t n = r.buffer.size;
    if (n == r.buffer.capacity) [[unlikely]] {
        if (!make_room(r)) return;  // still a candidate, at its next fall
        n = r.buffer.size;
    }
    r.buffer.data[n] = t;
    r.buffer.size = n + 1;
    t->collector_slot = static_cast<uint32_t>(n);
    t->counts &= ~Heap::kCandidate;
    t->collector |= Heap::kBuffered;
    ++r.buffered;
}

}  // namespace

void Heap::released(Heap* p) noexcept {
    if (p->refcount() == 0) return destroy(p);
    buffer(p);
}

namespace collector {

Record::~Record() {
    ThreadState* ts = thread_state;
    if (id_ == 0 || !ts || !ours(*ts, id_)) return;
    // Like the host's from now on: what the VM's scripts made and others still hold stays in it.
    record_of(*ts, id_)->owned = false;
    if (ts->collecting) return;
    std::vector<RecordState*> scope;
    try {
        scope = unowned(*ts);
    } catch (const std::bad_alloc&) {
        return;
    }
    size_t waiting = 0;
    for (RecordState* r : scope) waiting += r->buffered;
    if (waiting > 0)
        pass_over(*ts, scope);
    else
        sweep(*ts);
}

Running::Running(Record& record, const ExecState* st) : state_(st) {
    ThreadState& ts = this_thread();
    previous_ = current->id;
    // A VM whose runs move to another thread starts a record there.
    if (record.id_ == 0 || !ours(ts, record.id_)) record.id_ = new_record(ts);
    current = record_of(ts, record.id_);
    below_ = ts.running;
    ts.running = this;
    refresh_due();
}

Running::~Running() {
    ThreadState& ts = *thread_state;
    ts.running = below_;
    current = record_of(ts, previous_);
    refresh_due();
}

Pass collect() {
    ThreadState& ts = this_thread();
    std::vector<RecordState*> scope;
    try {
        for (RecordState* r : ts.records)
            if (r) scope.push_back(r);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return pass_over(ts, scope);
}

Pass collect_current() {
    ThreadState& ts = this_thread();
    RecordState* scope[] = {current};
    return pass_over(ts, scope);
}

bool relieve_breach() {
    // A count back within the limit with nothing freed went over and fell back on its own: a
    // breach as before, since the limit holds what a run reaches, not what it ends a step with.
    if (collect_current().freed == 0 || memory::used() > memory::detail::limit) return false;
    memory::detail::stops &= ~memory::detail::kBreached;
    return true;
}

namespace {

// One count of the thread's records, added up.
size_t thread_total(size_t RecordState::*count) {
    size_t n = 0;
    if (thread_state)
        for (const RecordState* r : thread_state->records)
            if (r) n += r->*count;
    return n;
}

}  // namespace

size_t tracked() { return thread_total(&RecordState::live); }

size_t candidates() { return thread_total(&RecordState::buffered); }

size_t passes() { return thread_state ? thread_state->passes : 0; }

size_t set_min_growth(size_t n) {
    ThreadState& ts = this_thread();
    size_t previous = ts.min_growth;
    ts.min_growth = n;
    for (RecordState* r : ts.records)
        if (r) r->due_at = due_at(*r, n);
    refresh_due();
    return previous;
}

}  // namespace collector
}  // namespace rune
