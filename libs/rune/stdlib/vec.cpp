// std::vec::Vec: a shared, growable list.
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/allocator.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

bool self(Vm& vm, Value* a, VecObj*& v) { return arg_vec(vm, a, 0, v) && ops::check_read(vm, a[0]); }
bool self_mut(Vm& vm, Value* a, VecObj*& v) { return arg_vec(vm, a, 0, v) && write_check(vm, a[0]); }

RUNE_NATIVE(new_vec) {
    out = make_vec();
    return true;
}
RUNE_NATIVE(with_capacity) {
    size_t n{};
    if (!arg_index(vm, a, 0, n)) return false;
    std::vector<Value> items;
    items.reserve(std::min<size_t>(n, 1u << 20));
    out = make_vec(std::move(items));
    return true;
}
RUNE_NATIVE(len) {
    VecObj* v = nullptr;
    if (!self(vm, a, v)) return false;
    out = Value::u64(v->items.size());
    return true;
}
RUNE_NATIVE(is_empty) {
    VecObj* v = nullptr;
    if (!self(vm, a, v)) return false;
    out = Value::boolean(v->items.empty());
    return true;
}
RUNE_NATIVE(capacity) {
    VecObj* v = nullptr;
    if (!self(vm, a, v)) return false;
    out = Value::u64(v->items.capacity());
    return true;
}
RUNE_NATIVE(get) {
    VecObj* v = nullptr;
    if (!self(vm, a, v)) return false;
    if (a[1].is(Kind::Range)) {
        Value r;
        out = ops::index_get(vm, a[0], a[1], r) ? make_some(std::move(r)) : make_none();
        return true;
    }
    size_t i{};
    if (!arg_index(vm, a, 1, i)) return false;
    vm.recycled().option(out, i < v->items.size() ? &v->items[i] : nullptr);
    return true;
}
// From this many slots (64 KiB) the buffer a growing Vec leaves is worth handing back.
constexpr size_t kLargeSlots = (size_t{64} << 10) / sizeof(Value);

// Doubles a full Vec's buffer as push_back would, and hands the old one's pages back before it is
// freed: the app and the `rune` command keep freed memory for reuse, so the old buffers of a Vec
// pushed to millions of items would stay resident beside it, about its own size again.
void grow_large(std::vector<Value>& items) {
    std::vector<Value> grown;
    grown.reserve(2 * items.capacity());
    for (Value& x : items) grown.emplace_back().take_from(x);
    items.clear();
    base::release_pages(items.data(), items.capacity() * sizeof(Value));
    items.swap(grown);
}

RUNE_NATIVE(push) {
    VecObj* v = nullptr;
    // The common case, an unborrowed Vec, checked inline; self_mut raises the errors.
    if (a[0].is(Kind::Vec) && a[0].heap()->writable()) v = a[0].as<VecObj>();
    else if (!self_mut(vm, a, v)) return false;
    const size_t room = v->items.capacity();
    if (v->items.size() == room && room >= kLargeSlots) [[unlikely]] grow_large(v->items);
    v->items.push_back(std::move(a[1]));
    // Self-contained (see install_vec): a buffer that grew is measured here.
    if (memory::limited() && v->items.capacity() != room) [[unlikely]] v->measure();
    return true;
}
RUNE_NATIVE(pop) {
    VecObj* v = nullptr;
    if (!self_mut(vm, a, v)) return false;
    if (v->items.empty()) return out = make_none(), true;
    out = make_some(std::move(v->items.back()));
    v->items.pop_back();
    return true;
}
RUNE_NATIVE(insert) {
    VecObj* v = nullptr;
    size_t i{};
    if (!self_mut(vm, a, v) || !arg_index(vm, a, 1, i)) return false;
    if (i > v->items.size()) return vm.fail(err::index_out_of_bounds(v->items.size(), ops::value_text(a[1])));
    v->items.insert(v->items.begin() + static_cast<ptrdiff_t>(i), std::move(a[2]));
    return true;
}
RUNE_NATIVE(remove) {
    VecObj* v = nullptr;
    size_t i{};
    if (!self_mut(vm, a, v) || !arg_index(vm, a, 1, i)) return false;
    if (i >= v->items.size()) return vm.fail(err::index_out_of_bounds(v->items.size(), ops::value_text(a[1])));
    out = std::move(v->items[i]);
    v->items.erase(v->items.begin() + static_cast<ptrdiff_t>(i));
    return true;
}
RUNE_NATIVE(clear) {
    VecObj* v = nullptr;
    if (!self_mut(vm, a, v)) return false;
    v->items.clear();
    return true;
}
RUNE_NATIVE(extend) {
    VecObj* v = nullptr;
    Value it;
    if (!self_mut(vm, a, v) || !ops::into_iter(vm, a[1], it)) return false;
    std::vector<Value> items;
    if (!drain(vm, it, items)) return false;
    for (Value& x : items) v->items.push_back(std::move(x));
    return true;
}
RUNE_NATIVE(resize) {
    VecObj* v = nullptr;
    size_t n{};
    if (!self_mut(vm, a, v) || !arg_index(vm, a, 1, n)) return false;
    if (n > v->items.size() && !memory::fits((n - v->items.size()) * sizeof(Value))) return vm.fail(memory::take_breach());
    v->items.resize(n, a[2]);
    return true;
}

