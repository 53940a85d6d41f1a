// std::collections::VecDeque: a shared double-ended queue over a ring of slots (ValueRing).
#include <new>
#include <vector>

#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Checks the type first and then the borrow, for writing or for reading as `write` says. `ring` is
// set only on success and points into the object `a[0]` refers to, so it must not outlive that
// value.
bool self(Vm& vm, Value* a, ValueRing*& ring, bool write = false) {
    VecDequeObj* d = nullptr;
    if (!arg(vm, a, 0, Kind::VecDeque, types::VecDeque, d)) return false;
    if (!(write ? write_check(vm, a[0]) : ops::check_read(vm, a[0]))) return false;
    ring = &d->items;
    return true;
}
bool self_mut(Vm& vm, Value* a, ValueRing*& ring) { return self(vm, a, ring, true); }

// More slots than a 64-bit system maps for one process (its address space has 47 or 48 bits):
// asked of the allocator they are refused at best, and a sanitized build's ends the program.
constexpr size_t kMostSlots = (size_t{1} << 48) / sizeof(Value);

// Room for `slots` more values that a script asked for: refused by the memory limit, or as more
// than any system grants, before it is attempted, and by the system without an exception
// reaching the script.
template <typename Make>
bool allocate(Vm& vm, size_t slots, Make&& make) {
    // The slot cap is tested first, so the multiplication after it cannot overflow: at most
    // kMostSlots times the size of a Value stays within 2^48.
    if (slots > kMostSlots || !memory::fits(slots * sizeof(Value)))
        return vm.fail(memory::limited() ? memory::take_breach() : err::memory_refused());
    // Only what `make` does is covered by the catch, so the allocation itself has to happen inside
    // the callable and not before it.
    try {
        make();
    } catch (const std::bad_alloc&) {
        return vm.fail(err::memory_refused());
    }
    return true;
}

RUNE_NATIVE(new_deque) {
    out = Value::adopt(new VecDequeObj());
    return true;
}
RUNE_NATIVE(with_capacity) {
    size_t n{};
    ValueRing ring;
    // The ring is declared outside the callable and filled within it: the slots are allocated
    // under allocate's checks, and the finished buffer then moves into the new object.
    if (!arg_index(vm, a, 0, n) || !allocate(vm, n, [&] { ring = ValueRing(n); })) return false;
    out = Value::adopt(new VecDequeObj(std::move(ring)));
    return true;
}
// `VecDeque::from::<Vec>(v)`: the Vec's items, with the room the Vec has.
RUNE_NATIVE(from_vec) {
    VecObj* v = nullptr;
    if (!arg_vec(vm, a, 0, v) || !ops::check_read(vm, a[0])) return false;
    out = Value::adopt(new VecDequeObj(ValueRing(v->items)));
    return true;
}
RUNE_NATIVE(from_iter) {
    Value it;
    // The argument may be anything ops::into_iter accepts; collect_deque does the building and
    // sets `out`.
    return ops::into_iter(vm, a[0], it) && collect_deque(vm, it, out);
}

RUNE_NATIVE(len) {
    ValueRing* d = nullptr;
    if (!self(vm, a, d)) return false;
    out = Value::u64(d->size());
    return true;
}
RUNE_NATIVE(capacity) {
    ValueRing* d = nullptr;
    if (!self(vm, a, d)) return false;
    out = Value::u64(d->capacity());
    return true;
}
RUNE_NATIVE(reserve) {
    ValueRing* d = nullptr;
    size_t n{};
    if (!self_mut(vm, a, d) || !arg_index(vm, a, 1, n)) return false;
    // Only the growth is asked for: with a capacity of 8 and a target of 16, allocate checks 8
    // slots. A target of SIZE_MAX is passed on whole, which is over kMostSlots and so is refused
    // before `reserve` runs.
    size_t target = d->capacity_for(n);
    return allocate(vm, target == SIZE_MAX ? SIZE_MAX : target - d->capacity(), [&] { d->reserve(n); });
}

