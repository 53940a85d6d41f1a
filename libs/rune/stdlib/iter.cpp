// Iterators: the sources over std collections, the adapters, and the shared method set
// that every iterator type gets (the Iterator trait expanded at registration).
#include <fmt/format.h>

#include "base/text.h"
#include "rune/context.h"
#include "rune/ops_native.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"

namespace rune::stdlib {
namespace {

// A borrowed Vec, Tuple or VecDeque, walked from both ends by position.
template <typename Items>
struct SequenceIter : IteratorObj {
    // Holds the sequence for the iterator's life; items points inside that object and relies on
    // it.
    SharedBorrow borrow;
    Items* items;
    size_t front = 0, back;
    SequenceIter(const TypeInfo* type, const Value& seq, Items* v)
        : IteratorObj(type), borrow(seq), items(v), back(v->size()) {}
    int next(Vm&, Value& out) override {
        // back is fixed when the iterator is made, so items appended later are not visited. The
        // second test covers a sequence that has since become shorter, where front could point
        // past its end.
        if (front >= back || front >= items->size()) return 0;
        out = (*items)[front++];
        return 1;
    }
    bool double_ended() const override { return true; }
    int next_back(Vm&, Value& out) override {
        if (front >= back || back > items->size()) return 0;
        // back is one past the last unread item, hence the decrement before the read. The two ends
        // share the range: on three items, next, next_back and next give items 0, 2 and 1, and
        // then both ends answer 0.
        out = (*items)[--back];
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return {back - front, back - front}; }
    bool exact_size() const override { return true; }
};

// Walks a list of values it owns, for sources that are not read by position. The source is kept in
// borrowed and its access count is raised for as long as the iterator lives, so it counts as
// borrowed although the items were copied out.
struct ListIter : IteratorObj {
    std::vector<Value> items;
    Value borrowed;
    size_t front = 0, back;
    // back reads the member items, not the parameter v, which is already moved from. This works
    // because items is declared before back and is therefore initialised first.
    ListIter(const TypeInfo* t, std::vector<Value> v, Value b)
        : IteratorObj(t), items(std::move(v)), borrowed(std::move(b)), back(items.size()) {
        // A source that is not a heap value has no count to raise. The destructor makes the same
        // test, so the two stay in balance.
        if (borrowed.is_heap()) ++borrowed.heap()->access;
    }
    ~ListIter() override {
        if (borrowed.is_heap()) --borrowed.heap()->access;
    }
    // The list is memory of this iterator's own, reported here so that it can be counted;
    // iter_list uses plain adopt for the same reason.
    size_t buffer_bytes() const override { return slot_bytes(items); }
    int next(Vm&, Value& out) override {
        if (front >= back) return 0;
        // Moving out is fine as no slot is read twice: front and back only approach each other.
        out = std::move(items[front++]);
        return 1;
    }
    bool double_ended() const override { return true; }
    int next_back(Vm&, Value& out) override {
        if (front >= back) return 0;
        out = std::move(items[--back]);
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return {back - front, back - front}; }
    bool exact_size() const override { return true; }
};

// Keys, values and pairs share one iterator class but have separate script types, so that messages
// can name the right one.
const TypeInfo* object_iter_type(ObjectIterMode m) {
    return m == ObjectIterMode::Pairs ? &types::ObjectIter : m == ObjectIterMode::Keys ? &types::ObjectKeys : &types::ObjectValues;
}

// Walks the map's places from both ends, past those of removed keys; the borrow keeps the
// places where they are meanwhile.
struct ObjectIter : IteratorObj {
    SharedBorrow borrow;
    std::span<const ObjectField> places;
    ObjectIterMode mode;
    // back counts places, left counts live entries. With three places of which the middle one was
    // removed, back starts at 3 and left at 2, and the size hint is taken from left.
    size_t front = 0, back, left;
    ObjectIter(const Value& o, ObjectIterMode m)
        : IteratorObj(object_iter_type(m)), borrow(o), places(o.as<ObjectObj>()->map.places()), mode(m),
          back(places.size()), left(o.as<ObjectObj>()->map.size()) {}
    // Produces the item for a live place and counts it off, so it must be called once for each
    // item handed out and not for places passed over.
    Value item(const ObjectField& e) {
        --left;
        if (mode == ObjectIterMode::Keys) return make_string(e.key());
        if (mode == ObjectIterMode::Values) return e.value();
        return make_tuple({make_string(e.key()), e.value()});
    }
    int next(Vm&, Value& out) override {
        while (front < back && !places[front].live()) ++front;
        // Skipping may have used up the range, so the end is tested after the loop and not before
        // it.
        if (front >= back) return 0;
        out = item(places[front++]);
        return 1;
    }
    bool double_ended() const override { return true; }
    int next_back(Vm&, Value& out) override {
        while (front < back && !places[back - 1].live()) --back;
        if (front >= back) return 0;
        out = item(places[--back]);
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return {left, left}; }
    bool exact_size() const override { return true; }
};

// Walks a string's characters by byte offset. front and back stand on character boundaries, which
// lets both ends decode without an index of the characters.
struct CharsIter : IteratorObj {
    SharedBorrow borrow;
    const std::string* s;
    size_t front = 0, back;
    explicit CharsIter(const Value& str)
        : IteratorObj(&types::Chars), borrow(str), s(&str.as<StringObj>()->s), back(s->size()) {}
    int next(Vm&, Value& out) override {
        if (front >= back) return 0;
        // decode_utf8 takes front by reference and moves it past the character it read; that is
        // the whole of the advance.
        out = Value::character(base::decode_utf8(*s, front));
        return 1;
    }
    bool double_ended() const override { return true; }
    int next_back(Vm&, Value& out) override {
        if (front >= back) return 0;
        // Steps back from the last byte over continuation bytes to the lead byte. For a three-byte
        // character ending at offset 9, start goes 8, 7, 6. The test against front keeps it out of
        // bytes already consumed from the other end.
        size_t start = back - 1;
        while (start > front && base::is_utf8_continuation((*s)[start])) --start;
        // A scratch offset for decode_utf8 to advance; back has to move to start, the near edge of
        // the character just read.
        size_t pos = start;
        out = Value::character(base::decode_utf8(*s, pos));
        back = start;
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        // A UTF-8 character takes one to four bytes, so the lower bound is the byte count divided
        // by 4 and rounded up: 5 bytes are at least 2 characters and at most 5. The exact number
        // is not known without decoding.
        return {(back - front + 3) / 4, back - front};
    }
};

// A native object that is its own iterator: each step calls its NEXT (or NEXT_BACK)
// protocol, which returns an Option.
struct NativeObjIter : IteratorObj {
    Value object;
    const NativeType* type;
    NativeObjIter(Value o, const NativeType* t) : IteratorObj(&types::NativeIter), object(std::move(o)), type(t) {}
    int step(Vm& vm, Protocol p, Value& out) {
        Value r;
        // The object is the only argument of the protocol call. It keeps its own position, so
        // another holder that calls NEXT advances this iterator as well.
        Value args[1] = {object};
        // The protocol entry is used without a test. into_iter makes this iterator only for types
        // that have NEXT, and next_back asks double_ended first.
        if (!vm.invoke(*type->protocol(p), args, 1, r)) return -1;
        // The script-facing protocol answers an Option, which is turned into the 1, 0 or -1 of
        // IteratorObj. Another kind of value is an error rather than an end, so a faulty NEXT does
        // not pass for an empty iterator.
        if (!r.is(Kind::Option)) return vm.fail(err::expected_type(types::Option.name, r.type_name())), -1;
        auto* o = r.as<VariantObj>();
        if (!o->ok) return 0;
        out = o->value;
        return 1;
    }
    int next(Vm& vm, Value& out) override { return step(vm, Protocol::Next, out); }
    bool double_ended() const override { return type->protocol(Protocol::NextBack) != nullptr; }
    int next_back(Vm& vm, Value& out) override { return double_ended() ? step(vm, Protocol::NextBack, out) : 0; }
};

// Zero or one item. It serves once() and, under other type names, empty() and the iterator over an
// Option.
struct OnceIter : IteratorObj {
    std::optional<Value> v;
    explicit OnceIter(std::optional<Value> x, const TypeInfo* t = &types::OnceIter) : IteratorObj(t), v(std::move(x)) {}
    int next(Vm&, Value& out) override {
        if (!v) return 0;
        out = std::move(*v);
        // Moving the value out leaves the optional engaged, so without the reset the next call
        // would hand out a moved-from value.
        v.reset();
        return 1;
    }
    bool double_ended() const override { return true; }
    // With at most one item the front and the back are the same.
    int next_back(Vm& vm, Value& out) override { return next(vm, out); }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return {v ? 1 : 0, v ? 1 : 0}; }
    bool exact_size() const override { return true; }
};

// An unchecked cast: v must already be known to be an iterator. The adapters below get their inner
// value after self_iter has tested it.
IteratorObj* it_of(const Value& v) { return v.as<IteratorObj>(); }

// Applies f to each item as it is pulled, so f runs when the consumer asks and not when map() is
// called. From the back, f sees the items in reverse order.
struct MapIter : IteratorObj {
    Value inner, f;
    MapIter(Value i, Value fn) : IteratorObj(&types::MapIter), inner(std::move(i)), f(std::move(fn)) {}
    int next(Vm& vm, Value& out) override {
        Value x;
        int r = it_of(inner)->next(vm, x);
        // Passes on the end (0) and a failure (-1) alike; f is called for a real item only.
        if (r <= 0) return r;
        return call1(vm, f, std::move(x), out) ? 1 : -1;
    }
    bool double_ended() const override { return it_of(inner)->double_ended(); }
    int next_back(Vm& vm, Value& out) override {
        Value x;
        int r = it_of(inner)->next_back(vm, x);
        if (r <= 0) return r;
        return call1(vm, f, std::move(x), out) ? 1 : -1;
    }
    // One result for each item, so the inner count holds unchanged.
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return it_of(inner)->size_hint(); }
    bool exact_size() const override { return it_of(inner)->exact_size(); }
};