// Sorting with a comparison that can fail: a stable merge sort in the Vec's own buffer, whose
// passes move the values with no reference count changes, and whose comparisons read them in
// place. Each merge moves its right run, never the longer, into a buffer of half the count and
// merges from the back, so the sort needs no more than that beside the Vec. The caller holds
// the Vec exclusively meanwhile: a comparator can neither read the gaps a merge leaves nor
// change the Vec. A comparator that fails ends the sort at once; the values still in the
// buffer go back into the merge's gap, so the Vec holds every value once, in some order.

// Runs of this many values are sorted one after the other before the passes over the whole
// Vec, so that the objects a run's values refer to stay in the cache through its passes.
constexpr size_t kCachedRun = 1024;

// Merges the sorted runs [lo, mid) and [mid, hi) of `v`, the right one moved out into `right`.
template <typename Less>
bool merge_runs(Value* v, Value* right, size_t lo, size_t mid, size_t hi, Less& less) {
    size_t j = hi - mid;
    for (size_t k = 0; k < j; ++k) right[k].take_from(v[mid + k]);
    size_t i = mid, to = hi;
    // From the back: an item of the right run goes after every item of the left it is not less than.
    while (i > lo && j > 0) {
        bool right_less{};
        if (!less(right[j - 1], v[i - 1], right_less)) {
            // The gap [i, to) is exactly as long as what is left of the right run.
            for (size_t k = 0; k < j; ++k) v[i + k].take_from(right[k]);
            return false;
        }
        v[--to].take_from(right_less ? v[--i] : right[--j]);
    }
    while (j > 0) v[--to].take_from(right[--j]);
    return true;
}

// One pass over [begin, end): the sorted runs of `width` merged in pairs.
template <typename Less>
bool merge_pass(Value* v, Value* right, size_t begin, size_t end, size_t width, Less& less) {
    for (size_t lo = begin; lo + width < end; lo += 2 * width)
        if (!merge_runs(v, right, lo, lo + width, std::min(lo + 2 * width, end), less)) return false;
    return true;
}

template <typename Less>
bool merge_sort(std::vector<Value>& items, Less less) {
    const size_t n = items.size();
    std::vector<Value> right(n / 2);
    Value* v = items.data();
    for (size_t run = 0; run < n; run += kCachedRun) {
        const size_t end = std::min(run + kCachedRun, n);
        for (size_t width = 1; width < end - run; width *= 2)
            if (!merge_pass(v, right.data(), run, end, width, less)) return false;
    }
    for (size_t width = kCachedRun; width < n; width *= 2)
        if (!merge_pass(v, right.data(), 0, n, width, less)) return false;
    return true;
}

// Sorting numbers: a Vec of only i64, or only f64 none of which is NaN, sorts by plain number
// order, which is the order ops::cmp gives, and where no comparison can fail. Each number maps to
// an unsigned key of the same order; 0.0 and -0.0 share one, since they compare equal.
constexpr uint64_t kSignBit = uint64_t{1} << 63;
struct IntKeys {
    static uint64_t key(uint64_t bits) { return bits ^ kSignBit; }
};
struct FloatKeys {
    static uint64_t key(uint64_t bits) {
        if (bits == kSignBit) bits = 0;  // -0.0
        return bits & kSignBit ? ~bits : bits | kSignBit;
    }
};

// Below this many numbers a comparison sort beats the radix sort's fixed cost of its counts.
constexpr size_t kRadixFrom = 256;

template <typename Keys>
unsigned digit(const Value& x, int byte) {
    return static_cast<unsigned>(Keys::key(x.raw()) >> (8 * byte)) & 0xff;
}

// Every value here is an inline number, so a swap moves bits and nothing is counted.
void swap_numbers(Value& x, Value& y) {
    Value t;
    t.overwrite_inline(x);
    x.overwrite_inline(y);
    y.overwrite_inline(t);
}

// An in-place MSD radix sort by the key's bytes from the most significant one down to `byte`
// (American flag sort): each byte's counts give every bucket its range, values are swapped
// into their buckets, and each bucket is sorted by the next byte. A byte that every key of a
// range shares sorts nothing and is passed over. Not stable, which no two equal keys can show
// but 0.0 and -0.0 (sort_numbers puts those back in their order).
template <typename Keys>
void radix_sort(Value* v, size_t n, int byte) {
    const auto less = [](const Value& x, const Value& y) { return Keys::key(x.raw()) < Keys::key(y.raw()); };
    for (; byte >= 0; --byte) {
        if (n < kRadixFrom) return std::sort(v, v + n, less);
        std::array<size_t, 256> counts{};
        for (size_t i = 0; i < n; ++i) ++counts[digit<Keys>(v[i], byte)];
        if (counts[digit<Keys>(v[0], byte)] == n) continue;
        std::array<size_t, 256> next{}, end{};
        for (size_t b = 0, at = 0; b < 256; ++b) {
            next[b] = at;
            end[b] = at += counts[b];
        }
        for (size_t b = 0; b < 256; ++b) {
            while (next[b] < end[b]) {
                const unsigned d = digit<Keys>(v[next[b]], byte);
                if (d == b) ++next[b];
                else swap_numbers(v[next[b]], v[next[d]++]);
            }
        }
        for (size_t b = 0, at = 0; b < 256; at += counts[b++])
            if (counts[b] > 1) radix_sort<Keys>(v + at, counts[b], byte - 1);
        return;
    }
}

