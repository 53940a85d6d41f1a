#include "rune/collector.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "rune/memory.h"
#include "rune/objects.h"

namespace rune {
namespace {

struct Containers {
    explicit Containers(uint32_t list) : id(list) {}
    uint32_t id;  // a number of its own for each thread's list, so one container tells whose it is
    std::vector<Tracked*> all;
    size_t made = 0;      // since the last pass
    size_t survived = 0;  // what the last pass left alive
    size_t due_at = collector::kDefaultMinGrowth;  // the count of containers at which a pass is due
    size_t min_growth = collector::kDefaultMinGrowth;
    size_t passes = 0;
    bool collecting = false;
};

// Made on first use and kept for the thread's life: containers may be freed while the
// thread's other thread-locals are destroyed.
constinit thread_local Containers* containers = nullptr;

Containers& list() {
    static std::atomic<uint32_t> lists{0};
    if (!containers) [[unlikely]] containers = new Containers(++lists);
    return *containers;
}

// A pass walks every container alive, so it is due when the list has grown by half as many as
// the last pass left alive (or by the minimum), counted on the list itself, not as containers
// are made: one freed by its count before the pass brings no pass nearer, as it can be no part
// of a ring, and a program that makes many short-lived containers beside the ones it keeps
// walks its live set no more often than one that only keeps. Rings dropped between passes then
// never hold more than half again what last survived, which keeps a program that drops a
// structure of rings and builds it again within twice one structure: a growth as large as what
// survived would let the rings reach twice it beside the one being built.
size_t due_at(const Containers& c) {
    size_t growth = std::max(c.min_growth, c.survived / 2);
    return growth > SIZE_MAX - c.survived ? SIZE_MAX : c.survived + growth;
}

constexpr uint32_t kTrackedKinds = 1u << static_cast<int>(Kind::Vec) | 1u << static_cast<int>(Kind::Tuple) |
                                   1u << static_cast<int>(Kind::Object) | 1u << static_cast<int>(Kind::Option) |
                                   1u << static_cast<int>(Kind::Result) | 1u << static_cast<int>(Kind::Struct) |
                                   1u << static_cast<int>(Kind::Function) | 1u << static_cast<int>(Kind::HashMap) |
                                   1u << static_cast<int>(Kind::HashSet) | 1u << static_cast<int>(Kind::VecDeque);

// The container a value refers to when it is on this thread's list. One of another thread's
// (a constant shared through a context) counts as a holder from outside, like an untracked one.
// Read from the container's own header, which the pass reads anyway, not from the list.
__attribute__((always_inline)) inline Tracked* tracked_of(const Value& v, uint32_t list) {
    if (!v.is_heap() || !(kTrackedKinds & (1u << static_cast<int>(v.heap()->kind)))) return nullptr;
    auto* t = static_cast<Tracked*>(v.heap());
    return t->collector_list == list ? t : nullptr;
}

// How far ahead a pass asks for memory it will read: a container's header and its values in
// the list, the header a value refers to in a container's values and the first values' headers.
constexpr size_t kHeaderAhead = 16;
constexpr size_t kValuesAhead = 8;
constexpr size_t kChildAhead = 4;

// Calls f on every container of the list that a container's values refer to, once per reference.
template <typename F>
__attribute__((always_inline)) inline void each_child(Tracked* o, uint32_t list, F&& f) {
    // Inline in the pass's walk: called out of line, each value paid a call that saved six registers.
    auto visit = [&](const Value& v) __attribute__((always_inline)) {
        if (Tracked* t = tracked_of(v, list)) f(t);
    };
    // The headers of the values a few places on are asked for while this one is looked at.
    auto visit_all = [&](const std::vector<Value>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i + kChildAhead < values.size() && values[i + kChildAhead].is_heap())
                __builtin_prefetch(values[i + kChildAhead].heap());
            visit(values[i]);
        }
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
        case Kind::Tuple: std::vector<Value>().swap(static_cast<TupleObj*>(o)->items); break;
        case Kind::Object: static_cast<ObjectObj*>(o)->map.clear(); break;
        case Kind::Option:
        case Kind::Result: static_cast<VariantObj*>(o)->value = Value(); break;
        case Kind::Struct: std::vector<Value>().swap(static_cast<StructObj*>(o)->fields); break;
        case Kind::Function: std::vector<Value>().swap(static_cast<FunctionObj*>(o)->captures); break;
        case Kind::HashMap: static_cast<HashMapObj*>(o)->map.clear(); break;
        case Kind::HashSet: static_cast<HashSetObj*>(o)->map.clear(); break;
        case Kind::VecDeque: static_cast<VecDequeObj*>(o)->items.release(); break;
        default: break;
    }
}