struct FilterIter : IteratorObj {
    Value inner, f;
    FilterIter(Value i, Value fn) : IteratorObj(&types::FilterIter), inner(std::move(i)), f(std::move(fn)) {}
    // Pulls from the chosen end until the predicate accepts an item. One call may consume many
    // inner items, and over an endless source with no match it does not return.
    int pull(Vm& vm, Value& out, bool back) {
        for (;;) {
            Value x;
            int r = back ? it_of(inner)->next_back(vm, x) : it_of(inner)->next(vm, x);
            if (r <= 0) return r;
            bool keep{};
            // x is not moved into the call, because it is still needed as the result if the
            // predicate accepts it.
            if (!call_predicate(vm, f, x, keep)) return -1;
            if (keep) return out = std::move(x), 1;
        }
    }
    int next(Vm& vm, Value& out) override { return pull(vm, out, false); }
    bool double_ended() const override { return it_of(inner)->double_ended(); }
    int next_back(Vm& vm, Value& out) override { return pull(vm, out, true); }
    // The predicate may reject everything, so the lower bound is 0; it adds no items, so the inner
    // upper bound still holds.
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return {0, it_of(inner)->size_hint().second}; }
};

// f both tests and maps: Some(v) yields v, None skips the item and the loop goes on. A result that
// is not an Option fails the call instead of being skipped.
struct FilterMapIter : IteratorObj {
    Value inner, f;
    FilterMapIter(Value i, Value fn) : IteratorObj(&types::FilterMapIter), inner(std::move(i)), f(std::move(fn)) {}
    int next(Vm& vm, Value& out) override {
        for (;;) {
            Value x, r;
            int n = it_of(inner)->next(vm, x);
            if (n <= 0) return n;
            if (!call1(vm, f, std::move(x), r)) return -1;
            if (!r.is(Kind::Option)) {
                vm.fail(err::expected_type(types::Option.name, r.type_name()));
                return -1;
            }
            if (r.as<VariantObj>()->ok) return out = r.as<VariantObj>()->value, 1;
        }
    }
};