RUNE_NATIVE(push_back) {
    ValueRing* d = nullptr;
    if (!self_mut(vm, a, d)) return false;
    d->push_back(std::move(a[1]));
    return true;
}
RUNE_NATIVE(push_front) {
    ValueRing* d = nullptr;
    if (!self_mut(vm, a, d)) return false;
    d->push_front(std::move(a[1]));
    return true;
}
RUNE_NATIVE(pop_back) {
    ValueRing* d = nullptr;
    if (!self_mut(vm, a, d)) return false;
    // Just one branch of the conditional is evaluated, so the ring is not asked to pop while
    // empty; an empty queue gives None.
    out = d->size() == 0 ? make_none() : make_some(d->pop_back());
    return true;
}
RUNE_NATIVE(pop_front) {
    ValueRing* d = nullptr;
    if (!self_mut(vm, a, d)) return false;
    out = d->size() == 0 ? make_none() : make_some(d->pop_front());
    return true;
}
RUNE_NATIVE(front) {
    ValueRing* d = nullptr;
    if (!self(vm, a, d)) return false;
    out = d->size() == 0 ? make_none() : make_some((*d)[0]);
    return true;
}
RUNE_NATIVE(back) {
    ValueRing* d = nullptr;
    if (!self(vm, a, d)) return false;
    // The size test comes first because `size() - 1` would wrap around to a huge index on an empty
    // queue. The item is read in place and stays in the queue.
    out = d->size() == 0 ? make_none() : make_some((*d)[d->size() - 1]);
    return true;
}

RUNE_NATIVE(insert) {
    ValueRing* d = nullptr;
    size_t i{};
    if (!self_mut(vm, a, d) || !arg_index(vm, a, 1, i)) return false;
    // An index equal to the size is allowed and puts the item after the last one: a queue of 3
    // takes 0 to 3, and 4 is an error.
    if (i > d->size()) return vm.fail(err::index_out_of_bounds(d->size(), ops::value_text(a[1])));
    d->insert(i, std::move(a[2]));
    return true;
}
// Past the end is no error here: the item is None.
RUNE_NATIVE(remove) {
    ValueRing* d = nullptr;
    size_t i{};
    if (!self_mut(vm, a, d) || !arg_index(vm, a, 1, i)) return false;
    out = i < d->size() ? make_some(d->remove(i)) : make_none();
    return true;
}
// Both rotations share these checks, with the direction fixed at compile time. The count may equal
// the size but not exceed it: 3 items may be rotated by 3, while 4 is an out-of-bounds error and
// not taken modulo the size.
template <bool Left>
bool rotate(Vm& vm, Value* a) {
    ValueRing* d = nullptr;
    size_t n{};
    if (!self_mut(vm, a, d) || !arg_index(vm, a, 1, n)) return false;
    if (n > d->size()) return vm.fail(err::index_out_of_bounds(d->size(), ops::value_text(a[1])));
    Left ? d->rotate_left(n) : d->rotate_right(n);
    return true;
}
RUNE_NATIVE(rotate_left) { return rotate<true>(vm, a); }
RUNE_NATIVE(rotate_right) { return rotate<false>(vm, a); }

// The items are taken first, as Vec's extend takes them, so `d.extend(d)` doubles the queue.
RUNE_NATIVE(extend) {
    ValueRing* d = nullptr;
    Value it;
    std::vector<Value> items;
    // The source is drained completely before the first push, so an iterator that fails partway
    // returns here with none of its items added.
    if (!self_mut(vm, a, d) || !ops::into_iter(vm, a[1], it) || !drain(vm, it, items)) return false;
    for (Value& x : items) d->push_back(std::move(x));
    return true;
}

RUNE_NATIVE(iter) {
    ValueRing* d = nullptr;
    if (!self(vm, a, d)) return false;
    out = iter_deque(a[0]);
    return true;
}

}  // namespace

