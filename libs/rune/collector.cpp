#include "rune/collector.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rune/memory.h"
#include "rune/objects.h"

namespace rune {
namespace {

// Marks a container reached from outside during a pass; no script runs then, so the access
// word's spare bit is free for it.
constexpr uint32_t kReached = 1u << 29;

struct Containers {
    std::vector<Tracked*> all;
    size_t made = 0;       // since the last pass
    size_t due_after = collector::kDefaultMinGrowth;
    size_t min_growth = collector::kDefaultMinGrowth;
    bool collecting = false;
};

// Made on first use and kept for the thread's life: containers may be freed while the
// thread's other thread-locals are destroyed.
constinit thread_local Containers* containers = nullptr;

Containers& list() {
    if (!containers) [[unlikely]] containers = new Containers();
    return *containers;
}

// Half the containers a pass left alive, so rings dropped between passes never hold more than
// half again what is alive, and a pass's walk over the living is paid for by as many new ones.
size_t due_after(const Containers& c) { return std::max(c.min_growth, c.all.size() / 2); }

constexpr uint32_t kTrackedKinds = 1u << static_cast<int>(Kind::Vec) | 1u << static_cast<int>(Kind::Tuple) |
                                   1u << static_cast<int>(Kind::Object) | 1u << static_cast<int>(Kind::Option) |
                                   1u << static_cast<int>(Kind::Result) | 1u << static_cast<int>(Kind::Struct) |
                                   1u << static_cast<int>(Kind::Function) | 1u << static_cast<int>(Kind::HashMap) |
                                   1u << static_cast<int>(Kind::HashSet);

// The container a value refers to when it is on this thread's list. One of another thread's
// (a constant shared through a context) counts as a holder from outside, like an untracked one.
Tracked* tracked_of(const Value& v, const std::vector<Tracked*>& all) {
    if (!v.is_heap() || !(kTrackedKinds & (1u << static_cast<int>(v.heap()->kind)))) return nullptr;
    auto* t = static_cast<Tracked*>(v.heap());
    return t->collector_slot < all.size() && all[t->collector_slot] == t ? t : nullptr;
}

// Calls f on every container of the list that a container's values refer to, once per reference.
template <typename F>
void each_child(Tracked* o, const std::vector<Tracked*>& all, F&& f) {
    auto visit = [&](const Value& v) {
        if (Tracked* t = tracked_of(v, all)) f(t);
    };
    switch (o->kind) {
        case Kind::Vec:
            for (const Value& v : static_cast<VecObj*>(o)->items) visit(v);
            break;
        case Kind::Tuple:
            for (const Value& v : static_cast<TupleObj*>(o)->items) visit(v);
            break;
        case Kind::Object:
            for (const ObjectField& e : static_cast<ObjectObj*>(o)->map.entries()) visit(e.value());
            break;
        case Kind::Option:
        case Kind::Result: visit(static_cast<VariantObj*>(o)->value); break;
        case Kind::Struct:
            for (const Value& v : static_cast<StructObj*>(o)->fields) visit(v);
            break;
        case Kind::Function:
            for (const Value& v : static_cast<FunctionObj*>(o)->captures) visit(v);
            break;
        case Kind::HashMap:
        case Kind::HashSet: {
            const ValueMap& m = o->kind == Kind::HashMap ? static_cast<HashMapObj*>(o)->map : static_cast<HashSetObj*>(o)->map;
            for (const auto& e : m.entries()) visit(e.first), visit(e.second);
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
        default: break;
    }
}

}  // namespace

Tracked::Tracked(Kind k, const TypeInfo* t) : Heap(k, t) {
    Containers& c = list();
    collector_slot = static_cast<uint32_t>(c.all.size());
    c.all.push_back(this);
    if (++c.made >= c.due_after) [[unlikely]] memory::detail::stops |= memory::detail::kCollectDue;
}

Tracked::~Tracked() {
    std::vector<Tracked*>& all = containers->all;
    Tracked* last = all.back();
    all[collector_slot] = last;
    last->collector_slot = collector_slot;
    all.pop_back();
}

namespace collector {

// Trial deletion: take every reference one container holds to another off the counts; what
// keeps a count above zero is referred to from outside the containers, and so is everything
// it reaches. The rest can only be reached from each other: their references are dropped,
// which frees them through their counts, as if the last outside reference had just gone.
Pass collect() {
    Containers& c = list();
    // A destructor that let go of a VM would ask for a pass inside this one.
    if (c.collecting) return {};
    // Reserved first, so that nothing can fail once counts are being changed.
    std::vector<Tracked*> work;
    work.reserve(c.all.size());
    c.collecting = true;
    memory::detail::stops &= ~memory::detail::kCollectDue;
    Pass pass{c.all.size(), 0};
    for (Tracked* o : c.all) each_child(o, c.all, [](Tracked* t) { --t->refcount; });
    for (Tracked* root : c.all) {
        if (root->refcount == 0 || (root->access & kReached)) continue;
        root->access |= kReached;
        work.push_back(root);
        while (!work.empty()) {
            Tracked* o = work.back();
            work.pop_back();
            each_child(o, c.all, [&](Tracked* t) {
                if (!(t->access & kReached)) {
                    t->access |= kReached;
                    work.push_back(t);
                }
            });
        }
    }
    // The counts are put back, and work (empty, with room for every container) collects the
    // unreached ones, each held by one more reference while their values are dropped.
    for (Tracked* o : c.all) {
        each_child(o, c.all, [](Tracked* t) { ++t->refcount; });
        if (o->access & kReached) {
            o->access &= ~kReached;
        } else {
            ++o->refcount;
            work.push_back(o);
        }
    }
    pass.freed = work.size();
    for (Tracked* o : work) clear(o);
    for (Tracked* o : work) {
        Value held = Value::adopt(o);  // the extra reference goes, and the container with it
    }
    c.made = 0;
    c.due_after = due_after(c);
    c.collecting = false;
    return pass;
}

size_t tracked() { return containers ? containers->all.size() : 0; }
size_t made_since_pass() { return containers ? containers->made : 0; }

size_t set_min_growth(size_t n) {
    Containers& c = list();
    size_t previous = c.min_growth;
    c.min_growth = n;
    c.due_after = due_after(c);
    return previous;
}

}  // namespace collector
}  // namespace rune