// Two levels: inner gives the outer items, and current is the iterator over what f made of the
// last one. current is unit when there is none, at the start and after each sub-iterator ends.
struct FlatMapIter : IteratorObj {
    Value inner, f, current;
    FlatMapIter(Value i, Value fn) : IteratorObj(&types::FlatMapIter), inner(std::move(i)), f(std::move(fn)) {}
    int next(Vm& vm, Value& out) override {
        for (;;) {
            if (current.is(Kind::Iterator)) {
                int r = it_of(current)->next(vm, out);
                // An item or a failure goes straight out. Only the end of current falls through,
                // where it is dropped to release what it holds before the next outer item is
                // pulled.
                if (r != 0) return r;
                current = Value();
            }
            Value x, mapped;
            int n = it_of(inner)->next(vm, x);
            if (n <= 0) return n;
            // What f returns need not be an iterator: whatever into_iter accepts will do. Unit or
            // an empty Vec gives an empty iterator, which the loop passes over without recursing.
            if (!call1(vm, f, std::move(x), mapped) || !ops::into_iter(vm, mapped, current)) return -1;
        }
    }
};

struct EnumerateIter : IteratorObj {
    Value inner;
    uint64_t count = 0;
    explicit EnumerateIter(Value i) : IteratorObj(&types::EnumerateIter), inner(std::move(i)) {}
    int next(Vm& vm, Value& out) override {
        Value x;
        int r = it_of(inner)->next(vm, x);
        if (r <= 0) return r;
        // count moves on after an item has arrived, so an end or a failure uses up no number.
        out = make_tuple({Value::u64(count++), std::move(x)});
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return it_of(inner)->size_hint(); }
    bool exact_size() const override { return it_of(inner)->exact_size(); }
};

struct ChainIter : IteratorObj {
    Value first, second;
    ChainIter(Value a, Value b) : IteratorObj(&types::ChainIter), first(std::move(a)), second(std::move(b)) {}
    int next(Vm& vm, Value& out) override {
        if (first.is(Kind::Iterator)) {
            int r = it_of(first)->next(vm, out);
            if (r != 0) return r;
            // Dropping the finished iterator does two things: it is not asked again after its end,
            // and what it borrowed can be released while the second one is still running.
            first = Value();
        }
        return it_of(second)->next(vm, out);
    }
    bool double_ended() const override {
        // Walking backwards may cross from second into first, so both must support it. A first
        // that is already used up no longer matters.
        return (!first.is(Kind::Iterator) || it_of(first)->double_ended()) && it_of(second)->double_ended();
    }
    int next_back(Vm& vm, Value& out) override {
        int r = it_of(second)->next_back(vm, out);
        // The second iterator comes last in order, so it is emptied from the back before first is
        // touched.
        if (r != 0 || !first.is(Kind::Iterator)) return r;
        return it_of(first)->next_back(vm, out);
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        auto b = it_of(second)->size_hint();
        if (!first.is(Kind::Iterator)) return b;
        auto a = it_of(first)->size_hint();
        std::optional<uint64_t> hi;
        // An upper bound exists only when both parts have one; a single unknown makes the sum
        // unknown.
        if (a.second && b.second) hi = *a.second + *b.second;
        return {a.first + b.first, hi};
    }
};