// Asks for the memory a container's values are in, ahead of reading them (the list is in no
// order of addresses, so a pass would otherwise wait on memory at every container).
void prefetch_values(const Tracked* o) {
    switch (o->kind) {
        case Kind::Vec: __builtin_prefetch(static_cast<const VecObj*>(o)->items.data()); break;
        case Kind::Tuple: __builtin_prefetch(static_cast<const TupleObj*>(o)->items.data()); break;
        case Kind::Struct: __builtin_prefetch(static_cast<const StructObj*>(o)->fields.data()); break;
        case Kind::Object: {
            // An entry is larger than a value: a literal's few entries span two lines.
            std::span<const ObjectField> e = static_cast<const ObjectObj*>(o)->map.entries();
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
        std::span<const ObjectField> e = static_cast<const ObjectObj*>(o)->map.entries();
        for (size_t i = 0; i < e.size() && i < kChildAhead; ++i) ask(e[i].value());
        return;
    }
    const std::vector<Value>* values = o->kind == Kind::Vec      ? &static_cast<const VecObj*>(o)->items
                                       : o->kind == Kind::Struct ? &static_cast<const StructObj*>(o)->fields
                                       : o->kind == Kind::Tuple  ? &static_cast<const TupleObj*>(o)->items
                                                                 : nullptr;
    if (!values) return;
    for (size_t i = 0; i < values->size() && i < kChildAhead; ++i) ask((*values)[i]);
}

}  // namespace

Tracked::Tracked(Kind k, const TypeInfo* t, bool listed) : Heap(k, t) {
    if (listed) enlist();
}

void Tracked::enlist() {
    Containers& c = list();
    collector_slot = static_cast<uint32_t>(c.all.size());
    collector_list = c.id;
    c.all.push_back(this);
    ++c.made;
    if (c.all.size() >= c.due_at) [[unlikely]] memory::detail::stops |= memory::detail::kCollectDue;
}

Tracked::~Tracked() {
    if (!listed()) return;
    std::vector<Tracked*>& all = containers->all;
    Tracked* last = all.back();
    all[collector_slot] = last;
    last->collector_slot = collector_slot;
    all.pop_back();
}

namespace collector {

// Trial deletion: for each container, its count less the references the other containers hold
// to it (never below zero, as each of those is in the count); one left above zero is referred
// to from outside the containers, and so is everything it reaches. The rest can only be reached
// from each other: their references are dropped, which frees them through their counts, as if
// the last outside reference had just gone. One walk over the containers reads them, writing
// each one's count and the slots of the containers it refers to into arrays of the pass's own;
// the marking runs on those arrays. No container is written unless it is freed, so a pass that
// runs out of memory before then has changed nothing.
Pass collect() {
    Containers& c = list();
    // A destructor that let go of a VM would ask for a pass inside this one.
    if (c.collecting) return {};
    const size_t n = c.all.size();
    const std::vector<Tracked*>& all = c.all;
    std::vector<uint32_t> outside, first_child, children, work;  // first_child: per slot, into children
    std::vector<uint8_t> reached;  // bytes, not bits: set and tested once per reference
    std::vector<Tracked*> freeing;  // the unreached
    try {
        outside.resize(n);
        first_child.resize(n + 1);
        reached.resize(n);
        work.reserve(n);
        children.reserve(n);
        // A container's slot is its place in the list.
        for (size_t i = 0; i < n; ++i) {
            if (i + kHeaderAhead < n) __builtin_prefetch(all[i + kHeaderAhead]);
            if (i + kValuesAhead < n) prefetch_values(all[i + kValuesAhead]);
            if (i + kChildAhead < n) prefetch_children(all[i + kChildAhead]);
            first_child[i] = static_cast<uint32_t>(children.size());
            outside[i] += all[i]->refcount;
            each_child(all[i], c.id, [&](Tracked* t) {
                --outside[t->collector_slot];
                children.push_back(t->collector_slot);
            });
        }
        first_child[n] = static_cast<uint32_t>(children.size());
        for (size_t i = 0; i < n; ++i) {
            if (reached[i] || outside[i] == 0) continue;
            reached[i] = true;
            work.push_back(static_cast<uint32_t>(i));
            while (!work.empty()) {
                uint32_t o = work.back();
                work.pop_back();
                for (uint32_t k = first_child[o]; k < first_child[o + 1]; ++k) {
                    uint32_t t = children[k];
                    if (!reached[t]) {
                        reached[t] = true;
                        work.push_back(t);
                    }
                }
            }
        }
        freeing.reserve(static_cast<size_t>(std::count(reached.begin(), reached.end(), false)));
        for (size_t i = 0; i < n; ++i)
            if (!reached[i]) freeing.push_back(all[i]);
    } catch (const std::bad_alloc&) {
        return {};
    }
    c.collecting = true;
    memory::detail::stops &= ~memory::detail::kCollectDue;
    Pass pass{n, freeing.size()};
    // Each held by one more reference while their values are dropped.
    for (Tracked* o : freeing) ++o->refcount;
    for (Tracked* o : freeing) clear(o);
    for (Tracked* o : freeing) {
        Value held = Value::adopt(o);  // the extra reference goes, and the container with it
    }
    c.made = 0;
    c.survived = c.all.size();
    c.due_at = due_at(c);
    ++c.passes;
    c.collecting = false;
    return pass;
}

size_t tracked() { return containers ? containers->all.size() : 0; }
size_t made_since_pass() { return containers ? containers->made : 0; }
size_t passes() { return containers ? containers->passes : 0; }

size_t set_min_growth(size_t n) {
    Containers& c = list();
    size_t previous = c.min_growth;
    c.min_growth = n;
    c.due_at = due_at(c);
    return previous;
}

}  // namespace collector
}  // namespace rune