// Shared by `from_iter` and callers outside this module. `out` is assigned only once the iterator
// has ended, so a failure leaves it untouched.
bool collect_deque(Vm& vm, const Value& iterator, Value& out) {
    if (!iterator.is(Kind::Iterator)) return vm.fail_argument(0, err::expected_type("Iterator", iterator.type_name()));
    auto* it = iterator.as<IteratorObj>();
    // The lower bound of the hint only sizes the first buffer; the loop below pushes however many
    // items really come. It goes through allocate because an iterator may announce more than
    // memory can hold.
    const size_t lower = it->size_hint().first;
    ValueRing ring;
    if (!allocate(vm, lower, [&] { ring = ValueRing(lower); })) return false;
    auto* d = new VecDequeObj(std::move(ring));
    // `result` owns the queue from here on, so the early return on a failing iterator releases it
    // with the items collected so far; `d` is just a shortcut to it.
    Value result = Value::adopt(d);
    for (;;) {
        Value x;
        // A negative result is an error already raised in the VM, zero is the end, and anything
        // else means `x` holds the next item.
        int r = it->next(vm, x);
        if (r < 0) return false;
        if (r == 0) break;
        d->items.push_back(std::move(x));
    }
    out = std::move(result);
    return true;
}

void install_vec_deque(ContextBuilder& cx) {
    const TypeInfo& D = types::VecDeque;
    ModuleBuilder m = cx.module("std::collections::vec_deque");
    m.associated(D, "new", 0, new_deque).associated(D, "with_capacity", 1, with_capacity);
    // Registered under a hash that includes the Vec type parameter, so it answers to `from::<Vec>`
    // and not to a plain `from`.
    m.associated(D, "from", hash_with_params(hash_ident("from"), {types::Vec.hash}), 1, from_vec);
    m.associated(D, "from_iter", 1, from_iter);
    m.method(D, "len", 1, len).method(D, "capacity", 1, capacity).method(D, "reserve", 2, reserve);
    m.method(D, "push_back", 2, push_back).method(D, "push_front", 2, push_front);
    m.method(D, "pop_back", 1, pop_back).method(D, "pop_front", 1, pop_front);
    m.method(D, "front", 1, front).method(D, "back", 1, back);
    m.method(D, "insert", 3, insert).method(D, "remove", 2, remove);
    m.method(D, "rotate_left", 2, rotate_left).method(D, "rotate_right", 2, rotate_right);
    m.method(D, "extend", 2, extend).method(D, "iter", 1, iter).method(D, "into_iter", 1, iter);
    install_comparisons(m, D, true);
}

}  // namespace rune::stdlib

// The operators' cases for this module's types, declared with the other operators.
bool rune::ops::deque_index_get(Vm& vm, const Value& obj, const Value& index, Value& out) {
    // The object's kind is not tested here: the caller must already know that `obj` is a VecDeque,
    // since the cast below relies on it. Index 0 is the front of the queue, wherever that lies in
    // the ring.
    size_t i{};
    if (!to_index(vm, index, i) || !check_read(vm, obj)) return false;
    const ValueRing& d = obj.as<VecDequeObj>()->items;
    if (i >= d.size()) return vm.fail(err::index_out_of_bounds(d.size(), value_text(index)));
    out = d[i];
    return true;
}

// Replaces an existing item and does not grow the queue: with 3 items, index 3 is an error, where
// `insert` would accept it. As in deque_index_get, the caller vouches for the kind of `obj`.
bool rune::ops::deque_index_set(Vm& vm, const Value& obj, const Value& index, Value value) {
    size_t i{};
    if (!to_index(vm, index, i) || !check_write(vm, obj)) return false;
    ValueRing& d = obj.as<VecDequeObj>()->items;
    if (i >= d.size()) return vm.fail(err::index_out_of_bounds(d.size(), value_text(index)));
    d[i] = std::move(value);
    return true;
}