struct SkipIter : IteratorObj {
    Value inner;
    // Items still to be discarded. They are pulled on the first next(), not when skip() is called.
    uint64_t n{};
    SkipIter(Value i, uint64_t k) : IteratorObj(&types::SkipIter), inner(std::move(i)), n(k) {}
    int next(Vm& vm, Value& out) override {
        while (n > 0) {
            Value x;
            int r = it_of(inner)->next(vm, x);
            if (r <= 0) return r;
            // Counted down one at a time, so a failure halfway does not lose track of how many
            // have been passed.
            --n;
        }
        return it_of(inner)->next(vm, out);
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        auto [lo, hi] = it_of(inner)->size_hint();
        // Both bounds lose what is still to be skipped, and stop at 0 because the numbers are
        // unsigned: 10 items with n = 3 give 7, and 2 items with n = 3 give 0. Once the skipping
        // is done n is 0 and the inner hint holds as it is.
        if (hi) hi = *hi > n ? *hi - n : 0;
        return {lo > n ? lo - n : 0, hi};
    }
    bool exact_size() const override { return it_of(inner)->exact_size(); }
};

struct TakeIter : IteratorObj {
    Value inner;
    uint64_t n{};
    TakeIter(Value i, uint64_t k) : IteratorObj(&types::TakeIter), inner(std::move(i)), n(k) {}
    int next(Vm& vm, Value& out) override {
        // Returns without asking inner, so the item after the last one taken stays there for
        // whoever else holds the inner iterator.
        if (n == 0) return 0;
        int r = it_of(inner)->next(vm, out);
        if (r > 0) --n;
        return r;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        auto [lo, hi] = it_of(inner)->size_hint();
        // n is an upper bound of its own, so there is one even when inner knows none.
        return {std::min(lo, n), hi ? std::min(*hi, n) : n};
    }
    bool exact_size() const override { return it_of(inner)->exact_size(); }
};

struct PeekableIter : IteratorObj {
    Value inner;
    std::optional<std::optional<Value>> peeked;  // outer: peeked at all; inner: item or end
    explicit PeekableIter(Value i) : IteratorObj(&types::PeekableIter), inner(std::move(i)) {}
    int next(Vm& vm, Value& out) override {
        // A stored peek is used up before inner is asked again. A stored end is answered once as 0
        // and then cleared.
        if (peeked) {
            auto p = std::move(*peeked);
            peeked.reset();
            if (!p) return 0;
            out = std::move(*p);
            return 1;
        }
        return it_of(inner)->next(vm, out);
    }
    int peek(Vm& vm, Value& out) {
        if (!peeked) {
            Value x;
            int r = it_of(inner)->next(vm, x);
            // A failure is not stored, so peeked stays empty and a later call asks inner again.
            if (r < 0) return r;
            // The conditional has type optional<Value>, so the assignment fills the outer level
            // even when the inner one is empty. That is what records "peeked, and found the end";
            // assigning a bare nullopt would clear the outer level instead.
            peeked = r ? std::optional<Value>(std::move(x)) : std::nullopt;
        }
        if (!*peeked) return 0;
        // A copy: the item stays stored, so repeated peeks give the same one and the next call to
        // next() returns it.
        out = **peeked;
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        auto [lo, hi] = it_of(inner)->size_hint();
        // A peeked item has already left inner but has not been handed out, so both bounds are one
        // higher. A stored end adds nothing.
        uint64_t extra = peeked && *peeked ? 1 : 0;
        return {lo + extra, hi ? std::optional<uint64_t>(*hi + extra) : std::nullopt};
    }
    bool exact_size() const override { return it_of(inner)->exact_size(); }
};

// Swaps the two ends of inner. It may claim to be double-ended without asking, because it_rev
// makes it only over an iterator that is; rev() twice restores the original order.
struct RevIter : IteratorObj {
    Value inner;
    explicit RevIter(Value i) : IteratorObj(&types::RevIter), inner(std::move(i)) {}
    int next(Vm& vm, Value& out) override { return it_of(inner)->next_back(vm, out); }
    bool double_ended() const override { return true; }
    int next_back(Vm& vm, Value& out) override { return it_of(inner)->next(vm, out); }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override { return it_of(inner)->size_hint(); }
    bool exact_size() const override { return it_of(inner)->exact_size(); }
};

// The receiver of every iterator method; path calls may pass anything.
bool self_iter(Vm& vm, Value* a, IteratorObj*& out) {
    // The method set is registered for iterator types, but a call by path can pass another kind of
    // value, and the cast in it_of depends on this test.
    if (!a[0].is(Kind::Iterator)) return vm.fail_argument(0, err::expected_type("Iterator", a[0].type_name()));
    out = it_of(a[0]);
    return true;
}

bool function_arg(Vm& vm, Value* a, uint32_t k) { return arg_function(vm, a, k); }

RUNE_NATIVE(it_next) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    Value x;
    int r = it->next(vm, x);
    if (r < 0) return false;
    // A null pointer stands for None. The Option comes from the VM's recycled values here, where
    // it_next_back makes a new one.
    vm.recycled().option(out, r ? &x : nullptr);
    return true;
}

// next_back, nth_back and rev are registered for all iterator types, so whether one can be walked
// backwards is found out here, at run time. The failure reads as a missing method, which is what
// it amounts to for the script.
bool require_double_ended(Vm& vm, IteratorObj* it, std::string_view name) {
    if (it->double_ended()) return true;
    return vm.fail(err::missing_instance_fn(name, it->type->name));
}