// Sorts the numbers in place, in their own buffer: no second one, so a sort takes no more
// memory than the Vec. The sort is not stable, so where 0.0 and -0.0 both occur, the zeros'
// signs are noted in their order first and given back to the sorted run of zeros after.
template <typename Keys>
void sort_numbers(std::vector<Value>& items) {
    std::vector<bool> zero_signs;
    bool negative_zero = false;
    if constexpr (std::is_same_v<Keys, FloatKeys>) {
        for (const Value& x : items) {
            if (x.as_f64() != 0.0) continue;
            zero_signs.push_back(std::signbit(x.as_f64()));
            negative_zero |= zero_signs.back();
        }
    }
    radix_sort<Keys>(items.data(), items.size(), 7);
    if (!negative_zero || zero_signs.size() < 2) return;
    auto zeros = std::find_if(items.begin(), items.end(), [](const Value& x) { return x.as_f64() == 0.0; });
    for (bool negative : zero_signs) *zeros++ = Value::f64(negative ? -0.0 : 0.0);
}

// Whether the Vec holds only numbers of one kind (no NaN), which are then sorted; otherwise it is
// left as it was, for the general sort, which raises the errors (NaN among them).
bool sorted_numbers(std::vector<Value>& items) {
    const Tag tag = items[0].tag();
    if (tag != Tag::I64 && tag != Tag::F64) return false;
    for (const Value& x : items)
        if (x.tag() != tag || (tag == Tag::F64 && std::isnan(x.as_f64()))) return false;
    if (tag == Tag::I64) sort_numbers<IntKeys>(items);
    else sort_numbers<FloatKeys>(items);
    return true;
}

RUNE_NATIVE(sort) {
    VecObj* v = nullptr;
    if (!self_mut(vm, a, v)) return false;
    if (!v->items.empty()) {
        if (sorted_numbers(v->items)) return true;
    }
    // A native type's comparison may call back into scripts, which must not see the Vec meanwhile.
    ExclusiveBorrow hold(a[0]);
    return merge_sort(v->items, [&](const Value& x, const Value& y, bool& r) {
        Ordering o{};
        if (!ops::cmp(vm, x, y, o)) return false;
        r = o == Ordering::Less;
        return true;
    });
}

RUNE_NATIVE(sort_by) {
    VecObj* v = nullptr;
    if (!self_mut(vm, a, v) || !arg_function(vm, a, 1)) return false;
    Vm::RepeatedCall compare(vm, a[1], 2);
    // The comparator runs with the Vec held, so it can neither see it half sorted nor change it.
    ExclusiveBorrow hold(a[0]);
    return merge_sort(v->items, [&](const Value& x, const Value& y, bool& r) {
        Value args[2] = {x, y};
        Value o;
        if (!compare(args, o)) return false;
        if (o.tag() != Tag::Ordering) return vm.fail(err::expected_type(types::Ordering.name, o.type_name()));
        r = o.as_ordering() == Ordering::Less;
        return true;
    });
}

RUNE_NATIVE(iter) {
    VecObj* v = nullptr;
    if (!self(vm, a, v)) return false;
    out = iter_sequence(a[0]);
    return true;
}

}  // namespace

void install_vec(ContextBuilder& cx) {
    const TypeInfo& V = types::Vec;
    ModuleBuilder m = cx.module("std::vec");
    m.associated(V, "new", 0, new_vec).associated(V, "with_capacity", 1, with_capacity);
    m.method(V, "len", 1, len).method(V, "is_empty", 1, is_empty).method(V, "capacity", 1, capacity);
    m.method(V, "get", 2, get).method(V, "push", 2, push).method(V, "pop", 1, pop).method(V, "insert", 3, insert);
    m.method(V, "remove", 2, remove).method(V, "clear", 1, clear).method(V, "extend", 2, extend);
    m.method(V, "resize", 3, resize).method(V, "sort", 1, sort).method(V, "sort_by", 2, sort_by);
    m.method(V, "iter", 1, iter).method(V, "into_iter", 1, iter);
    // What loops over a Vec call most: the value pushed moves in as it was counted, and the
    // Option a pop returns is counted as it is made.
    m.self_contained(V, {"push", "pop", "len", "is_empty"});
    m.inline_method(V, "len", InlineMethod::VecLen).inline_method(V, "is_empty", InlineMethod::VecIsEmpty);
    m.inline_method(V, "push", InlineMethod::VecPush).inline_method(V, "pop", InlineMethod::VecPop);
    install_comparisons(m, V, true);
    install_clone(m, V);
}

}  // namespace rune::stdlib
