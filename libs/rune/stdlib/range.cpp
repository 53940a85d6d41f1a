// Ranges iterate over i64, u64 and char; the element kind comes from the start.
#include <fmt/format.h>

#include "rune/context.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"

namespace rune::stdlib {
namespace {

// Walks [front, back) over integer keys; chars skip the surrogate gap.
struct RangeIter : IteratorObj {
    // Selects the pair of bounds in use: front_u and back_u for U64, front_i and back_i for the
    // other kinds.
    Tag kind;
    int64_t front_i = 0, back_i = 0;     // i64, char
    uint64_t front_u = 0, back_u = 0;    // u64
    // True for `a..`. The back bound then stays 0 and means nothing, so it must not be read as an
    // end.
    bool unbounded{};
    RangeIter(Tag k, bool open) : IteratorObj(&types::RangeIter), kind(k), unbounded(open) {}

    // Comparing with >= rather than == makes a reversed range such as 5..2 empty from the start
    // instead of letting front run on past back.
    bool empty() const { return !unbounded && (kind == Tag::U64 ? front_u >= back_u : front_i >= back_i); }
    Value make(int64_t i, uint64_t u) const {
        if (kind == Tag::U64) return Value::u64(u);
        if (kind == Tag::Char) return Value::character(static_cast<char32_t>(i));
        return Value::i64(i);
    }
    // Surrogate code points are not valid chars, so a position inside that block moves to its
    // nearest edge in the direction of travel. Other kinds pass through unchanged.
    void skip_gap(int64_t& i, int step) const {
        if (kind == Tag::Char && i >= 0xD800 && i <= 0xDFFF) i = step > 0 ? 0xE000 : 0xD7FF;
    }
    // Returns 1 with a value in `out`, 0 at the end, and -1 after an error has been set on the VM.
    int next(Vm& vm, Value& out) override {
        if (empty()) return 0;
        if (kind == Tag::U64) {
            // With no end to stop at, an open range fails on reaching the largest value, before
            // that value is yielded, because the increment below would wrap to 0.
            if (unbounded && front_u == UINT64_MAX) {
                vm.fail(err::overflow());
                return -1;
            }
            // front is the next value to yield, so it is read first and advanced afterwards: 3..5
            // yields 3 and leaves 4.
            out = make(0, front_u++);
            return 1;
        }
        skip_gap(front_i, 1);
        // The same stop as for u64; here incrementing the maximum would be signed overflow, which
        // is undefined in C++.
        if (unbounded && front_i == INT64_MAX) {
            vm.fail(err::overflow());
            return -1;
        }
        out = make(front_i++, 0);
        return 1;
    }
    // next_back counts down from the back bound, which an open range does not have, so it may be
    // called only when this is true.
    bool double_ended() const override { return !unbounded; }
    int next_back(Vm&, Value& out) override {
        if (empty()) return 0;
        if (kind == Tag::U64) {
            // back is exclusive, so it is lowered before it is read: 0..3 yields 2 first. next and
            // next_back close in on each other until empty() holds.
            out = make(0, --back_u);
            return 1;
        }
        --back_i;
        skip_gap(back_i, -1);
        out = make(back_i, 0);
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        // The largest lower bound together with no upper bound stands for an endless sequence.
        if (unbounded) return {UINT64_MAX, std::nullopt};
        // empty() is tested first because the unsigned subtraction for a reversed range such as
        // 5..2 would wrap to a huge count.
        uint64_t n = empty() ? 0 : kind == Tag::U64 ? back_u - front_u : static_cast<uint64_t>(back_i - front_i);
        return {n, n};
    }
    bool exact_size() const override { return !unbounded; }
};

// Spells a range with the type names of its bounds in place of their values, for the errors
// iter_range raises when it can't walk the range.
std::string range_text(const RangeObj& r) {
    switch (r.range) {
        case RangeKind::HalfOpen: return fmt::format("{}..{}", r.start.type_name(), r.end.type_name());
        case RangeKind::Inclusive: return fmt::format("{}..={}", r.start.type_name(), r.end.type_name());
        case RangeKind::From: return fmt::format("{}..", r.start.type_name());
        case RangeKind::To: return fmt::format("..{}", r.end.type_name());
        case RangeKind::ToInclusive: return fmt::format("..={}", r.end.type_name());
        case RangeKind::Full: return "..";
    }
    return "..";
}

// Tests the Kind and not one exact type, because all six range types registered below share
// RangeObj and these natives.
bool self_range(Vm& vm, Value* a, RangeObj*& out) {
    if (!a[0].is(Kind::Range)) return vm.fail_argument(0, err::expected_type(types::Range.name, a[0].type_name()));
    out = a[0].as<RangeObj>();
    return true;
}

RUNE_NATIVE(range_iter) {
    RangeObj* r = nullptr;
    return self_range(vm, a, r) && iter_range(vm, a[0], out);
}

// `std::iter::range(a, b)`: the iterator of `a..b`, from before ranges were syntax.
RUNE_NATIVE(iter_range_of) {
    // The bounds are not checked here: iter_range rejects unsuitable ones. It copies the positions
    // into the iterator, so this temporary range need not outlive the call.
    Value range = Value::adopt(new RangeObj(RangeKind::HalfOpen, a[0], a[1]));
    return iter_range(vm, range, out);
}

RUNE_NATIVE(range_contains) {
    RangeObj* r = nullptr;
    if (!self_range(vm, a, r)) return false;
    // These flags say which sides to test. `..5` tests only its end, and `..` tests neither, so
    // `in` stays true for whatever value is asked about.
    bool has_start = r->range == RangeKind::HalfOpen || r->range == RangeKind::Inclusive || r->range == RangeKind::From;
    bool has_end = r->range != RangeKind::From && r->range != RangeKind::Full;
    bool inclusive = r->range == RangeKind::Inclusive || r->range == RangeKind::ToInclusive;
    bool in = true;
    // Stays empty when two values have no order, as with a NaN; such a value counts as outside the
    // range.
    std::optional<Ordering> o;
    if (has_start) {
        if (!ops::partial_cmp(vm, r->start, a[1], o)) return false;
        in = o && *o != Ordering::Greater;
    }
    // The end is compared only if the start let the value through. For 3..=5 and the value 5, the
    // start passes, then the comparison with the end gives Equal, which counts only because the
    // range is inclusive.
    if (in && has_end) {
        if (!ops::partial_cmp(vm, a[1], r->end, o)) return false;
        in = o && (*o == Ordering::Less || (inclusive && *o == Ordering::Equal));
    }
    out = Value::boolean(in);
    return true;
}

}  // namespace

bool iter_range(Vm& vm, const Value& v, Value& out) {
    // The cast is unchecked, so the caller must pass a Range value. The natives above do so
    // through self_range or by building the range themselves.
    auto* r = v.as<RangeObj>();
    bool has_start = r->range == RangeKind::HalfOpen || r->range == RangeKind::Inclusive || r->range == RangeKind::From;
    Tag kind = r->start.tag();
    // The start alone decides the element kind, so a range without one, or one starting at a
    // float, can't be iterated.
    if (!has_start || (kind != Tag::I64 && kind != Tag::U64 && kind != Tag::Char))
        return vm.fail(err::range_iterator(range_text(*r)));
    bool open = r->range == RangeKind::From;
    auto* it = new RangeIter(kind, open);
    // The iterator is owned by `result` from here on, so the failure returns below release it, and
    // `out` is set only once both bounds are in place.
    Value result = Value::adopt_bufferless(it);  // a position and a bound, no buffer
    bool inclusive = r->range == RangeKind::Inclusive;
    if (kind == Tag::U64) {
        it->front_u = r->start.as_u64();
        if (!open) {
            uint64_t end{};
            if (!ops::to_u64(vm, r->end, end)) return false;
            // An inclusive end is stored as the exclusive bound one above it, so 1..=3 gets back
            // 4. At the maximum there is no such bound: the addition would wrap to 0 and make the
            // range look empty.
            if (inclusive && end == UINT64_MAX) return vm.fail(err::overflow());
            it->back_u = end + (inclusive ? 1 : 0);
        }
    } else if (kind == Tag::I64) {
        it->front_i = r->start.as_i64();
        if (!open) {
            int64_t end{};
            if (!ops::to_i64(vm, r->end, end)) return false;
            if (inclusive && end == INT64_MAX) return vm.fail(err::overflow());
            it->back_i = end + (inclusive ? 1 : 0);
        }
    } else {
        it->front_i = r->start.as_char();
        if (!open) {
            // A char range needs a char at its end too; the end is not converted as it is for
            // integers. 'a'..='c' is stored as 97 and 100.
            if (r->end.tag() != Tag::Char) return vm.fail(err::range_iterator(range_text(*r)));
            it->back_i = static_cast<int64_t>(r->end.as_char()) + (inclusive ? 1 : 0);
        }
    }
    out = std::move(result);
    return true;
}

void install_range(ContextBuilder& cx) {
    ModuleBuilder m = cx.module("std::ops");
    for (const TypeInfo* t : {&types::Range, &types::RangeInclusive, &types::RangeFrom, &types::RangeTo,
                              &types::RangeToInclusive, &types::RangeFull}) {
        m.method(*t, "contains", 2, range_contains);
        // Only the types that have a start get iterators, matching the test in iter_range;
        // `contains` works for all six.
        if (t == &types::Range || t == &types::RangeInclusive || t == &types::RangeFrom)
            m.method(*t, "iter", 1, range_iter).method(*t, "into_iter", 1, range_iter);
    }
    cx.module("std::iter").function("range", 2, iter_range_of);
}

}  // namespace rune::stdlib