RUNE_NATIVE(it_next_back) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it) || !require_double_ended(vm, it, "next_back")) return false;
    Value x;
    int r = it->next_back(vm, x);
    if (r < 0) return false;
    out = r ? make_some(std::move(x)) : make_none();
    return true;
}

// n counts from 0, so nth(0) is the same as next(). The call consumes n + 1 items, and the
// iterator carries on after the one returned; if it ends earlier, the result is None.
bool nth(Vm& vm, Value* a, Value& out, bool back) {
    IteratorObj* it = nullptr;
    size_t n{};
    if (!self_iter(vm, a, it) || !arg_index(vm, a, 1, n)) return false;
    if (back && !require_double_ended(vm, it, "nth_back")) return false;
    for (size_t i = 0;; ++i) {
        Value x;
        int r = back ? it->next_back(vm, x) : it->next(vm, x);
        if (r < 0) return false;
        if (r == 0) return out = make_none(), true;
        if (i == n) return out = make_some(std::move(x)), true;
    }
}
RUNE_NATIVE(it_nth) { return nth(vm, a, out, false); }
RUNE_NATIVE(it_nth_back) { return nth(vm, a, out, true); }

RUNE_NATIVE(it_size_hint) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    auto [lo, hi] = it->size_hint();
    out = make_tuple({Value::u64(lo), hi ? make_some(Value::u64(*hi)) : make_none()});
    return true;
}

RUNE_NATIVE(it_len) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    // The hint's lower bound is a true length only for iterators that say so; for the rest, len is
    // reported as missing.
    if (!it->exact_size())
        return vm.fail(err::missing_instance_fn("len", it->type->name));
    out = Value::u64(it->size_hint().first);
    return true;
}

// Runs the iterator to its end and discards the items. Functions in adapters such as map and
// filter are called along the way.
RUNE_NATIVE(it_count) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    uint64_t n = 0;
    for (;;) {
        Value x;
        int r = it->next(vm, x);
        if (r < 0) return false;
        if (r == 0) break;
        ++n;
    }
    out = Value::u64(n);
    return true;
}

// a[1] is the start value and a[2] the function. The start is returned as it is when the iterator
// is empty.
RUNE_NATIVE(it_fold) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it) || !function_arg(vm, a, 2)) return false;
    Value acc = a[1];
    for (;;) {
        Value x;
        int r = it->next(vm, x);
        if (r < 0) return false;
        if (r == 0) break;
        // call2 takes acc by move, so the result goes into a fresh value first and becomes acc for
        // the next round.
        Value next;
        if (!call2(vm, a[2], std::move(acc), std::move(x), next)) return false;
        acc = std::move(next);
    }
    out = std::move(acc);
    return true;
}

// A fold seeded with the first item. No items give None, and a single item comes back in Some
// without the function having been called.
RUNE_NATIVE(it_reduce) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it) || !function_arg(vm, a, 1)) return false;
    Value acc;
    int r = it->next(vm, acc);
    if (r < 0) return false;
    if (r == 0) return out = make_none(), true;
    for (;;) {
        Value x;
        r = it->next(vm, x);
        if (r < 0) return false;
        if (r == 0) break;
        Value next;
        if (!call2(vm, a[1], std::move(acc), std::move(x), next)) return false;
        acc = std::move(next);
    }
    out = make_some(std::move(acc));
    return true;
}

// find, any and all share one loop: stop at the first item whose predicate equals `stop`.
bool search(Vm& vm, Value* a, bool stop, std::optional<Value>& found) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it) || !function_arg(vm, a, 1)) return false;
    for (;;) {
        Value x;
        int r = it->next(vm, x);
        if (r < 0) return false;
        // True with found empty: the iterator ended without a match, which is not a failure. The
        // callers tell the cases apart by found.
        if (r == 0) return true;
        bool p{};
        if (!call_predicate(vm, a[1], x, p)) return false;
        // The matching item has been consumed and the rest is left in place, so a later find
        // continues after it.
        if (p == stop) return found = std::move(x), true;
    }
}
RUNE_NATIVE(it_find) {
    std::optional<Value> f;
    if (!search(vm, a, true, f)) return false;
    out = make_option(std::move(f));
    return true;
}
RUNE_NATIVE(it_any) {
    std::optional<Value> f;
    if (!search(vm, a, true, f)) return false;
    out = Value::boolean(f.has_value());
    return true;
}
RUNE_NATIVE(it_all) {
    std::optional<Value> f;
    if (!search(vm, a, false, f)) return false;
    // Searches for a counterexample, so an empty iterator answers true, where it_any answers
    // false.
    out = Value::boolean(!f.has_value());
    return true;
}

template <typename Adapter>
bool adapt_fn(Vm& vm, Value* a, Value& out) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it) || !function_arg(vm, a, 1)) return false;
    // The adapter holds the receiver itself, not a copy, so pulling through it also advances the
    // original iterator. No item is pulled here.
    out = Value::adopt(new Adapter(a[0], a[1]));
    return true;
}
RUNE_NATIVE(it_map) { return adapt_fn<MapIter>(vm, a, out); }
RUNE_NATIVE(it_filter) { return adapt_fn<FilterIter>(vm, a, out); }
RUNE_NATIVE(it_filter_map) { return adapt_fn<FilterMapIter>(vm, a, out); }
RUNE_NATIVE(it_flat_map) { return adapt_fn<FlatMapIter>(vm, a, out); }

RUNE_NATIVE(it_enumerate) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    out = Value::adopt(new EnumerateIter(a[0]));
    return true;
}

RUNE_NATIVE(it_chain) {
    IteratorObj* it = nullptr;
    Value other;
    // The argument is turned into an iterator at once, so something that cannot be iterated fails
    // in chain() and not in the middle of the walk.
    if (!self_iter(vm, a, it) || !ops::into_iter(vm, a[1], other)) return false;
    out = Value::adopt(new ChainIter(a[0], std::move(other)));
    return true;
}

RUNE_NATIVE(it_skip) {
    IteratorObj* it = nullptr;
    size_t n{};
    if (!self_iter(vm, a, it) || !arg_index(vm, a, 1, n)) return false;
    out = Value::adopt(new SkipIter(a[0], n));
    return true;
}

RUNE_NATIVE(it_take) {
    IteratorObj* it = nullptr;
    size_t n{};
    if (!self_iter(vm, a, it) || !arg_index(vm, a, 1, n)) return false;
    out = Value::adopt(new TakeIter(a[0], n));
    return true;
}

RUNE_NATIVE(it_peekable) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    // An iterator that is already peekable is returned as it is, together with the item it may be
    // holding; the test compares type addresses.
    out = a[0].heap()->type == &types::PeekableIter ? a[0] : Value::adopt(new PeekableIter(a[0]));
    return true;
}

RUNE_NATIVE(it_peek) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    Value x;
    int r = static_cast<PeekableIter*>(it)->peek(vm, x);
    if (r < 0) return false;
    out = r ? make_some(std::move(x)) : make_none();
    return true;
}

RUNE_NATIVE(it_rev) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it) || !require_double_ended(vm, it, "rev")) return false;
    out = Value::adopt(new RevIter(a[0]));
    return true;
}

RUNE_NATIVE(it_self) {
    // iter() and into_iter() on an iterator give the same object, with its position. Neither
    // starts the walk again.
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    out = a[0];
    return true;
}

RUNE_NATIVE(collect_vec) {
    std::vector<Value> items;
    // The iterator is emptied first and the container built afterwards, here and in the collectors
    // below, so a failing step leaves no half-made result.
    if (!drain(vm, a[0], items)) return false;
    out = make_vec(std::move(items));
    return true;
}

RUNE_NATIVE(collect_tuple) {
    std::vector<Value> items;
    if (!drain(vm, a[0], items)) return false;
    out = make_tuple(std::move(items));
    return true;
}

RUNE_NATIVE(collect_string) {
    std::vector<Value> items;
    if (!drain(vm, a[0], items)) return false;
    std::string s;
    for (const Value& v : items) {
        // Characters and strings may be mixed and are joined in order without a separator; another
        // kind of item fails the whole collect.
        if (v.tag() == Tag::Char) base::append_utf8(s, v.as_char());
        else if (v.is(Kind::String)) s += v.as<StringObj>()->s;
        else return vm.fail(err::expected_type(types::String.name, v.type_name()));
    }
    out = make_string(std::move(s));
    return true;
}

// Splits an item into key and value for the object and hash map collectors. A tuple of another
// length is refused with the same error as a value that is no tuple.
bool pair_of(Vm& vm, const Value& v, Value& k, Value& x) {
    if (!v.is(Kind::Tuple) || v.as<TupleObj>()->items.size() != 2)
        return vm.fail(err::expected_type(types::Tuple.name, v.type_name()));
    k = v.as<TupleObj>()->items[0];
    x = v.as<TupleObj>()->items[1];
    return true;
}

RUNE_NATIVE(collect_object) {
    std::vector<Value> items;
    if (!drain(vm, a[0], items)) return false;
    auto* o = new ObjectObj();
    // Owned by a Value from the start, so the early returns in the loop free the object.
    Value result = Value::adopt(o);
    for (const Value& v : items) {
        Value k, x;
        if (!pair_of(vm, v, k, x)) return false;
        if (!k.is(Kind::String)) return vm.fail(err::expected_type(types::String.name, k.type_name()));
        o->map.insert(k.as<StringObj>()->s, std::move(x));
    }
    out = std::move(result);
    return true;
}

RUNE_NATIVE(collect_hash_map) {
    std::vector<Value> items;
    if (!drain(vm, a[0], items)) return false;
    auto* m = new HashMapObj();
    Value result = Value::adopt(m);
    std::string error;
    for (const Value& v : items) {
        Value k, x;
        std::optional<Value> old;
        if (!pair_of(vm, v, k, x)) return false;
        // insert can refuse a key; its explanation comes back in error and is raised as the
        // failure of the call.
        if (!m->map.insert(std::move(k), std::move(x), old, error)) return vm.fail(VmError{ErrorKind::Other, error, {}, {}});
    }
    out = std::move(result);
    return true;
}

RUNE_NATIVE(collect_hash_set) {
    std::vector<Value> items;
    if (!drain(vm, a[0], items)) return false;
    auto* m = new HashSetObj();
    Value result = Value::adopt(m);
    std::string error;
    for (Value& v : items) {
        std::optional<Value> old;
        // A set uses the same kind of map as HashMap, with unit as the value of each key.
        if (!m->map.insert(std::move(v), Value(), old, error)) return vm.fail(VmError{ErrorKind::Other, error, {}, {}});
    }
    out = std::move(result);
    return true;
}

RUNE_NATIVE(collect_vec_deque) { return collect_deque(vm, a[0], out); }

// sum::<T> and product::<T>: checked for integers, IEEE for floats.
template <BinOp Op>
bool accumulate(Vm& vm, Value* a, Value start, Value& out) {
    IteratorObj* it = nullptr;
    if (!self_iter(vm, a, it)) return false;
    Value acc = start;
    for (;;) {
        Value x;
        int r = it->next(vm, x);
        if (r < 0) return false;
        if (r == 0) break;
        // start fixes both the type and the result for no items: 0 for sums, 1 for products. An
        // item with another tag is refused before the operator sees it, so sum::<i64> cannot
        // change type halfway.
        if (x.tag() != acc.tag()) return vm.fail(err::expected_type(acc.type_name(), x.type_name()));
        Value next;
        if (!ops::binary(vm, Op, acc, x, next)) return false;
        acc = next;
    }
    out = acc;
    return true;
}
RUNE_NATIVE(sum_i64) { return accumulate<BinOp::Add>(vm, a, Value::i64(0), out); }
RUNE_NATIVE(sum_u64) { return accumulate<BinOp::Add>(vm, a, Value::u64(0), out); }
RUNE_NATIVE(sum_f64) { return accumulate<BinOp::Add>(vm, a, Value::f64(0), out); }
RUNE_NATIVE(product_i64) { return accumulate<BinOp::Mul>(vm, a, Value::i64(1), out); }
RUNE_NATIVE(product_u64) { return accumulate<BinOp::Mul>(vm, a, Value::u64(1), out); }
RUNE_NATIVE(product_f64) { return accumulate<BinOp::Mul>(vm, a, Value::f64(1), out); }

RUNE_NATIVE(once) {
    out = iter_once(a[0]);
    return true;
}
RUNE_NATIVE(empty) {
    out = iter_empty();
    return true;
}

// The type parameter goes into the hash, so collect::<Vec> and collect::<String> are separate
// methods under one name.
Hash turbofish(std::string_view name, const TypeInfo& t) { return hash_with_params(hash_ident(name), {t.hash}); }

}  // namespace

// These iterators hold a value and a position, no buffer: nothing to measure when they are made
// (a `for` loop over a Vec makes one at each entry).
Value iter_sequence(const Value& seq) {
    // The caller must pass a Vec or a Tuple that it has checked for reading: whatever is not a Vec
    // is cast to a tuple.
    if (seq.is(Kind::Vec))
        return Value::adopt_bufferless(new SequenceIter(&types::SliceIter, seq, &seq.as<VecObj>()->items));
    return Value::adopt_bufferless(new SequenceIter(&types::TupleIter, seq, &seq.as<TupleObj>()->items));
}

Value iter_deque(const Value& deque) {
    return Value::adopt_bufferless(new SequenceIter(&types::VecDequeIter, deque, &deque.as<VecDequeObj>()->items));
}

Value iter_list(const TypeInfo* type, std::vector<Value> items, const Value& borrowed) {
    // Not bufferless like its neighbours, because a ListIter owns its list of items.
    return Value::adopt(new ListIter(type, std::move(items), borrowed));
}

Value iter_object(const Value& object, ObjectIterMode mode) {
    return Value::adopt_bufferless(new ObjectIter(object, mode));
}
Value iter_chars(const Value& string) { return Value::adopt_bufferless(new CharsIter(string)); }
Value iter_once(Value v) { return Value::adopt_bufferless(new OnceIter(std::move(v))); }
Value iter_empty() { return Value::adopt_bufferless(new OnceIter(std::nullopt, &types::EmptyIter)); }

bool drain(Vm& vm, const Value& iterator, std::vector<Value>& out) {
    if (!iterator.is(Kind::Iterator)) return vm.fail_argument(0, err::expected_type("Iterator", iterator.type_name()));
    auto* it = it_of(iterator);
    // The lower bound is used as a hint: vectors still grow if more items come, and too few for
    // the hint is no error.
    out.reserve(it->size_hint().first);
    for (;;) {
        Value x;
        int r = it->next(vm, x);
        // Items pulled before the failure stay in out; the collectors above discard them by
        // returning.
        if (r < 0) return false;
        if (r == 0) return true;
        out.push_back(std::move(x));
    }
}

// The one table of methods shared by the iterator types, built on first use and kept, so the
// returned reference stays valid. Arity counts the receiver: next is 1, fold is 3.
const std::vector<IteratorMethod>& iterator_methods() {
    static const std::vector<IteratorMethod> all = [] {
        std::vector<IteratorMethod> m;
        auto add = [&](std::string_view name, int32_t arity, NativeFn fn) { m.push_back({name, hash_ident(name), arity, fn}); };
        auto typed = [&](std::string_view name, const TypeInfo& t, NativeFn fn) { m.push_back({name, turbofish(name, t), 1, fn}); };
        add("next", 1, it_next), add("next_back", 1, it_next_back), add("nth", 2, it_nth);
        add("nth_back", 2, it_nth_back), add("size_hint", 1, it_size_hint), add("len", 1, it_len);
        add("count", 1, it_count), add("fold", 3, it_fold), add("reduce", 2, it_reduce);
        add("find", 2, it_find), add("any", 2, it_any), add("all", 2, it_all);
        add("map", 2, it_map), add("filter", 2, it_filter), add("filter_map", 2, it_filter_map);
        add("flat_map", 2, it_flat_map), add("enumerate", 1, it_enumerate), add("chain", 2, it_chain);
        add("skip", 2, it_skip), add("take", 2, it_take), add("peekable", 1, it_peekable);
        add("rev", 1, it_rev), add("iter", 1, it_self), add("into_iter", 1, it_self);
        typed("collect", types::Vec, collect_vec), typed("collect", types::Tuple, collect_tuple);
        typed("collect", types::String, collect_string), typed("collect", types::Object, collect_object);
        typed("collect", types::HashMap, collect_hash_map), typed("collect", types::HashSet, collect_hash_set);
        typed("collect", types::VecDeque, collect_vec_deque);
        typed("sum", types::I64, sum_i64), typed("sum", types::U64, sum_u64), typed("sum", types::F64, sum_f64);
        typed("product", types::I64, product_i64), typed("product", types::U64, product_u64);
        typed("product", types::F64, product_f64);
        return m;
    }();
    return all;
}

void install_iter(ContextBuilder& cx) {
    ModuleBuilder m = cx.module("std::iter");
    m.function("once", 1, once).function("empty", 0, empty);
    size_t count{};
    const TypeInfo* const* all = types::iterator_types(count);
    m.shared_methods(std::span(all, count), iterator_methods());
    m.method(types::PeekableIter, "peek", 1, it_peek);
}

}  // namespace rune::stdlib

// The operators' cases for this module's types, declared with the other operators.
bool rune::ops::into_iter(Vm& vm, const Value& v, Value& out) {
    using namespace stdlib;
    // Unit iterates as nothing, so a flat_map function that returns no value contributes no items.
    if (v.tag() == Tag::Unit) return out = iter_empty(), true;
    if (!v.is_heap()) return vm.fail(err::missing_protocol("INTO_ITER", v.type_name()));
    switch (v.heap()->kind) {
        // An iterator is its own iterator: position and state are shared with v.
        case Kind::Iterator: out = v; return true;
        case Kind::Vec:
        case Kind::Tuple:
            // The read test comes before the iterator takes its borrow, so a value that may not be
            // read is reported as such.
            if (!check_read(vm, v)) return false;
            out = iter_sequence(v);
            return true;
        case Kind::Object:
            if (!check_read(vm, v)) return false;
            out = iter_object(v, ObjectIterMode::Pairs);
            return true;
        case Kind::Range: return iter_range(vm, v, out);
        case Kind::Option: {
            auto* o = v.as<VariantObj>();
            // Some gives one item and None gives none. The payload is copied into the iterator, so
            // nothing refers back to v. Result has no case here and falls to the error at the end.
            out = Value::adopt(new OnceIter(o->ok ? std::optional<Value>(o->value) : std::nullopt, &types::OptionIter));
            return true;
        }
        case Kind::HashMap: {
            std::vector<Value> items;
            for (const auto& [k, x] : v.as<HashMapObj>()->map.entries()) items.push_back(make_tuple({k, x}));
            out = iter_list(&types::HashMapIter, std::move(items), v);
            return true;
        }
        case Kind::HashSet: {
            std::vector<Value> items;
            for (const auto& e : v.as<HashSetObj>()->map.entries()) items.push_back(e.first);
            out = iter_list(&types::HashSetIter, std::move(items), v);
            return true;
        }
        case Kind::VecDeque:
            if (!check_read(vm, v)) return false;
            out = iter_deque(v);
            return true;
        case Kind::Generator: return iter_generator(vm, v, out);
        case Kind::Native: {
            const NativeType* t = native_type_of(v);
            // NEXT is tried before INTO_ITER, so an object with both is walked directly.
            if (t->protocol(Protocol::Next)) return out = Value::adopt(new NativeObjIter(v, t)), true;
            const NativeEntry* e = t->protocol(Protocol::IntoIter);
            if (!e) return vm.fail(err::missing_protocol("INTO_ITER", v.type_name()));
            Value walked;
            if (!call_protocol(vm, *e, v, nullptr, walked)) return false;
            // Another native object must iterate itself: following INTO_ITER again could
            // loop for ever.
            const NativeType* w = native_type_of(walked);
            if (w && !w->protocol(Protocol::Next)) return vm.fail(err::missing_protocol("NEXT", walked.type_name()));
            // Goes one level deeper at most: a native object that reaches this point has NEXT and
            // is taken by the first test above, and other kinds have their own cases.
            return into_iter(vm, walked, out);
        }
        default: return vm.fail(err::missing_protocol("INTO_ITER", v.type_name()));
    }
}
