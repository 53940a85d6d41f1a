// The dispatch loop. It is compiled three times: without budget counting, with it, and with
// it and the memory-limit check, so that neither an unlimited budget nor an unset memory
// limit costs anything.
//
// Counting is exact but not done per instruction: the budget is kept as `until`, the address
// where straight-line code from here would run out, so what is left is `until - ip` and
// running straight on costs nothing. Only where control moves (a taken jump, a call, a
// return) does `until` move by as much, and a slow path that may run script code again hands
// the count to the thread's counter and takes it back. The budget is checked at
// taken jumps and calls, which every loop and every recursion passes through; a
// slice may therefore overrun its budget by the rest of one straight-line segment. A raised
// stop flag (budget.h) is read after every slow path, where native work happens.
//
// A run nested inside a native function (a sort comparator, a `map` closure, a generator
// driven by a loop) cannot stop resumably: the native's C++ frame stands between it and the
// host. When the host watches the wall clock (a stop flag is set), such a run borrows what it
// needs instead of stopping, reading the flag at every borrow, and leaves the counter below
// zero: the resumable run stops at its next check, and the host's next slice pays the debt
// (Execution::resume). Without a stop flag the budget is the only bound, so a nested run that
// exhausts it fails with "limited".
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "rune/collector.h"
#include "rune/map_calls.h"
#include "rune/value_format.h"
#include "rune/ops.h"
#include "rune/ops_native.h"
#include "rune/types.h"
#include "rune/vm.h"

namespace rune {

namespace {
// The common call: a plain script function with the right argument count whose frame fits
// in the caller's segment from the argument registers on, where the arguments already sit
// (see ValueStack), while the frame stack has room (which keeps within its depth limit). A
// closure's captures follow them, replacing whatever dead values the caller left there.
// Returns the new frame, or null for anything else (generators, errors, a frame that must
// open the next segment), which goes through Vm::enter. `Checked` is false for a CallFn,
// whose callee's kind and arity the unit's builder checked. Inlined by hand: in the large
// dispatch function the compiler would not.
template <bool Checked>
__attribute__((always_inline)) inline Frame* fast_enter(ExecState& st, Frame* caller, const FunctionInfo& f,
                                                       const CallTarget& target, uint32_t index, Value* args,
                                                       uint32_t argc, const FunctionObj* closure, uint16_t ret,
                                                       const Instruction* caller_ip) {
    if (Checked && !f.plain_call(argc)) return nullptr;
    if (!st.frames.has_room_above(caller)) return nullptr;
    if (static_cast<size_t>(caller->end - args) < target.slots) return nullptr;
    if (closure) {
        Value* to = args + argc;
        for (const Value& c : closure->captures) *to++ = c;
    }
    caller->pc = caller_ip;
    return st.frames.push_above(caller, Frame{target.entry, args, args + target.slots, caller->end, index, caller->seg, ret});
}

// Releases the heap values in the slots of a returning frame. A frame whose first slot
// holds one (a method's receiver) is walked at once; the frames of numeric code often hold
// none, so their tags are first ORed together with no branch per slot: a frame of up to
// eight slots reads two overlapping runs of its slots (a switch on the count would cost an
// indirect jump on every return), a larger one reads eight at a time and then its last eight.
// Releases a block's few locals as control leaves them: a plain walk, since the frame's walk
// above costs more than the slots it saves on ranges of one to a few.
__attribute__((always_inline)) inline void release_locals(Value* begin, uint16_t count) {
    for (Value* q = begin; q < begin + count; ++q) q->clear();
}

__attribute__((always_inline)) inline void release_slots(Value* begin, Value* end) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n == 0) return;
    if (!begin->is_heap()) {
        auto tag = [&](size_t i) { return static_cast<uint8_t>(begin[i].tag()); };
        auto eight = [&](size_t i) {
            return tag(i) | tag(i + 1) | tag(i + 2) | tag(i + 3) | tag(i + 4) | tag(i + 5) | tag(i + 6) | tag(i + 7);
        };
        uint8_t tags;
        if (n <= 4) {
            tags = tag(n - 1) | tag(n / 2) | tag((n - 1) / 2);
        } else if (n <= 8) {
            tags = tag(1) | tag(2) | tag(3) | tag(n - 4) | tag(n - 3) | tag(n - 2) | tag(n - 1);
        } else {
            tags = eight(n - 8);
            for (size_t i = 0; i + 8 < n; i += 8) tags |= eight(i);
        }
        if (!(tags & static_cast<uint8_t>(Tag::Heap))) return;
    }
    for (Value* q = begin; q < end; ++q)
        if (q->is_heap()) {
            // Moved out to be released as it goes: clear() stayed a call in the dispatch loop.
            Value dead;
            dead.take_from(*q);
        }
}

// The items of the Vec `vec` where a push may go in place: writable, with room left. A buffer
// that grows is measured and may be handed back, which the native's push does.
__attribute__((always_inline)) inline std::vector<Value>* room_to_push(Value& vec) {
    std::vector<Value>& items = vec.as<VecObj>()->items;
    return !vec.heap()->writable() || items.size() == items.capacity() ? nullptr : &items;
}

// The common case of a native that method sites work out themselves (NativeEntry::
// inline_method), on the receiver `self` of the entry's type where it is and the call's other
// arguments from `args`: false, having changed nothing, leaves the call to the native, which
// raises every error. The receiver checks are the natives' own (a length reads, a push writes).
// A map's Option comes from `recycled`, as the native's does.
__attribute__((always_inline)) inline bool method_inline(InlineMethod which, Value& self, Value* args,
                                                         Recycled& recycled, Value& out) {
    Heap* h = self.heap();
    // A readable receiver's length `n`, or whether it is empty.
    auto measured = [&](size_t n, bool length) __attribute__((always_inline)) {
        if (!h->readable()) return false;
        out = length ? Value::u64(n) : Value::boolean(n == 0);
        return true;
    };
    switch (which) {
        case InlineMethod::VecLen: return measured(self.as<VecObj>()->items.size(), true);
        case InlineMethod::VecIsEmpty: return measured(self.as<VecObj>()->items.size(), false);
        case InlineMethod::StringLen: return measured(self.as<StringObj>()->s.size(), true);
        case InlineMethod::StringIsEmpty: return measured(self.as<StringObj>()->s.size(), false);
        case InlineMethod::VecPush: {
            std::vector<Value>* items = room_to_push(self);
            if (!items) return false;
            items->push_back(std::move(args[0]));
            return true;
        }
        case InlineMethod::OptionUnwrap: {
            const auto* o = self.as<VariantObj>();
            if (!o->ok) return false;
            out = o->value;
            return true;
        }
        case InlineMethod::MapGet:
        case InlineMethod::MapContainsKey:
        case InlineMethod::SetContains: {
            if (!h->readable()) return false;
            std::string error;
            const ValueMap& m = which == InlineMethod::SetContains ? self.as<HashSetObj>()->map : self.as<HashMapObj>()->map;
            return which == InlineMethod::MapGet ? map_calls::get(m, args[0], recycled, out, error)
                                                 : map_calls::contains(m, args[0], out, error);
        }
        case InlineMethod::MapRemove:
        case InlineMethod::SetRemove: {
            if (!h->writable()) return false;
            std::string error;
            return which == InlineMethod::MapRemove
                       ? map_calls::remove<false>(h, self.as<HashMapObj>()->map, args[0], recycled, out, error)
                       : map_calls::remove<true>(h, self.as<HashSetObj>()->map, args[0], recycled, out, error);
        }
        case InlineMethod::VecPop:  // only with its unwrap (method_unwrapped)
        case InlineMethod::None: break;
    }
    return false;
}

// A register that a fused op leaves as the call it stands for leaves it: unit, its value let go.
// Inline where it held no heap value, which a call to clear() is not in the dispatch loop.
__attribute__((always_inline)) inline void unused_slot(Value& slot) {
    if (slot.is_heap()) [[unlikely]] slot.clear();
    else slot.overwrite_inline(Value());
}

// `m[k] = v` into a HashMap that may be written, where the store takes no new room, so that its
// buffers stay as measured; false, having changed nothing, for anything else. Out of the dispatch
// loop, whose Vec stores before it kept their registers so.
__attribute__((noinline)) bool stores_in_room(const Value& m, const Value& key, const Value& value) {
    return m.is(Kind::HashMap) && m.heap()->writable() && m.as<HashMapObj>()->map.insert_in_room(key, value);
}

// Whether the native's common case makes an Option, which method_unwrapped works out.
__attribute__((always_inline)) inline bool makes_option(InlineMethod which) { return which >= InlineMethod::VecPop; }

// `x.pop().unwrap()`, `m.get(k).unwrap()` or `m.remove(k).unwrap()`, where the unwrap follows at
// once: in the common case, where the native would make a Some, the value inside goes to `out`
// and no Option is made. False, having changed nothing, leaves the call to the native and the
// unwrap to run as written (a None, a receiver that may not be read or written as the native
// checks, a key that cannot be hashed).
__attribute__((always_inline)) inline bool method_unwrapped(InlineMethod which, Value& self, const Value* args,
                                                            Value& out) {
    Heap* h = self.heap();
    switch (which) {
        case InlineMethod::VecPop: {
            std::vector<Value>& items = self.as<VecObj>()->items;
            if (!h->writable() || items.empty()) return false;
            out = std::move(items.back());
            items.pop_back();
            return true;
        }
        case InlineMethod::MapGet: {
            const Value* found = nullptr;
            std::string error;
            if (!h->readable() || !map_calls::lookup(self.as<HashMapObj>()->map, args[0], found, error) || !found)
                return false;
            out = *found;
            return true;
        }
        case InlineMethod::MapRemove: {
            if (!h->writable()) return false;
            ValueMap& m = self.as<HashMapObj>()->map;
            // `out` is a fresh slot.
            if (map_calls::take_at_place(h, m, args[0], out)) return true;
            std::optional<Value> old;
            std::string error;
            if (!map_calls::take(h, m, args[0], old, error) || !old) return false;
            out = std::move(*old);
            return true;
        }
        default: return false;
    }
}

// `a op b` on one integer type, false where ops::binary would raise (overflow, underflow,
// division by zero, MIN / -1).
template <BinOp B, typename T>
__attribute__((always_inline)) inline bool int_arith(T a, T b, T& r) {
    if constexpr (B == BinOp::Add) {
        return !__builtin_add_overflow(a, b, &r);
    } else if constexpr (B == BinOp::Sub) {
        return !__builtin_sub_overflow(a, b, &r);
    } else if constexpr (B == BinOp::Mul) {
        return !__builtin_mul_overflow(a, b, &r);
    } else {
        if (b == 0) return false;
        if constexpr (std::is_signed_v<T>) {
            if (b == -1 && a == std::numeric_limits<T>::min()) return false;
        }
        r = B == BinOp::Div ? a / b : a % b;
        return true;
    }
}

// The arithmetic of two integers or two floats that cannot fail, written once for the
// operators and for their compound assignments. False leaves everything else, overflow and
// division by zero included, to arith_integers (for the ops on integers that are not both
// i64), ops::binary and ops::assign, which own the error texts.
template <BinOp B>
__attribute__((always_inline)) inline bool arith_inline(const Value& x, const Value& y, Value& out) {
    if (x.tag() == Tag::I64 && y.tag() == Tag::I64) {
        int64_t r{};
        if (!int_arith<B>(x.as_i64(), y.as_i64(), r)) return false;
        out = Value::i64(r);
        return true;
    }
    if (x.tag() == Tag::F64 && y.tag() == Tag::F64) {
        double a = x.as_f64(), b = y.as_f64();
        if constexpr (B == BinOp::Add) out = Value::f64(a + b);
        else if constexpr (B == BinOp::Sub) out = Value::f64(a - b);
        else if constexpr (B == BinOp::Mul) out = Value::f64(a * b);
        else if constexpr (B == BinOp::Div) out = Value::f64(a / b);
        else out = Value::f64(std::fmod(a, b));
        return true;
    }
    return false;
}

// An i64 and a u64, or two u64, as ops::binary works them out: the right operand converts to
// the left's type, when it fits (a `len()` against an integer counter). False where anything
// fails (a conversion, overflow, division by zero) or for other kinds, which ops::binary and
// ops::assign raise. Kept apart from arith_inline, on the way to those calls, since at each of
// its sites the code beside the i64 and f64 paths cost the numeric loops spills.
template <BinOp B>
__attribute__((always_inline)) inline bool arith_integers(const Value& x, const Value& y, Value& out) {
    // Either side's bits read as the left's type are its value exactly when its top bit is
    // clear; a u64 on the left reads its own bits whatever they are.
    const Tag tx = x.tag(), ty = y.tag();
    if (tx == Tag::U64 && (ty == Tag::U64 || (ty == Tag::I64 && y.as_i64() >= 0))) {
        uint64_t r{};
        if (!int_arith<B>(x.as_u64(), y.as_u64(), r)) return false;
        out = Value::u64(r);
        return true;
    }
    if (tx == Tag::I64 && ty == Tag::U64 && y.as_u64() <= static_cast<uint64_t>(INT64_MAX)) {
        int64_t r{};
        if (!int_arith<B>(x.as_i64(), y.as_i64(), r)) return false;
        out = Value::i64(r);
        return true;
    }
    return false;
}

// The result of a body that is one arithmetic op of argument and capture slots
// (FunctionInfo::arith_body), read where a call would have put them. False when the op would
// not succeed inline (overflow, division by zero, other kinds): the call then runs it.
__attribute__((always_inline)) inline bool arith_body_value(const Instruction& body, const Value* args, uint32_t argc,
                                                            const Value* captures, Value& out) {
    const Value& x = body.b < argc ? args[body.b] : captures[body.b - argc];
    if (body.op == Op::AddImm) {
        int64_t r{};
        if (x.tag() != Tag::I64 || __builtin_add_overflow(x.as_i64(), static_cast<int64_t>(body.d), &r)) return false;
        out = Value::i64(r);
        return true;
    }
    const Value& y = body.c < argc ? args[body.c] : captures[body.c - argc];
    switch (body.op) {
        case Op::Add: return arith_inline<BinOp::Add>(x, y, out);
        case Op::Sub: return arith_inline<BinOp::Sub>(x, y, out);
        case Op::Mul: return arith_inline<BinOp::Mul>(x, y, out);
        case Op::Div: return arith_inline<BinOp::Div>(x, y, out);
        case Op::Rem: return arith_inline<BinOp::Rem>(x, y, out);
        default: return false;
    }
}

// Whether two values are integers ordered by their bits in the left one's type: two of one type,
// or an i64 and a u64 where the right one fits the left's type, which is how ops::partial_cmp
// converts it (a negative i64 or a u64 past i64's range on the right has its top bit set).
__attribute__((always_inline)) inline bool plain_integers(const Value& x, const Value& y) {
    const auto ix = static_cast<uint8_t>(static_cast<uint8_t>(x.tag()) - static_cast<uint8_t>(Tag::I64));
    const auto iy = static_cast<uint8_t>(static_cast<uint8_t>(y.tag()) - static_cast<uint8_t>(Tag::I64));
    return ix <= 1 && iy <= 1 && (ix == iy || (y.raw() >> 63) == 0);
}

// The order of two numbers of one kind, or of an i64 and a u64 whose value fits the other
// side's type, as ops::partial_cmp gives it. False leaves the rest (NaN, conversions that
// fail, every error) to ops::partial_cmp.
__attribute__((always_inline)) inline bool compare_inline(const Value& x, const Value& y, Ordering& out) {
    auto order = [&](auto a, auto b) {
        out = a < b ? Ordering::Less : a > b ? Ordering::Greater : Ordering::Equal;
        return true;
    };
    const Tag tx = x.tag(), ty = y.tag();
    if (tx == Tag::I64) {
        if (ty == Tag::I64) return order(x.as_i64(), y.as_i64());
        if (ty == Tag::U64 && y.as_u64() <= static_cast<uint64_t>(INT64_MAX))
            return order(x.as_i64(), static_cast<int64_t>(y.as_u64()));
        return false;
    }
    if (tx == Tag::U64) {
        if (ty == Tag::U64) return order(x.as_u64(), y.as_u64());
        if (ty == Tag::I64 && y.as_i64() >= 0) return order(x.as_u64(), static_cast<uint64_t>(y.as_i64()));
        return false;
    }
    if (tx == Tag::F64 && ty == Tag::F64 && !std::isnan(x.as_f64()) && !std::isnan(y.as_f64()))
        return order(x.as_f64(), y.as_f64());
    return false;
}

// x % k for a k neither 0 nor -1 (so nothing can fail), by multiplying with RemByImm's `m`
// (fuse.cpp) when x is a counter below 2^32: an integer division costs as much as the rest of a
// loop's iteration.
__attribute__((always_inline)) inline int64_t remainder_by_imm(int64_t x, int32_t k, uint32_t m) {
    if (m == 0 || static_cast<uint64_t>(x) > UINT32_MAX) return x % k;
    const auto n = static_cast<uint32_t>(x);
    const uint32_t d = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k);
    const auto t = static_cast<uint32_t>((uint64_t{m} * n) >> 32);
    const uint32_t q = (t + ((n - t) >> 1)) >> (31 - __builtin_clz(d - 1));
    return n - q * d;  // x >= 0, so the remainder's sign is x's whatever k's
}

// `x op= y` in place through arith_inline's body for `op`, or arith_integers' when `Integers`;
// false changes nothing.
template <BinOp B, bool Integers>
__attribute__((always_inline)) inline bool arith_by(const Value& x, const Value& y, Value& out) {
    if constexpr (Integers) return arith_integers<B>(x, y, out);
    else return arith_inline<B>(x, y, out);
}
template <bool Integers>
__attribute__((always_inline)) inline bool assign_by(BinOp op, Value& x, const Value& y) {
    Value r;
    bool done = false;
    switch (op) {
        case BinOp::Add: done = arith_by<BinOp::Add, Integers>(x, y, r); break;
        case BinOp::Sub: done = arith_by<BinOp::Sub, Integers>(x, y, r); break;
        case BinOp::Mul: done = arith_by<BinOp::Mul, Integers>(x, y, r); break;
        case BinOp::Div: done = arith_by<BinOp::Div, Integers>(x, y, r); break;
        case BinOp::Rem: done = arith_by<BinOp::Rem, Integers>(x, y, r); break;
        default: break;
    }
    if (done) x = r;
    return done;
}

// `x op= y` in place on inline numbers; false changes nothing.
__attribute__((always_inline)) inline bool assign_inline(BinOp op, Value& x, const Value& y) {
    if (op == BinOp::Add && x.tag() == Tag::I64 && y.tag() == Tag::I64) {
        // The commonest one first, without the switch; x holds no heap value to release.
        int64_t sum{};
        if (__builtin_add_overflow(x.as_i64(), y.as_i64(), &sum)) return false;
        x.set_i64(sum);
        return true;
    }
    return assign_by<false>(op, x, y);
}

// `x op= y` in place on integers that are not both i64, as arith_integers; false changes nothing.
__attribute__((always_inline)) inline bool assign_integers(BinOp op, Value& x, const Value& y) {
    return assign_by<true>(op, x, y);
}

// Whether the `target += text` of AppendStr or AppendTemplate may append in place, with no
// temporary String of `text`: the target is a String it may write (anything else is left to
// the AssignOp, which raises the errors). Under a memory limit a temporary with a buffer of
// its own would have been counted, and the filling of that buffer charged to the budget
// (Heap::measure), so such a text takes the AssignOp too.
__attribute__((always_inline)) inline bool appends_in_place(const Value& target, bool temporary_has_buffer) {
    return target.is(Kind::String) && target.heap()->writable() && !(temporary_has_buffer && memory::limited());
}
constexpr size_t kInlineText = std::string().capacity();

// Whether display() of `v` calls nothing that could re-enter the VM or charge the budget: a
// bool, a char, a number or a String (whose read check raises as any op's error does). A
// template writes such parts with no sync of the budget around them.
__attribute__((always_inline)) inline bool displays_plainly(const Value& v) {
    return (v.tag() >= Tag::Bool && v.tag() <= Tag::F64) || v.is(Kind::String);
}

// Copies `n` bytes without a call when they are few (a literal, an integer's digits), as two
// overlapping moves of the widest word that fits.
template <typename Word>
__attribute__((always_inline)) inline void copy_words(char* to, const char* from, size_t n) {
    Word first, last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &last, sizeof(Word));
}
__attribute__((always_inline)) inline void copy_short(char* to, const char* from, size_t n) {
    if (n > 16) std::memcpy(to, from, n);
    else if (n >= 8) copy_words<uint64_t>(to, from, n);
    else if (n >= 4) copy_words<uint32_t>(to, from, n);
    else if (n >= 2) copy_words<uint16_t>(to, from, n);
    else if (n == 1) *to = *from;
}

// `s += t` without a call while `t` fits the room left in the buffer; a buffer that must grow
// grows as append grows it, so its measured size stays the same.
__attribute__((always_inline)) inline void append_text(std::string& s, std::string_view t) {
    const size_t n = s.size();
    if (t.size() > s.capacity() - n) [[unlikely]] {
        s.append(t);
        return;
    }
    // The copy is made after the resize, whose operation would not be inlined with it inside.
    s.resize_and_overwrite(n + t.size(), [](char*, size_t size) { return size; });
    copy_short(s.data() + n, t.data(), t.size());
}

// The item `o[i]` of a Vec that `o` may read (or write) at an i64 or u64 index in range: what
// IndexGet, IndexSet and the fused ops over them take inline. Null for anything else, which the
// slow paths take, with their errors.
__attribute__((always_inline)) inline Value* vec_item(const Value& o, const Value& i, bool write) {
    // An i64 or a u64 (side by side, so one unsigned test takes both); a negative i64 reads as
    // an index past any Vec's end, so the slow path raises its error.
    static_assert(static_cast<int>(Tag::U64) == static_cast<int>(Tag::I64) + 1);
    const auto integer = static_cast<uint8_t>(static_cast<uint8_t>(i.tag()) - static_cast<uint8_t>(Tag::I64)) <= 1;
    if (!o.is(Kind::Vec) || !integer || !(write ? o.heap()->writable() : o.heap()->readable())) return nullptr;
    auto& items = o.as<VecObj>()->items;
    if (i.raw() >= items.size()) return nullptr;
    return &items[static_cast<size_t>(i.raw())];
}
}  // namespace

__attribute__((always_inline)) inline double (*Vm::MethodCache::pure_float(const Value& recv) const)(double) {
    return recv.tag() == Tag::F64 && type == types::F64.hash && callee.native ? callee.native->on_f64 : nullptr;
}

__attribute__((always_inline)) inline bool Vm::MethodCache::orders_i64(const Value& recv, const Value& arg) const {
    return recv.tag() == Tag::I64 && arg.tag() == Tag::I64 && type == types::I64.hash && callee.native &&
           callee.native->orders_i64;
}

// The field of site `site` in a script struct, or in an Object the access allows, through the
// site's cache: a struct record's field index, or an Object entry position confirmed by the
// entry's interned key, so an Object that gained or lost keys is looked up again. Null when
// the value has no such field or is another kind; the slow path then raises the error. Only
// the hits are inline: in the dispatch function, a lookup beside them made the compiler keep
// the hits' values in memory.
__attribute__((always_inline)) inline Value* Vm::field_slot(const Value& o, uint32_t site, bool write) {
    if (!o.is_heap()) return nullptr;
    Heap* h = o.heap();
    const FieldCache& fc = field_cache_[site];
    if (h->kind == Kind::Struct) {
        auto* s = static_cast<StructObj*>(h);
        if (fc.key == s->record) [[likely]] return s->fields.data() + fc.index;
    } else if (h->kind == Kind::Object && fc.key == &types::Object && (write ? h->writable() : h->readable())) {
        if (Value* v = static_cast<ObjectObj*>(h)->map.known_at(fc.index, fc.name)) [[likely]] return v;
    }
    return field_slot_missed(o, site, write);
}

Value* Vm::field_slot_missed(const Value& o, uint32_t site, bool write) {
    FieldCache& fc = field_cache_[site];
    if (o.is(Kind::Struct)) {
        auto* s = o.as<StructObj>();
        int64_t i = s->record->field_index(field_name(site));
        if (i < 0) return nullptr;
        fc.remember(s->record, static_cast<uint32_t>(i));
        return &s->fields[fc.index];
    }
    if (o.is(Kind::Object) && (write ? o.heap()->writable() : o.heap()->readable())) {
        ObjectMap& map = o.as<ObjectObj>()->map;
        int64_t i = map.find(fc.name);
        if (i < 0) return nullptr;
        // The entry may have let go of a string of its own for the interned key.
        if (memory::limited()) o.heap()->measure();
        fc.remember(&types::Object, static_cast<uint32_t>(i));
        return &map.value_at(static_cast<size_t>(i));
    }
    return nullptr;
}

template <Vm::Metering M>
Status Vm::dispatch(ExecState& st, size_t stop_depth) {
    constexpr bool Counted = M != Metering::None;
    const Unit& unit = *unit_;
    const Instruction* const code = unit.code.data();
    Frame* fr = &st.frames.back();
    Value* R = fr->base;
    const Instruction* ip = fr->pc;
    // What is left counts bytes of instructions, so it is a plain pointer difference with no
    // division by the instruction size; unsigned, so the sum never overflows.
    constexpr int64_t kSize = sizeof(Instruction);
    constexpr int64_t kMaxLeft = INT64_MAX / kSize;
    auto at = [](const Instruction* p) { return reinterpret_cast<uint64_t>(p); };
    const uint64_t budget_end = Counted ? at(ip) + static_cast<uint64_t>(std::min(budget::detail::counter, kMaxLeft) * kSize) : 0;
    // Every taken jump reads and writes `until`. Left to itself GCC keeps it in a stack slot
    // among the loop's many live values, and that store on each back edge cost a tight loop
    // over a large Vec a tenth of its time; r15 is callee-saved, so it survives every call.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    register uint64_t until asm("r15") = budget_end;
#else
    uint64_t until = budget_end;
#endif
#define LEFT() static_cast<int64_t>(until - at(ip))
    Value ret;
    // Borrowing (see the top): `borrowed` is in what is left but not in the thread's counter.
    constexpr int64_t kBorrow = int64_t{1} << 16;
    const bool may_borrow = Counted && nesting_ > 0 && budget::detail::stop != nullptr;
    int64_t borrowed = 0;

#define SAVE() (fr->pc = ip)
    // Control moves to `target_ip`: what was left at `ip` is what is left there.
#define MOVE_TO(target_ip)                                             \
    do {                                                               \
        const Instruction* to_ = (target_ip);                          \
        if constexpr (Counted) until = at(to_) + LEFT();               \
        ip = to_;                                                      \
    } while (0)
#define SYNC_OUT()                           \
    if constexpr (Counted) {                 \
        budget::detail::counter = (LEFT() - borrowed) / kSize; \
    }
#define SYNC_IN()                            \
    if constexpr (Counted) {                 \
        int64_t left_ = std::min(budget::detail::counter, kMaxLeft) * kSize + borrowed; \
        if (budget::stop_requested()) [[unlikely]] left_ = -1; \
        until = at(ip) + static_cast<uint64_t>(left_); \
    }
    // Out of budget where `ip` points (that instruction has not run yet): a nested run that
    // may borrow goes on, any other stops resumably, leaving its overdraft for the next slice.
#define OUT_OF_BUDGET()                                                  \
    do {                                                                 \
        if (may_borrow && !budget::stop_requested()) {                   \
            borrowed += kBorrow * kSize - LEFT();                        \
            until = at(ip) + kBorrow * kSize;                            \
            break;                                                       \
        }                                                                \
        SAVE();                                                          \
        overdrawn_ = LEFT() < 0 ? -LEFT() / kSize : 0;                   \
        budget::detail::counter = 0;                                     \
        return Status::Limited;                                          \
    } while (0)
    // A due cycle collector pass runs at the check, between instructions, where every value
    // the run holds sits in a slot. So does a pass on a memory breach, which stops the run for
    // good unless it frees rings that bring the count back within the limit.
#define LIMIT_CHECK()                                       \
    if constexpr (Counted) {                                \
        if (LEFT() < 0) [[unlikely]] OUT_OF_BUDGET();       \
        if constexpr (M == Metering::BudgetAndMemory) {     \
            if (memory::stopping()) [[unlikely]] {          \
                if (!memory::breached()) {                  \
                    collector::collect_current();           \
                } else if (!collector::relieve_breach()) {  \
                    SAVE();                                 \
                    SYNC_OUT();                             \
                    fail(memory::take_breach());            \
                    return finish_error(st, stop_depth);    \
                }                                           \
            }                                               \
        }                                                   \
    }
    // Whether `next` is `CallMethod r, reg, 1` at a site that holds Option's unwrap.
    auto unwraps = [this](const Instruction& next, uint16_t reg) __attribute__((always_inline)) {
        if (next.op != Op::CallMethod || next.b != reg || next.c != 1) return false;
        const MethodCache& mc = method_cache_[static_cast<size_t>(next.d)];
        return mc.type == types::Option.hash && mc.callee.native &&
               mc.callee.native->inline_method == InlineMethod::OptionUnwrap;
    };
    // Whether no memory breach is pending from an op before: a native's work that a site does
    // itself leaves one to the native's call, which reports it where it did.
    auto no_breach_pending = [] { return M != Metering::BudgetAndMemory || !memory::breached(); };
    // Whether a check made now would let the run go on (LIMIT_CHECK would neither stop nor fail).
    auto within_limits = [](int64_t left) {
        if constexpr (!Counted) return true;
        if (left < 0) return false;
        return M != Metering::BudgetAndMemory || !memory::stopping();
    };
    // A taken jump: what ran up to here is charged, and the target is checked.
#define JUMP(target)              \
    do {                          \
        MOVE_TO(code + (target)); \
        LIMIT_CHECK();            \
    } while (0)
    // A test's jump: an `if` without `else` that is not taken lands on the `LoadUnit` of its
    // value, which runs from here without a dispatch of its own, once the check at the target
    // has let the run go on.
#define TEST_JUMP(target)                     \
    do {                                      \
        JUMP(target);                         \
        if (ip->op == Op::LoadUnit) {         \
            R[ip->a] = Value();               \
            ++ip;                             \
        }                                     \
    } while (0)
    // The end of a statement's op that the fusing pass marked (`marked`, an operand the op has
    // no use for) as followed by the `LoadUnit` of the statement's value: that () is written
    // from here without a dispatch of its own.
#define NEXT_CLEARING(marked)      \
    {                              \
        if (marked) {              \
            R[ip->a] = Value();    \
            ++ip;                  \
        }                          \
        NEXT();                    \
    }
    // The same for a value taken from the op's register into a local's by the Take after it.
#define NEXT_TAKING(marked)                       \
    {                                             \
        if (marked) {                             \
            R[ip->a] = std::move(R[ip->b]);       \
            ++ip;                                 \
        }                                         \
        NEXT();                                   \
    }
#define RAISE()                                             \
    do {                                                    \
        fr->pc = ip - 1;                                    \
        SYNC_OUT();                                         \
        return finish_error(st, stop_depth);                \
    } while (0)
#define RAISE_WITH(error) \
    do {                  \
        fail(error);      \
        RAISE();          \
    } while (0)
    // A slow path that may re-enter the VM: the frame vector may grow, so `fr` is re-read.
#define SLOW(expr)                  \
    ({                              \
        SAVE();                     \
        SYNC_OUT();                 \
        bool ok_ = (expr);          \
        SYNC_IN();                  \
        fr = &st.frames.back();     \
        ok_;                        \
    })
#define CHECK(expr)          \
    do {                     \
        if (!SLOW(expr)) RAISE(); \
    } while (0)
    // After a self-contained native in the counted loop: what it charged meanwhile (the filling
    // of a grown buffer, Heap::measure) since the counter read `before`, and a stop requested.
#define TAKE_IN_NATIVE_CHARGES(before)                                                            \
    do {                                                                                          \
        if (budget::detail::counter != (before)) [[unlikely]]                                     \
            until -= static_cast<uint64_t>(((before) - budget::detail::counter) * kSize);         \
        if (budget::stop_requested()) [[unlikely]] until = at(ip) - 1;                            \
    } while (0)
    // A native's common case worked out at its method site (method_inline), for the call of
    // CallMethod `in`; it charges nothing, and a stop requested is taken in after it as after
    // the native. A memory breach pending from an op before is left to the native's call, which
    // reports it where it did.
#define INLINE_METHOD(entry, receiver, args, out)                                                 \
    ((entry).inline_method != InlineMethod::None && in.c == (entry).arity &&                      \
     no_breach_pending() &&                                                                       \
     method_inline((entry).inline_method, (receiver), (args), recycled_, (out)))
    // The same for a native that makes an Option, called with `argc` arguments into register
    // `option`, when the instruction `next` unwraps it (method_unwrapped).
#define INLINE_UNWRAPPED(entry, argc, receiver, args, option, next, out)                          \
    (makes_option((entry).inline_method) && (argc) == (entry).arity && unwraps((next), (option)) && \
     no_breach_pending() && method_unwrapped((entry).inline_method, (receiver), (args), (out)))
    // The same where the call's value is one that nothing reads (MethodSite::value_unused), at a
    // site that found no breach pending: the value inside goes to `out` to be let go of, and the
    // call's register gets a unit.
#define INLINE_UNWRAPPED_UNUSED(entry, argc, receiver, args, out)                                 \
    (makes_option((entry).inline_method) && (argc) == (entry).arity &&                            \
     method_unwrapped((entry).inline_method, (receiver), (args), (out)))
    // The end of such a call, its value `value`: the Option's register as the unwrap leaves it,
    // the value in the unwrap's register, and the `past` slots up to the unwrap's end stepped
    // over, charged as if they ran.
#define FINISH_UNWRAPPED(option, unwrap, value, past) \
    {                                                 \
        const uint16_t to_ = (unwrap).a;              \
        R[option] = Value();                          \
        R[to_] = std::move(value);                    \
        ip += (past);                                 \
        STOP_IF_REQUESTED();                          \
        NEXT();                                       \
    }
#define STOP_IF_REQUESTED()                                                                       \
    do {                                                                                          \
        if constexpr (Counted)                                                                    \
            if (budget::stop_requested()) [[unlikely]] until = at(ip) - 1;                        \
    } while (0)
    // A native call into `out`. In a counted loop a self-contained native (NativeEntry::
    // self_contained) calls no script, so the budget's count stays in the loop across it: only
    // what the native charged meanwhile (the filling of a grown buffer, Heap::measure) and a stop
    // requested are taken in after it, as SYNC_IN would take them. The free loop has no count to
    // keep, and tests nothing.
#define CALL_NATIVE(entry, args, argc, out)                                                       \
    do {                                                                                          \
        const NativeEntry& e_ = (entry);                                                          \
        if (!Counted || !e_.self_contained) {                                                     \
            CHECK(call_native(e_, args, argc, out));                                              \
            break;                                                                                \
        }                                                                                         \
        const int64_t counter_ = budget::detail::counter;                                         \
        const bool ok_ = call_self_contained(e_, args, argc, out);                                \
        TAKE_IN_NATIVE_CHARGES(counter_);                                                         \
        if (!ok_) RAISE();                                                                        \
    } while (0)
    // The head of a receiver's read (a Move or a GetField) and the CallMethod after it, as a call
    // of the self-contained native `entry` on the receiver where it is, from the CallMethod's
    // slot: the receiver is never counted into the argument register and out again, and that
    // register is left as the call would leave it.
#define CALL_ON_RECEIVER(entry, receiver)                                                          \
    {                                                                                             \
        Value& copy_ = R[in.a];                                                                   \
        Value& receiver_ = (receiver);                                                            \
        const NativeEntry& entry_ = (entry);                                                      \
        ++ip;                                                                                     \
        Value out_;                                                                               \
        if (INLINE_METHOD(entry_, receiver_, nullptr, out_)) [[likely]] {                         \
            STOP_IF_REQUESTED();                                                                  \
        } else {                                                                                  \
            const int64_t counter_ = budget::detail::counter;                                     \
            const bool ok_ = call_on_receiver(entry_, receiver_, out_);                           \
            if (Counted) TAKE_IN_NATIVE_CHARGES(counter_);                                        \
            if (!ok_) RAISE();                                                                    \
        }                                                                                         \
        copy_.clear();                                                                            \
        R[in.a] = std::move(out_);                                                                \
        NEXT();                                                                                   \
    }
#define ENTER_FRAME()                            \
    do {                                         \
        fr = &st.frames.back();                  \
        R = fr->base;                            \
        MOVE_TO(fr->pc);                         \
    } while (0)
    // Runs the frame just pushed for a call, whose slots start at `args`, from `entry` (an
    // instruction pointer), once the caller's segment is charged. A plain block, as ARITH below.
#define RUN_CALLEE(callee, args, entry) \
    {                                   \
        fr = (callee);                  \
        R = (args);                     \
        MOVE_TO(entry);                 \
        LIMIT_CHECK();                  \
        NEXT();                         \
    }
    // A call of script function `index` on `argc` arguments from `args`, its result to in.a:
    // in place when it can (fast_enter), else through Vm::enter, which may make a generator
    // instead of pushing a frame. A plain block, like ARITH below.
#define CALL_SCRIPT(index, args, argc, closure) CALL_SCRIPT_AS(true, index, args, argc, closure)
#define CALL_SCRIPT_AS(checked, index, args, argc, closure)                                          \
    {                                                                                                \
        const auto fi_ = static_cast<uint32_t>(index);                                               \
        const FunctionInfo& f_ = unit.functions[fi_];                                                \
        Value* args_ = (args);                                                                       \
        if (Frame* callee_ = fast_enter<checked>(st, fr, f_, call_targets_[fi_], fi_, args_, (argc),     \
                                                 (closure), in.a, ip)) [[likely]] {                  \
            RUN_CALLEE(callee_, args_, callee_->pc)                                                  \
        }                                                                                            \
        SAVE();                                                                                      \
        Value made;                                                                                  \
        size_t depth = st.frames.size();                                                             \
        if (!enter(st, fi_, args_, (argc), (closure), in.a, &made)) RAISE();                         \
        if (st.frames.size() == depth) {                                                             \
            fr = &st.frames.back();                                                                  \
            R[in.a] = std::move(made);                                                               \
            NEXT();                                                                                  \
        }                                                                                            \
        ENTER_FRAME();                                                                               \
        LIMIT_CHECK();                                                                               \
        NEXT();                                                                                      \
    }
    // A call of `fo`, a script function value of this unit, on `argc` arguments from `args`, its
    // result to R[dst], when the frame fits where the arguments are (as fast_enter); anything else
    // falls through. A closure's captures follow the arguments. A body that is one arithmetic op
    // of argument and capture slots (FunctionInfo::arith_body) is worked out here when it
    // succeeds, with no frame: its two instructions are charged as if they ran, and the slots the
    // frame would have covered are released as its return would have released them. Where the
    // call's budget or memory check would stop, or the op would fail, the frame is entered.
#define CALL_CLOSURE(fo, args, argc, dst)                                                            \
    {                                                                                                \
        const FunctionObj* fo_ = (fo);                                                               \
        const FunctionInfo& f_ = unit.functions[fo_->function];                                      \
        Value* args_ = (args);                                                                       \
        const uint32_t argc_ = (argc);                                                               \
        if (f_.plain_call(argc_) && st.frames.has_room_above(fr) &&                                        \
            static_cast<size_t>(fr->end - args_) >= f_.slots) [[likely]] {                           \
            const Value* caps_ = fo_->captures.data();                                               \
            const size_t ncaps_ = fo_->captures.size();                                              \
            if (f_.arith_body && ncaps_ == f_.captures && within_limits(LEFT())) {                   \
                Value out_;                                                                          \
                if (arith_body_value(code[f_.entry], args_, argc_, caps_, out_)) {                   \
                    release_slots(args_, args_ + f_.slots);                                          \
                    R[dst] = out_;                                                                   \
                    if constexpr (Counted) until -= 2 * kSize;                                       \
                    NEXT();                                                                          \
                }                                                                                    \
            }                                                                                        \
            for (size_t k_ = 0; k_ < ncaps_; ++k_) args_[argc_ + k_] = caps_[k_];                    \
            fr->pc = ip;                                                                             \
            Frame* callee_ = st.frames.push_above(                                                   \
                fr, Frame{code + f_.entry, args_, args_ + f_.slots, fr->end, fo_->function, fr->seg, (dst)}); \
            RUN_CALLEE(callee_, args_, code + f_.entry)                                              \
        }                                                                                            \
    }
    // A call of script method `index`, whose body is one field update of its arguments
    // (FunctionInfo::field_update_body), on the arguments from `args`: worked out with no frame
    // when the update succeeds inline (two integers or two floats, no overflow, no division by
    // zero, a field of a struct or of an Object it may write) and the call's check would let the
    // run go on. The body's four instructions are then charged as if they ran, the slots the frame
    // would have covered are released as its return would release them, and in.a gets its ().
    // Anything else (a failing update, another kind, a missing field, a slice that ends at the
    // call, a frame that does not fit) falls through to enter the frame and run the body as
    // written. A plain block, as ARITH below.
#define CALL_FIELD_UPDATE(index, args)                                                               \
    {                                                                                                \
        const CallTarget& t_ = call_targets_[static_cast<size_t>(index)];                            \
        Value* args_ = (args);                                                                       \
        if (st.frames.has_room_above(fr) && static_cast<size_t>(fr->end - args_) >= t_.slots) {      \
            const Instruction& body_ = *t_.entry;                                                    \
            Value* field_ = nullptr;                                                                 \
            if (within_limits(LEFT()) && (field_ = field_slot(args_[body_.a], static_cast<uint32_t>(body_.d), true)) && \
                assign_inline(static_cast<BinOp>(body_.c), *field_, args_[body_.b])) [[likely]] {    \
                release_slots(args_, args_ + t_.slots);                                              \
                R[in.a] = Value();                                                                   \
                if constexpr (Counted) until -= 4 * kSize;                                           \
                NEXT();                                                                              \
            }                                                                                        \
        }                                                                                            \
    }
    // The one body of the five arithmetic operators: numbers inline, anything else (and
    // every error) through ops::binary. Each keeps its own case, so dispatch jumps straight
    // to it. A plain block, not do/while: its NEXT() must reach the dispatch loop. The inline
    // result is a value of its own, which stays in registers: the slow path's is in memory.
#define ARITH(B)                                                       \
    {                                                                  \
        Value inline_;                                                 \
        if (arith_inline<B>(R[in.b], R[in.c], inline_)) [[likely]] {   \
            if (!R[in.a].is_heap()) [[likely]] {                       \
                R[in.a].overwrite_inline(inline_);                     \
                NEXT();                                                \
            }                                                          \
            R[in.a] = inline_;                                         \
            NEXT();                                                    \
        }                                                              \
        Value out;                                                     \
        if (!arith_integers<B>(R[in.b], R[in.c], out))                 \
            CHECK(ops::binary(*this, B, R[in.b], R[in.c], out));       \
        R[in.a] = std::move(out);                                      \
        NEXT();                                                        \
    }
    // The one body of the ordering comparisons and of the tests that jump on one: two integers
    // inline, other numbers through compare_inline, anything else (and every error) through
    // ops::partial_cmp, where `holds` tests its Ordering `*o`; no order (NaN) is false. Each
    // keeps its own case, so no switch on the op is left to run. A plain block, like ARITH.
#define ORDERED(r, xr, yr, op, holds)                                          \
    {                                                                         \
        const Value& x = R[xr];                                               \
        const Value& y = R[yr];                                               \
        if (x.tag() == Tag::I64 && y.tag() == Tag::I64) [[likely]] {          \
            r = x.as_i64() op y.as_i64();                                     \
        } else if (plain_integers(x, y)) {                                    \
            r = x.tag() == Tag::I64 ? x.as_i64() op static_cast<int64_t>(y.raw()) : x.raw() op y.raw(); \
        } else {                                                              \
            std::optional<Ordering> o;                                        \
            if (Ordering known; compare_inline(x, y, known)) o = known;       \
            else CHECK(ops::partial_cmp(*this, R[xr], R[yr], o));             \
            r = o && (holds);                                                 \
        }                                                                     \
    }
#define COMPARE(op, holds)                                                    \
    {                                                                         \
        bool r;                                                               \
        ORDERED(r, in.b, in.c, op, holds)                                     \
        TEST_RESULT(r, in.d);                                                 \
    }
    // A test's result into in.a. When the fusing pass marked the test (`marked`, an operand the
    // test has no use for) as followed by a conditional jump on in.a, that jump runs from here
    // without a dispatch of its own, charged as if it had been dispatched.
#define TEST_RESULT(r, marked)                                     \
    {                                                              \
        const bool r_ = (r);                                       \
        R[in.a] = Value::boolean(r_);                              \
        if (marked) {                                              \
            const Instruction& jump_ = *ip++;                      \
            if (r_ == (jump_.op == Op::JumpIfTrue)) TEST_JUMP(jump_.d); \
        }                                                          \
        NEXT();                                                    \
    }
    // The end of AppendStr and AppendTemplate: `target += text` in place, as the AssignOp in
    // the next slot would have done it, which is skipped (both slots stay charged). The
    // temporary register is released as writing the temporary String would have released it.
    // Under a memory limit only a buffer that grew is measured (and its filling charged to the
    // budget), which most appends, landing in the room left, do not.
#define APPEND_IN_PLACE(target, text)                                                       \
    {                                                                                       \
        Value& target_ = (target);                                                          \
        std::string& s_ = target_.as<StringObj>()->s;                                       \
        append_text(s_, text);                                                              \
        R[in.a].clear();                                                                    \
        if (memory::limited() && text_bytes(s_) != target_.heap()->measured) [[unlikely]] { \
            SYNC_OUT();                                                                     \
            target_.heap()->measure();                                                      \
            SYNC_IN();                                                                      \
        }                                                                                   \
        ++ip;                                                                               \
        if (ip->op == Op::LoadUnit) {                                                       \
            R[ip->a] = Value(); /* the statement's () */                                    \
            ++ip;                                                                           \
        }                                                                                   \
        NEXT();                                                                             \
    }

    // The fused ops below stay on their fast paths only while every register they write holds
    // no heap value (as in a numeric loop, after its first pass): then nothing is released, so
    // no call keeps their values in memory. Otherwise the plain instructions run and release.
    //
    // GetField x; GetField y; r = x op y, on two inline numbers (the second object register is
    // not x: the fusing pass checks).
#define FIELDS_ARITH(B)                                                                               \
    {                                                                                                 \
        const Instruction& second_ = ip[0];                                                           \
        const Instruction& arith_ = ip[1];                                                            \
        const Value* x_ = field_slot(R[in.b], static_cast<uint32_t>(in.d), false);                   \
        const Value* y_ = x_ ? field_slot(R[second_.b], static_cast<uint32_t>(second_.d), false) : nullptr; \
        Value &x_slot_ = R[in.a], &y_slot_ = R[second_.a], &r_slot_ = R[arith_.a];                    \
        Value out_;                                                                                   \
        if (!y_ || x_slot_.is_heap() || y_slot_.is_heap() || r_slot_.is_heap() ||                     \
            !arith_inline<B>(*x_, *y_, out_))                                                         \
            RUN_AS(GetField);                                                                         \
        x_slot_.overwrite_inline(*x_);                                                                \
        y_slot_.overwrite_inline(*y_);                                                                \
        r_slot_.overwrite_inline(out_);                                                               \
        ip += 2;                                                                                      \
        NEXT();                                                                                       \
    }
    // t = x * y; o.f op= t; u = (), on inline numbers in a struct or Object field (o is not t).
    // The field is found first, so no value of the product is kept across a lookup that misses.
    // The field held a number, so it too has nothing to release.
#define FIELD_PRODUCT(B)                                                                              \
    {                                                                                                 \
        const Instruction& assign_ = ip[0];                                                           \
        Value &t_slot_ = R[in.a], &u_slot_ = R[ip[1].a];                                             \
        Value* field_ = field_slot(R[assign_.a], static_cast<uint32_t>(assign_.d), true);             \
        Value product_, updated_;                                                                     \
        if (!field_ || t_slot_.is_heap() || u_slot_.is_heap() ||                                      \
            !arith_inline<BinOp::Mul>(R[in.b], R[in.c], product_) ||                                  \
            !arith_inline<B>(*field_, product_, updated_))                                            \
            RUN_AS(Mul);                                                                              \
        t_slot_.overwrite_inline(product_);                                                           \
        field_->overwrite_inline(updated_);                                                           \
        u_slot_.overwrite_inline(Value());                                                            \
        ip += 2;                                                                                      \
        NEXT();                                                                                       \
    }
    // t = x * y; r = t op z (or z op t). A product off the fast path runs as the Mul, and an
    // operation off it is left to the second instruction.
#define PRODUCT_THEN(B)                                                           \
    {                                                                             \
        const Instruction& then_ = ip[0];                                         \
        Value &t_slot_ = R[in.a], &r_slot_ = R[then_.a];                          \
        Value product_, out_;                                                     \
        if (t_slot_.is_heap() || !arith_inline<BinOp::Mul>(R[in.b], R[in.c], product_)) RUN_AS(Mul); \
        t_slot_.overwrite_inline(product_);                                       \
        if (r_slot_.is_heap() || !arith_inline<B>(R[then_.b], R[then_.c], out_)) NEXT(); \
        r_slot_.overwrite_inline(out_);                                           \
        ++ip;                                                                     \
        NEXT();                                                                   \
    }

    if constexpr (Counted) {
        if (LEFT() <= 0) OUT_OF_BUDGET();
    }
    // `in` is the instruction being run, the one before `ip` (no second pointer to keep in a
    // register or spill); NEXT() runs the one after it.
#define in (ip[-1])
#if RUNE_COMPUTED_GOTO
    // Threaded dispatch: every op ends in its own indirect jump, which predicts far better
    // than the one shared jump of a switch.
#define CASE(name) case Op::name: op_##name:
#define RUNE_OP_TARGET(name, jumps, doc) &&op_##name,
    static const void* const kTargets[] = {RUNE_OPCODES(RUNE_OP_TARGET)};
#undef RUNE_OP_TARGET
#define NEXT()                                                 \
    {                                                          \
        goto *kTargets[static_cast<uint8_t>((ip++)->op)];      \
    }
#else
    // The labels let a superinstruction run as its first instruction (RUN_AS).
#pragma GCC diagnostic ignored "-Wunused-label"
#define CASE(name) case Op::name: op_##name:
#define NEXT() continue
#endif
#define RUN_AS(name) goto op_##name
    for (;;) {
#if RUNE_COMPUTED_GOTO
        goto *kTargets[static_cast<uint8_t>((ip++)->op)];
#endif
        switch ((ip++)->op) {
            CASE(Move) R[in.a] = R[in.b]; NEXT();
            CASE(MoveClear)
                R[in.a] = R[in.b];
                R[ip->a] = Value();
                ++ip;
                NEXT();
            CASE(Take) R[in.a] = std::move(R[in.b]); NEXT_CLEARING(in.c);
            CASE(LoadUnit) R[in.a] = Value(); NEXT();
            CASE(LoadUnitClear) {
                R[in.a] = Value();
                release_locals(R + in.b, in.c);
                NEXT();
            }
            CASE(LoadEmpty) R[in.a] = Value::empty(); NEXT();
            CASE(LoadBool) R[in.a] = Value::boolean(in.b != 0); NEXT();
            CASE(LoadInt) R[in.a] = Value::i64(in.d); NEXT();
            CASE(LoadConst) R[in.a] = unit.constants[static_cast<size_t>(in.d)]; NEXT();
            CASE(LoadStr) {
                const auto site = static_cast<size_t>(in.d);
                recycled_.load_string(R[in.a], site, unit.strings[unit.literal_sites[site]]);
                NEXT();
            }
            CASE(LoadData) recycled_.load_data(R[in.a], static_cast<uint32_t>(in.d)); NEXT();
            CASE(LoadBytes) R[in.a] = make_bytes(unit.strings[static_cast<size_t>(in.d)]); NEXT();
            CASE(LoadType) R[in.a] = Value::type(unit.hashes[static_cast<size_t>(in.d)]); NEXT();
            CASE(LoadFn) {
                Callee& ce = call_cache_[static_cast<size_t>(in.d)];
                if (!ce.native && ce.fn < 0) ce = resolve_hash(unit.call_sites[static_cast<size_t>(in.d)]);
                if (!ce.native && ce.fn < 0) RAISE_WITH(err::missing_function(unit.call_sites[static_cast<size_t>(in.d)]));
                auto* f = new FunctionObj();
                f->unit = &unit;
                f->native = ce.native;
                f->function = static_cast<uint32_t>(ce.fn < 0 ? 0 : ce.fn);
                R[in.a] = Value::adopt(f);
                NEXT();
            }
            CASE(Closure) {
                auto* f = new FunctionObj();
                f->unit = &unit;
                f->function = static_cast<uint32_t>(in.d);
                f->captures.assign(R + in.b, R + in.b + in.c);
                R[in.a] = Value::adopt(f);
                NEXT();
            }

            CASE(Add) ARITH(BinOp::Add)
            CASE(Sub) ARITH(BinOp::Sub)
            CASE(Mul) ARITH(BinOp::Mul)
            CASE(Div) ARITH(BinOp::Div)
            CASE(Rem) ARITH(BinOp::Rem)
            CASE(BitAnd)
            CASE(BitOr)
            CASE(BitXor)
            CASE(Shl)
            CASE(Shr) {
                auto op = static_cast<BinOp>(static_cast<int>(BinOp::BitAnd) + (static_cast<int>(in.op) - static_cast<int>(Op::BitAnd)));
                Value out;
                CHECK(ops::binary(*this, op, R[in.b], R[in.c], out));
                R[in.a] = std::move(out);
                NEXT();
            }
            CASE(AddImm) {
                const Value& x = R[in.b];
                int64_t r{};
                if (x.tag() == Tag::I64 && !__builtin_add_overflow(x.as_i64(), static_cast<int64_t>(in.d), &r))
                    [[likely]] {
                    R[in.a].assign_i64(r);
                    NEXT();
                }
                goto add_imm_slow;  // errors and other kinds, as AddImmJump's
            }
            CASE(AddImmJump) {
                if (const Value& x = R[in.b]; x.tag() == Tag::I64) {
                    int64_t r{};
                    if (__builtin_add_overflow(x.as_i64(), static_cast<int64_t>(in.d), &r))
                        RAISE_WITH(in.d < 0 ? err::underflow() : err::overflow());
                    R[in.a] = Value::i64(r);
                    // The Jump of the next slot, charged as if it ran; the loop's test it
                    // lands on runs without a dispatch, and so does the Move that binds the
                    // loop's variable after it (nothing is charged or checked between them).
                    const int32_t target = ip->d;
                    ++ip;
                    JUMP(target);
#if RUNE_COMPUTED_GOTO
                    if (ip->op == Op::JumpIfNotLt) {
                        const Instruction& test = *ip++;
                        const Value& counter = R[test.a];
                        const Value& end = R[test.b];
                        if (counter.tag() != Tag::I64 || end.tag() != Tag::I64) goto op_JumpIfNotLt;
                        if (counter.as_i64() >= end.as_i64()) {
                            JUMP(test.d);
                            NEXT();
                        }
                        if (ip->op == Op::Move) {
                            R[ip->a] = R[ip->b];
                            ++ip;
                        }
                    }
#endif
                    NEXT();
                }
            add_imm_slow:
                if (R[in.b].tag() == Tag::I64) RAISE_WITH(in.d < 0 ? err::underflow() : err::overflow());
                if (R[in.b].tag() == Tag::U64) {
                    // `n - 1` of a `len()`: the u64 result, short of the call that raises.
                    const uint64_t n = R[in.b].as_u64(), k = in.d < 0 ? 0 - static_cast<uint64_t>(in.d) : static_cast<uint64_t>(in.d);
                    if (uint64_t r{}; in.d < 0 ? !__builtin_sub_overflow(n, k, &r) : !__builtin_add_overflow(n, k, &r)) {
                        R[in.a] = Value::u64(r);
                        NEXT();
                    }
                }
                Value out;
                if (in.d < 0) CHECK(ops::binary(*this, BinOp::Sub, R[in.b], Value::i64(-static_cast<int64_t>(in.d)), out));
                else CHECK(ops::binary(*this, BinOp::Add, R[in.b], Value::i64(in.d), out));
                R[in.a] = std::move(out);
                NEXT();
            }
            CASE(AssignOp) {
                if (assign_inline(static_cast<BinOp>(in.c), R[in.a], R[in.b])) NEXT_CLEARING(in.d);
                if (assign_integers(static_cast<BinOp>(in.c), R[in.a], R[in.b])) NEXT_CLEARING(in.d);
                CHECK(ops::assign(*this, static_cast<BinOp>(in.c), R[in.a], R[in.b]));
                NEXT_CLEARING(in.d);
            }
            CASE(FieldAssignOp) {
                const auto site = static_cast<uint32_t>(in.d);
                const auto op = static_cast<BinOp>(in.c);
                if (R[in.a].is(Kind::Native)) {
                    // Native fields change through their own compound-assignment function.
                    CHECK(ops::native_field_assign(*this, op, R[in.a], field_name(site), R[in.b]));
                    NEXT();
                }
                if (Value* field = field_slot(R[in.a], site, true)) {
                    if (assign_inline(op, *field, R[in.b])) NEXT();
                    // A struct's fields never move, so the protocol may run on the slot itself.
                    if (R[in.a].is(Kind::Struct)) {
                        CHECK(ops::assign(*this, op, *field, R[in.b]));
                        NEXT();
                    }
                }
                Value v;
                CHECK(ops::get_field(*this, R[in.a], field_name(site), v));
                CHECK(ops::assign(*this, op, v, R[in.b]));
                CHECK(ops::set_field(*this, R[in.a], field_name(site), std::move(v)));
                NEXT();
            }
            CASE(Neg) {
                if (R[in.b].tag() == Tag::F64) {
                    R[in.a] = Value::f64(-R[in.b].as_f64());
                    NEXT();
                }
                Value out;
                CHECK(ops::negate(*this, R[in.b], out));
                R[in.a] = out;
                NEXT();
            }
            CASE(Not) {
                if (R[in.b].tag() == Tag::Bool) {
                    R[in.a] = Value::boolean(!R[in.b].as_bool());
                    NEXT();
                }
                Value out;
                CHECK(ops::logical_not(*this, R[in.b], out));
                R[in.a] = out;
                NEXT();
            }

            CASE(Eq)
            CASE(Neq) {
                const Value& x = R[in.b];
                const Value& y = R[in.c];
                bool r{};
                if (x.tag() == y.tag() && (x.tag() == Tag::I64 || x.tag() == Tag::Bool || x.tag() == Tag::Char ||
                                           x.tag() == Tag::U64)) {
                    r = x.raw() == y.raw();
                } else if ((x.tag() == Tag::I64 && y.tag() == Tag::U64) || (x.tag() == Tag::U64 && y.tag() == Tag::I64)) {
                    // ops::eq converts the right side to the left's type: it fails on a negative
                    // i64 or a u64 past i64's range, where that side's top bit is set.
                    if (y.raw() >> 63) CHECK(ops::eq(*this, R[in.b], R[in.c], r));
                    else r = x.raw() == y.raw();
                } else if (x.is(Kind::String) && y.is(Kind::String)) {
                    r = x.as<StringObj>()->s == y.as<StringObj>()->s;  // as ops::eq compares them
                } else {
                    CHECK(ops::eq(*this, R[in.b], R[in.c], r));
                }
                TEST_RESULT(in.op == Op::Eq ? r : !r, in.d);
            }
            CASE(Lt) COMPARE(<, *o == Ordering::Less)
            CASE(Le) COMPARE(<=, *o != Ordering::Greater)
            CASE(Gt) COMPARE(>, *o == Ordering::Greater)
            CASE(Ge) COMPARE(>=, *o != Ordering::Less)
            // A loop's or an `if`'s test that writes no result: it jumps unless a < b (a <= b).
            // A loop's test jumps unless `a op b`. Two i64s branch on their order at once: left to
            // ORDERED, the compiler may make the result a byte and test that.
#define JUMP_UNLESS_ORDERED(op, holds)                                                             \
    {                                                                                              \
        if (const Value &x = R[in.a], &y = R[in.b]; x.tag() == Tag::I64 && y.tag() == Tag::I64) [[likely]] { \
            if (!(x.as_i64() op y.as_i64())) TEST_JUMP(in.d);                                      \
            NEXT();                                                                                \
        }                                                                                          \
        bool r;                                                                                    \
        ORDERED(r, in.a, in.b, op, holds)                                                          \
        if (!r) TEST_JUMP(in.d);                                                                   \
        NEXT();                                                                                    \
    }
            CASE(JumpIfNotLt) JUMP_UNLESS_ORDERED(<, *o == Ordering::Less)
            CASE(JumpIfNotLe) JUMP_UNLESS_ORDERED(<=, *o != Ordering::Greater)
#undef JUMP_UNLESS_ORDERED

            CASE(JumpIfNotLtImm) {
                // `ip` is at the JumpIfNotLt; both slots are charged as if each had run.
                const Value& x = R[ip->a];
                if (x.tag() == Tag::I64) [[likely]] {
                    const bool lt = x.as_i64() < in.d;
                    const int32_t target = ip->d;
                    ++ip;
                    if (!lt) JUMP(target);
                    NEXT();
                }
                R[in.a] = Value::i64(in.d);
                NEXT();
            }

            CASE(Jump) JUMP(in.d); NEXT();
            CASE(JumpClear)
                release_locals(R + in.b, in.c);
                JUMP(in.d);
                NEXT();
            CASE(JumpIfTrue)
                if (R[in.a].is_true()) TEST_JUMP(in.d);
                NEXT();
            CASE(JumpIfFalse)
                if (R[in.a].is_false()) TEST_JUMP(in.d);
                NEXT();
            CASE(JumpIfNotTrue)
                if (!R[in.a].is_true()) TEST_JUMP(in.d);
                NEXT();

            CASE(Call) {
                Callee& ce = call_cache_[static_cast<size_t>(in.d)];
                if (!ce.native && ce.fn < 0) ce = resolve_hash(unit.call_sites[static_cast<size_t>(in.d)]);
                if (ce.fn >= 0) CALL_SCRIPT(ce.fn, R + in.b, in.c, nullptr)
                if (!ce.native) RAISE_WITH(err::missing_function(unit.call_sites[static_cast<size_t>(in.d)]));
                Value out;
                CALL_NATIVE(*ce.native, R + in.b, in.c, out);
                R[in.a] = std::move(out);
                NEXT();
            }
            CASE(CallFn) CALL_SCRIPT_AS(false, in.d, R + in.b, in.c, nullptr)
            CASE(CallValue) {
                const Value& f = R[in.b];
                if (!f.is(Kind::Function)) RAISE_WITH(err::not_callable(f.type_name()));
                auto* fo = f.as<FunctionObj>();
                if (!fo->native && fo->unit == &unit) [[likely]] CALL_CLOSURE(fo, R + in.b + 1, in.c, in.a)
                if (fo->native) {
                    Value out;
                    CALL_NATIVE(*fo->native, R + in.b + 1, in.c, out);
                    R[in.a] = std::move(out);
                    NEXT();
                }
                if (fo->unit != &unit) {
                    if (!check_unit(f, fo->unit)) RAISE();
                }
                CALL_SCRIPT(fo->function, R + in.b + 1, in.c, fo->captures.empty() ? nullptr : fo)
            }
            CASE(CallMethod) {
                const Value& recv = R[in.b];
                MethodCache& mc = method_cache_[static_cast<size_t>(in.d)];
                // A heap receiver's type hash is read here; only inline values look theirs up.
                // Only an inline receiver may meet a pure float method (`d.sqrt()`) that the
                // site found before: called as is, consuming the receiver register as the
                // native would.
                Hash th;
                if (recv.is_heap()) {
                    th = recv.heap()->type->hash;
                    if (mc.type == th && mc.direct) [[likely]] {
                        if (mc.field_update) CALL_FIELD_UPDATE(mc.callee.fn, R + in.b)
                        CALL_SCRIPT_AS(false, mc.callee.fn, R + in.b, in.c, nullptr)
                    }
                } else {
                    if (const auto pure = in.c == 1 ? mc.pure_float(recv) : nullptr) {
                        double r = pure(recv.as_f64());
                        R[in.b] = Value();
                        R[in.a] = Value::f64(r);
                        NEXT();
                    }
                    if (in.c == 2 && mc.orders_i64(recv, R[in.b + 1])) {
                        const int64_t x = recv.as_i64(), y = R[in.b + 1].as_i64();
                        R[in.a] = Value::ordering(x < y ? Ordering::Less : x > y ? Ordering::Greater : Ordering::Equal);
                        NEXT();
                    }
                    th = recv.type_hash();
                }
                if (mc.type != th || (!mc.callee.native && mc.callee.fn < 0)) {
                    Callee ce;
                    if (!resolve_method(recv, static_cast<uint32_t>(in.d), ce)) RAISE();
                    mc.type = th;
                    mc.callee = ce;
                    mc.direct = !ce.native && unit.functions[static_cast<size_t>(ce.fn)].plain_call(in.c);
                    mc.field_update = mc.direct && unit.functions[static_cast<size_t>(ce.fn)].field_update_body;
                }
                if (mc.callee.native) {
                    Value out;
                    // The Option's register is left as the unwrap leaves it, and the unwrap is
                    // stepped over, charged as if it ran.
                    if (INLINE_UNWRAPPED(*mc.callee.native, in.c, R[in.b], R + in.b + 1, in.a, ip[0], out)) {
                        release_locals(R + in.b, in.c);
                        FINISH_UNWRAPPED(in.a, ip[0], out, 1)
                    }
                    if (INLINE_METHOD(*mc.callee.native, R[in.b], R + in.b + 1, out)) [[likely]] {
                        // The arguments are consumed, as the native's call consumes them.
                        release_locals(R + in.b, in.c);
                        STOP_IF_REQUESTED();
                        R[in.a] = std::move(out);
                        // The Option of a map's lookup or removal may reach the memory limit,
                        // which is reported here as after the native's call.
                        if (memory::limited() && memory::breached()) [[unlikely]]
                            CHECK(settle_breach());
                        NEXT();
                    }
                    CALL_NATIVE(*mc.callee.native, R + in.b, in.c, out);
                    R[in.a] = std::move(out);
                    NEXT();
                }
                CALL_SCRIPT(mc.callee.fn, R + in.b, in.c, nullptr)
            }
            // `ret` never holds a heap value here: each return moves it on.
            CASE(Return) ret.take_from(R[in.a]); break;
            CASE(ReturnUnit) ret = Value(); break;
            CASE(Yield)
                st.result = R[in.b];
                st.resume_slot = in.a;
                st.suspended = true;
                SAVE();
                SYNC_OUT();
                return Status::Yielded;
            CASE(Try) {
                const Value& v = R[in.b];
                if (!v.is(Kind::Option) && !v.is(Kind::Result)) RAISE_WITH(err::try_unsupported(v.type_name()));
                auto* o = v.as<VariantObj>();
                if (o->ok) {
                    Value inner = o->value;
                    R[in.a] = std::move(inner);
                    NEXT();
                }
                ret = v;
                break;
            }
            CASE(Panic) {
                std::string text;
                if (!SLOW(display(*this, R[in.a], text))) RAISE();
                RAISE_WITH(err::panic(text));
            }

            CASE(Is) {
                const Value& t = R[in.c];
                if (t.tag() != Tag::Type) RAISE_WITH(err::is_unsupported(R[in.b].type_name(), t.type_name()));
                R[in.a] = Value::boolean(R[in.b].type_hash() == t.as_hash());
                NEXT();
            }
            CASE(IsType)
                R[in.a] = Value::boolean(R[in.b].type_hash() == unit.hashes[static_cast<size_t>(in.d)]);
                NEXT();
            CASE(IsVariant) {
                const Value& v = R[in.b];
                const Hash variant = unit.hashes[static_cast<size_t>(in.d)];
                // Script variants inline; Option and Result (and anything else) out of line.
                bool is = v.is_heap() && v.heap()->kind == Kind::Struct
                              ? static_cast<StructObj*>(v.heap())->record->variant_hash == variant
                              : ops::is_variant(v, variant);
                TEST_RESULT(is, in.c);
            }
            CASE(SwitchVariant) {
                const Value& v = R[in.a];
                const VariantSwitch& sw = unit.variant_switches[static_cast<size_t>(in.d)];
                if (v.is_heap() && v.heap()->kind == Kind::Struct) {
                    const TypeRecord* rec = static_cast<StructObj*>(v.heap())->record;
                    if (rec->variant_index < sw.targets.size()) {
                        const VariantSwitch::Target& t = sw.targets[rec->variant_index];
                        if (t.variant == rec->variant_hash) {
                            JUMP(t.at);
                            // The arm's own test of this variant, which passes: its IsVariant
                            // and JumpIfNotTrue are charged as if they ran.
                            if (t.passes_test) {
                                R[ip->a] = Value::boolean(true);
                                ip += 2;
                            }
                            NEXT();
                        }
                    }
                }
                JUMP(sw.other);
                NEXT();
            }
            CASE(IsUnit) R[in.a] = Value::boolean(R[in.b].tag() == Tag::Unit); NEXT();
            CASE(LenEq)
            CASE(LenGe) {
                const Value& v = R[in.b];
                size_t n = 0;
                bool kind_ok = false;
                if (in.d == 0 && v.is(Kind::Vec)) kind_ok = true, n = v.as<VecObj>()->items.size();
                if (in.d == 1 && v.is(Kind::Tuple)) kind_ok = true, n = v.as<TupleObj>()->items.size();
                if (in.d == 1 && v.tag() == Tag::Unit) kind_ok = true;
                R[in.a] = Value::boolean(kind_ok && (in.op == Op::LenEq ? n == in.c : n >= in.c));
                NEXT();
            }
            CASE(ObjectKeys) {
                const Value& v = R[in.b];
                bool r = false;
                if (v.is(Kind::Object)) {
                    const ObjectMap& m = v.as<ObjectObj>()->map;
                    const auto& keys = unit.key_sets[static_cast<size_t>(in.d)];
                    r = in.c == 1 ? m.size() >= keys.size() : m.size() == keys.size();
                    for (size_t i = 0; r && i < keys.size(); ++i) r = m.find(std::string_view(*keys[i])) >= 0;
                }
                R[in.a] = Value::boolean(r);
                NEXT();
            }
            CASE(StrictEq) R[in.a] = Value::boolean(ops::strict_eq(R[in.b], R[in.c])); NEXT();
            CASE(As) {
                Value out;
                CHECK(ops::as_number(*this, R[in.b], unit.hashes[static_cast<size_t>(in.d)], out));
                R[in.a] = out;
                NEXT();
            }

            CASE(GetField) {
                const Value& o = R[in.b];
                const auto site = static_cast<uint32_t>(in.d);
                if (const Value* field = field_slot(o, site, false)) {
                    Value v = *field;
                    R[in.a] = std::move(v);
                    NEXT();
                }
                if (o.is(Kind::Native)) {
                    // The cache remembers the getter of the last native type seen.
                    FieldCache& fc = field_cache_[site];
                    const NativeType* t = o.as<NativeObjBase>()->native.get();
                    if (fc.key != t) {
                        const NativeField* nf = t->field(field_name(site));
                        fc.remember(t, 0, nf ? nf->fn(FieldProtocol::Get) : nullptr);
                    }
                    if (fc.native) {
                        Value args[1] = {o};
                        Value out;
                        CHECK(call_native(*fc.native, args, 1, out));
                        R[in.a] = std::move(out);
                        NEXT();
                    }
                }
                Value out;
                CHECK(ops::get_field(*this, R[in.b], field_name(site), out));
                R[in.a] = std::move(out);
                NEXT();
            }
            CASE(SetField) {
                const auto site = static_cast<uint32_t>(in.d);
                if (Value* field = field_slot(R[in.a], site, true)) {
                    *field = R[in.b];
                    NEXT_CLEARING(in.c);
                }
                CHECK(ops::set_field(*this, R[in.a], field_name(site), R[in.b]));
                NEXT_CLEARING(in.c);
            }
            // A pattern's item bound to a name is read and then taken into the name's slot
            // (`GetIndex t, o, k; Take x, t`): marked (d & 2) by the fusing pass, the read runs the
            // Take itself.
            CASE(GetIndex) {
                const Value& o = R[in.b];
                if (o.is(Kind::Tuple) && in.c < o.as<TupleObj>()->items.size()) {
                    Value v = o.as<TupleObj>()->items[in.c];
                    R[in.a] = std::move(v);
                    NEXT_TAKING(in.d & 2);
                }
                // An item of a tuple struct or variant (a tuple pattern's), as ops::get_index reads it.
                if (o.is(Kind::Struct)) {
                    const auto* s = static_cast<const StructObj*>(o.heap());
                    if (s->record->shape == TypeRecord::Shape::Tuple && in.c < s->fields.size() && o.heap()->readable()) {
                        Value v = s->fields[in.c];
                        R[in.a] = std::move(v);
                        NEXT_TAKING(in.d & 2);
                    }
                }
                // The value of a Some, an Ok or an Err (a `Some(x)` pattern's), as ops::get_index reads it.
                if (o.is_heap() && (o.heap()->kind == Kind::Option || o.heap()->kind == Kind::Result) && in.c == 0) {
                    const auto* v = static_cast<const VariantObj*>(o.heap());
                    if (v->ok || o.heap()->kind == Kind::Result) {
                        Value x = v->value;
                        R[in.a] = std::move(x);
                        NEXT_TAKING(in.d & 2);
                    }
                }
                // Integer indexes of tuples, tuple structs and variants, Vecs and Options run no
                // script and charge no budget: no sync of the budget around them.
                Value out;
                if (!ops::get_index(*this, R[in.b], in.c, out)) RAISE();
                R[in.a] = std::move(out);
                NEXT_TAKING(in.d & 2);
            }
            CASE(SetIndex)
                if (!ops::set_index(*this, R[in.a], in.c, R[in.b])) RAISE();
                NEXT();
            // `v[i].k`: the tuple's item read where it is in the Vec, as GetIndex reads it, with no
            // count of the tuple in the temporary, which nothing reads after. Anything else runs
            // the IndexGet and the GetIndex as written.
            CASE(IndexItem) {
                const Instruction& get = ip[0];
                if (const Value* item = vec_item(R[in.b], R[in.c], false);
                    item && item->is(Kind::Tuple) && get.c < item->as<TupleObj>()->items.size()) {
                    R[get.a] = item->as<TupleObj>()->items[get.c];
                    ++ip;
                    NEXT();
                }
                RUN_AS(IndexGet);
            }
            CASE(IndexGet) {
                // The assignment counts the item before it releases what the register held
                // (perhaps the Vec itself), and counts it inline, not by a call.
                if (const Value* item = vec_item(R[in.b], R[in.c], false)) {
                    R[in.a] = *item;
                    NEXT();
                }
                Value out;
                CHECK(ops::index_get(*this, R[in.b], R[in.c], out));
                R[in.a] = std::move(out);
                NEXT();
            }
            CASE(IndexSet) {
                if (Value* item = vec_item(R[in.a], R[in.b], true)) {
                    *item = R[in.c];
                    NEXT_CLEARING(in.d);
                }
                if (no_breach_pending() && stores_in_room(R[in.a], R[in.b], R[in.c])) NEXT_CLEARING(in.d);
                CHECK(ops::index_set(*this, R[in.a], R[in.b], R[in.c]));
                NEXT_CLEARING(in.d);
            }

            CASE(Vec) {
                std::vector<Value> items(std::make_move_iterator(R + in.b), std::make_move_iterator(R + in.b + in.c));
                R[in.a] = make_vec(std::move(items));
                NEXT();
            }
            CASE(Tuple) {
                R[in.a] = in.c == 0 ? Value::unit() : Value::adopt_bufferless(TupleObj::make(R + in.b, in.c));
                NEXT();
            }
            CASE(Object) {
                const auto& keys = unit.key_sets[static_cast<size_t>(in.d)];
                auto* o = new ObjectObj();
                o->map.assign_literal(keys, R + in.b);
                R[in.a] = Value::adopt(o);
                NEXT();
            }
            CASE(Struct) {
                const TypeRecord* rec = unit.types[static_cast<size_t>(in.d)].get();
                R[in.a] = Value::adopt_bufferless(StructObj::make(rec, R + in.b, rec->arity));
                NEXT();
            }
            CASE(Some) R[in.a] = make_some(R[in.b]); NEXT();
            CASE(None) R[in.a] = make_none(); NEXT();
            CASE(Ok) R[in.a] = make_ok(R[in.b]); NEXT();
            CASE(Err) R[in.a] = make_err(R[in.b]); NEXT();
            CASE(Range)
                R[in.a] = Value::adopt(new RangeObj(static_cast<RangeKind>(in.d), R[in.b], R[in.c]));
                NEXT();
            CASE(Template)
            CASE(AppendTemplate) {
                if (in.op == Op::AppendTemplate && in.c == 1 && R[in.b].tag() == Tag::I64) {
                    // `${i}` alone: the digits display() would write go straight to the target.
                    char digits[24];
                    const char* end = std::to_chars(digits, digits + sizeof digits, R[in.b].as_i64()).ptr;
                    const std::string_view text(digits, static_cast<size_t>(end - digits));
                    if (appends_in_place(R[in.d], text.size() > kInlineText)) {
                        R[in.b] = Value();
                        APPEND_IN_PLACE(R[in.d], text)
                    }
                }
                std::string text;
                for (uint16_t i = 0; i < in.c; ++i) {
                    const Value& part = R[in.b + i];
                    if (displays_plainly(part) ? !display(*this, part, text) : !SLOW(display(*this, part, text))) RAISE();
                }
                for (uint16_t i = 0; i < in.c; ++i) R[in.b + i] = Value();
                if (in.op == Op::AppendTemplate && appends_in_place(R[in.d], text.capacity() > kInlineText))
                    APPEND_IN_PLACE(R[in.d], text)
                R[in.a] = make_string(std::move(text));
                NEXT();
            }
            CASE(Format) {
                std::string text;
                CHECK(format_value(*this, R[in.b], unit.format_specs[static_cast<size_t>(in.d)], text));
                R[in.a] = make_string(std::move(text));
                NEXT();
            }
            CASE(AppendStr) {
                const std::string& text = unit.strings[unit.literal_sites[static_cast<size_t>(in.d)]];
                if (appends_in_place(R[in.b], text.size() > kInlineText)) APPEND_IN_PLACE(R[in.b], text)
                recycled_.load_string(R[in.a], static_cast<size_t>(in.d), text);
                NEXT();
            }

            CASE(IterInit) {
                if (R[in.b].is(Kind::Iterator)) {
                    if (in.c) R[in.a] = std::move(R[in.b]);
                    else R[in.a] = R[in.b];
                    NEXT();
                }
                Value out;
                CHECK(ops::into_iter(*this, R[in.b], out));
                R[in.a] = std::move(out);
                NEXT();
            }
            CASE(IterNext) {
                const Value& itv = R[in.b];
                if (!itv.is(Kind::Iterator)) RAISE_WITH(err::missing_protocol("NEXT", itv.type_name()));
                auto* it = itv.as<IteratorObj>();
                Value out;
                // The loop's variable is overwritten by the next item: a String that it alone
                // holds goes to the iterator, which may fill it with the next item's text.
                if (Value& previous = R[in.a]; previous.is(Kind::String) && previous.heap()->refcount() == 1) [[unlikely]]
                    out = std::move(previous);
                SAVE();
                SYNC_OUT();
                int r = it->next(*this, out);
                SYNC_IN();
                fr = &st.frames.back();
                if (r < 0) RAISE();
                if (r == 0) {
                    // What the iterator was given goes back: the jump out of this block runs
                    // no destructor.
                    R[in.a] = std::move(out);
                    R[in.b] = Value();
                    JUMP(in.d);
                    NEXT();
                }
                R[in.a] = std::move(out);
                NEXT();
            }

            // Superinstructions (fuse.h). `ip` stands on the sequence's second slot, and the
            // slots after the first hold their own instructions: the fused op reads them, does
            // the work of all on the fast paths and steps past them, or else runs as the first.
            CASE(AddFields) FIELDS_ARITH(BinOp::Add)
            CASE(SubFields) FIELDS_ARITH(BinOp::Sub)
            CASE(MulFields) FIELDS_ARITH(BinOp::Mul)
            CASE(FieldAddProduct) FIELD_PRODUCT(BinOp::Add)
            CASE(FieldSubProduct) FIELD_PRODUCT(BinOp::Sub)
            CASE(AddLocalImm) {
                const Instruction& assign = ip[0];
                const Instruction& clear = ip[1];
                Value& v = R[assign.a];
                int64_t r{};
                Value &k = R[in.a], &u = R[clear.a];
                // The LoadInt's own release of what its register held, first (the copy of an
                // index target's Vec that `v[a] += v[b];` leaves there, say).
                if (k.is_heap()) [[unlikely]] k.clear();
                if (v.tag() != Tag::I64 || u.is_heap() || __builtin_add_overflow(v.as_i64(), int64_t{in.d}, &r))
                    RUN_AS(LoadInt);
                k.overwrite_inline(Value::i64(in.d));
                v.set_i64(r);
                u.overwrite_inline(Value());
                ip += 2;
                NEXT();
            }
            // Both reads are made before either register is written, each released as its
            // GetField would release it.
            CASE(GetFields) {
                const Instruction& second = ip[0];
                const Value* x = field_slot(R[in.b], static_cast<uint32_t>(in.d), false);
                const Value* y = x ? field_slot(R[second.b], static_cast<uint32_t>(second.d), false) : nullptr;
                if (!y) RUN_AS(GetField);
                Value xv = *x, yv = *y;
                R[in.a] = std::move(xv);
                R[second.a] = std::move(yv);
                ++ip;
                NEXT();
            }
            CASE(MulField) {
                const Instruction& mul = ip[0];
                Value &t_slot = R[in.a], &r_slot = R[mul.a];
                const Value* field = field_slot(R[in.b], static_cast<uint32_t>(in.d), false);
                if (!field || field->is_heap() || t_slot.is_heap()) RUN_AS(GetField);
                t_slot.overwrite_inline(*field);
                // The read is done: a product off the fast path is left to the Mul itself.
                Value out;
                if (r_slot.is_heap() || !arith_inline<BinOp::Mul>(R[mul.b], R[mul.c], out)) NEXT();
                r_slot.overwrite_inline(out);
                ++ip;
                NEXT();
            }
            CASE(MulAdd) PRODUCT_THEN(BinOp::Add)
            CASE(MulDiv) PRODUCT_THEN(BinOp::Div)
            CASE(MoveCallMethod) {
                const Instruction& call = ip[0];
                const Value& x = R[in.b];
                const MethodCache& mc = method_cache_[static_cast<size_t>(call.d)];
                if (x.is_heap()) {
                    if (mc.type != x.heap()->type->hash) RUN_AS(Move);
                    // A script method the site found before (`p.step()`): the copy, then the
                    // call from the CallMethod's slot, as if it had been dispatched.
                    if (mc.direct) {
                        R[in.a] = x;
                        ++ip;
                        CALL_SCRIPT_AS(false, mc.callee.fn, R + call.b, 1, nullptr)
                    }
                    // A self-contained native the site found before (`heap.len()`), on the local.
                    const NativeEntry* e = mc.callee.native;
                    if (!e || !e->self_contained) RUN_AS(Move);
                    // `v.pop().unwrap()` on a Vec that has an item, where the next slot's site
                    // holds Option's unwrap: the item goes straight to the unwrap's register.
                    if (Value item; INLINE_UNWRAPPED(*e, call.c, R[in.b], nullptr, call.a, ip[1], item)) {
                        R[in.a].clear();
                        FINISH_UNWRAPPED(call.a, ip[1], item, 2)
                    }
                    CALL_ON_RECEIVER(*e, R[in.b]);
                }
                const auto pure = mc.pure_float(x);
                if (!pure) RUN_AS(Move);
                double r = pure(x.as_f64());
                R[in.a] = Value();
                R[call.a] = Value::f64(r);
                ++ip;
                NEXT();
            }
            // `v.push(x)` or `m.remove(k)` of two locals, where the site holds a native whose
            // common case the site works out (method_inline) and that case holds: the local
            // receiver is not counted into the argument register and out again, nor is the key
            // (a push takes a copy of x); the argument registers are left as the call leaves
            // them, and a removal or lookup unwrapped at once makes no Option (method_unwrapped),
            // nor does a statement's, whose value nothing reads (MethodSite::value_unused).
            // Anything else runs the two Moves and the CallMethod as written.
#define MOVES_CALL_SITE                                                                        \
    const Instruction& arg = ip[0];                                                            \
    const Instruction& call = ip[1];                                                           \
    Value& v = R[in.b];                                                                        \
    if (!v.is_heap()) RUN_AS(Move);                                                            \
    const MethodCache& mc = method_cache_[static_cast<size_t>(call.d)];                        \
    const NativeEntry* e = mc.callee.native;                                                   \
    if (mc.type != v.heap()->type->hash || !e || !no_breach_pending()) RUN_AS(Move);
#define MOVES_CALL(x)                                                                                     \
    {                                                                                                     \
        Value out;                                                                                        \
        if (INLINE_UNWRAPPED(*e, call.c, v, (x), call.a, ip[2], out)) {                                   \
            unused_slot(R[in.a]);                                                                         \
            unused_slot(R[arg.a]);                                                                        \
            FINISH_UNWRAPPED(call.a, ip[2], out, 3)                                                       \
        }                                                                                                 \
        /* A statement's `m.remove(k);`: the Option that nothing reads is not made. */                    \
        if (mc.value_unused && INLINE_UNWRAPPED_UNUSED(*e, call.c, v, (x), out)) {                        \
            if (out.is_heap()) out.clear();                                                               \
            unused_slot(R[in.a]);                                                                         \
            unused_slot(R[arg.a]);                                                                        \
            R[call.a] = Value();                                                                          \
            ip += 2;                                                                                      \
            STOP_IF_REQUESTED();                                                                          \
            NEXT();                                                                                       \
        }                                                                                                 \
        if (call.c != e->arity || !method_inline(e->inline_method, v, (x), recycled_, out)) RUN_AS(Move); \
        unused_slot(R[in.a]);                                                                             \
        unused_slot(R[arg.a]);                                                                            \
        R[call.a] = std::move(out);                                                                       \
        ip += 2;                                                                                          \
        STOP_IF_REQUESTED();                                                                              \
        /* As after the CallMethod's own inline case. */                                                  \
        if (memory::limited() && memory::breached()) [[unlikely]]                                         \
            CHECK(settle_breach());                                                                       \
        NEXT();                                                                                           \
    }
            CASE(MovesCallMethod) {
                MOVES_CALL_SITE
                if (e->inline_method == InlineMethod::VecPush) {
                    // Checked before the copy is made.
                    std::vector<Value>* items = room_to_push(v);
                    if (!items) RUN_AS(Move);
                    items->push_back(R[arg.b]);
                    unused_slot(R[in.a]);
                    unused_slot(R[arg.a]);
                    R[call.a] = Value();
                    ip += 2;
                    STOP_IF_REQUESTED();
                    NEXT();
                }
                MOVES_CALL(&R[arg.b])
            }
            // The same where the argument is a local with a literal added (`m.remove(k - 1000)`),
            // worked out here where the sum is an i64; the AddImm raises anything else.
            CASE(MovesOffsetCallMethod) {
                MOVES_CALL_SITE
                const Value& k = R[arg.b];
                int64_t r{};
                if (k.tag() != Tag::I64 || __builtin_add_overflow(k.as_i64(), int64_t{arg.d}, &r)) RUN_AS(Move);
                Value sum = Value::i64(r);
                MOVES_CALL(&sum)
            }
#undef MOVES_CALL
#undef MOVES_CALL_SITE
            // `p.tokens.len()`: a self-contained native the site found before, called on the
            // field where it is; anything else runs the GetField and the CallMethod as written.
            CASE(FieldCallMethod) {
                const Instruction& call = ip[0];
                const Value* field = field_slot(R[in.b], static_cast<uint32_t>(in.d), false);
                if (!field || !field->is_heap()) RUN_AS(GetField);
                const MethodCache& mc = method_cache_[static_cast<size_t>(call.d)];
                const NativeEntry* e = mc.callee.native;
                if (mc.type != field->heap()->type->hash || !e || !e->self_contained) RUN_AS(GetField);
                CALL_ON_RECEIVER(*e, *const_cast<Value*>(field));
            }
            CASE(JumpReturn)
                // The Jump and the Return are charged as if each had run. Only a check that would
                // stop or collect on the Return needs control there; otherwise what is left one
                // slot on from here is what would be left after the Return.
                if (!within_limits(LEFT())) [[unlikely]] {
                    JUMP(in.d);
                    ++ip;
                    RUN_AS(Return);
                }
                ret.take_from(R[in.a]);
                ++ip;
                break;
            CASE(ClearJump) {
                const int32_t target = ip[0].d;
                R[in.a] = Value();
                ++ip;
                JUMP(target);
                NEXT();
            }
            // Each Jump of the chain is charged and checked as itself (and may stop on the
            // next), then runs that one without a dispatch: the last is a plain Jump.
            CASE(JumpJump)
                JUMP(in.d);
                ++ip;
                if (in.op == Op::JumpJump) RUN_AS(JumpJump);
                RUN_AS(Jump);
            CASE(ClearJumpClear) {
                const Instruction& leave = ip[0];
                R[in.a] = Value();
                release_locals(R + leave.b, leave.c);
                ++ip;
                JUMP(leave.d);
                NEXT();
            }
            CASE(ClearJumpJump)
                R[in.a] = Value();
                ++ip;
                RUN_AS(JumpJump);
            CASE(CompareImm)
            CASE(CompareImmJump) {
                static_assert(static_cast<int>(Op::Ge) - static_cast<int>(Op::Lt) == 3);
                const bool then_jumps = in.op == Op::CompareImmJump;
                const Instruction& cmp = ip[0];
                const Value& x = R[cmp.b];
                const int64_t k = in.d;
                // A u64 (a length) is ordered against a literal that fits its type, as
                // ops::partial_cmp converts it.
                if (x.tag() != Tag::I64 && (x.tag() != Tag::U64 || k < 0)) RUN_AS(LoadInt);
                // Lt, Le, Gt and Ge follow each other; each has a nibble of the orders
                // (less, equal, greater: bits 0 to 2) for which it holds.
                const int order = x.tag() == Tag::I64 ? (x.as_i64() > k) - (x.as_i64() < k) + 1
                                                      : (x.as_u64() > static_cast<uint64_t>(k)) - (x.as_u64() < static_cast<uint64_t>(k)) + 1;
                const int which = static_cast<int>(cmp.op) - static_cast<int>(Op::Lt);
                const bool holds = (0x6431u >> (4 * which + order)) & 1u;
                R[in.a] = Value::i64(k);
                R[cmp.a] = Value::boolean(holds);
                ++ip;
                if (then_jumps) {
                    // The jump of the third slot, charged as if it ran.
                    const Instruction& test = ip[0];
                    ++ip;
                    if (holds == (test.op == Op::JumpIfTrue)) TEST_JUMP(test.d);
                }
                NEXT();
            }
            CASE(ClearReturn) {
                R[in.a] = Value();
                R[ip[0].a] = Value();
                ip += 2;
                ret = Value();
                break;
            }
            // The LoadInt comes first, as it would: whatever its register held is released
            // before the rest runs. Off the fast path `ip`, on the next slot, runs it as itself.
            CASE(RemByImm) {
                const Instruction& rem = ip[0];
                R[in.a] = Value::i64(in.d);
                const Value& x = R[rem.b];
                if (x.tag() != Tag::I64) NEXT();
                R[rem.a] = Value::i64(remainder_by_imm(x.as_i64(), in.d, in.b | uint32_t{in.c} << 16));
                ++ip;
                NEXT();
            }
            CASE(EqImmBranch) {
                const Instruction& eq = ip[0];
                R[in.a] = Value::i64(in.d);
                const Value& x = R[eq.b == in.a ? eq.c : eq.b];
                if (x.tag() != Tag::I64) NEXT();
                const bool equal = x.as_i64() == in.d;
                const int32_t target = ip[1].d;
                R[eq.a] = Value::boolean(equal);
                ip += 2;
                if (!equal) TEST_JUMP(target);
                NEXT();
            }
            CASE(FieldRemByImm) {
                const Value* field = field_slot(R[in.b], static_cast<uint32_t>(in.d), false);
                if (!field) RUN_AS(GetField);
                Value v = *field;
                R[in.a] = std::move(v);
                ++ip;
                RUN_AS(RemByImm);
            }
            // `o[i] op= x;` on an integer index into a Vec it may write, whose item and x are
            // numbers the op takes inline: the item's copy, the op, the write back and the
            // statement's (). Anything else (another container, an index out of range, a
            // borrowed Vec, an op that fails) runs the IndexGet and lets the slots follow.
            CASE(IndexUpdate) {
                const Instruction& assign = ip[0];
                Value &v = R[in.a], &u = R[ip[2].a];
                Value* item = vec_item(R[in.b], R[in.c], true);
                if (!item || item->is_heap() || v.is_heap() || u.is_heap()) RUN_AS(IndexGet);
                Value updated;
                updated.overwrite_inline(*item);
                if (!assign_inline(static_cast<BinOp>(assign.c), updated, R[assign.b])) RUN_AS(IndexGet);
                v.overwrite_inline(updated);
                item->overwrite_inline(updated);
                u.overwrite_inline(Value());
                ip += 3;
                NEXT();
            }
            CASE(IndexUpdateImm)
                R[in.a] = Value::i64(in.d);
                ++ip;
                RUN_AS(IndexUpdate);
            CASE(FieldAssignImm) {
                const Instruction& assign = ip[0];
                Value& k = R[in.a];
                k = Value::i64(in.d);
                Value* field = field_slot(R[assign.a], static_cast<uint32_t>(assign.d), true);
                if (!field || !assign_inline(static_cast<BinOp>(assign.c), *field, k)) NEXT();
                R[ip[1].a] = Value();
                ip += 2;
                NEXT();
            }
            CASE(FieldAssignClear) {
                Value* field = field_slot(R[in.a], static_cast<uint32_t>(in.d), true);
                if (!field || !assign_inline(static_cast<BinOp>(in.c), *field, R[in.b])) RUN_AS(FieldAssignOp);
                R[ip->a] = Value();
                ++ip;
                NEXT();
            }
            CASE(ClearStep)
                R[in.a] = Value();
                ++ip;
                RUN_AS(AddImmJump);
            CASE(ClearLocalsStep)
                R[in.a] = Value();
                release_locals(R + in.b, in.c);
                ++ip;
                RUN_AS(AddImmJump);
            CASE(ClearLocalsJump) {
                const int32_t target = ip[0].d;
                R[in.a] = Value();
                release_locals(R + in.b, in.c);
                ++ip;
                JUMP(target);
                NEXT();
            }
            // The LoadInt first, as it would; off the fast path the Mul runs as itself.
            CASE(MulImm) {
                const Instruction& mul = ip[0];
                R[in.a] = Value::i64(in.d);
                Value out;
                if (!arith_inline<BinOp::Mul>(R[mul.b], R[mul.c], out)) NEXT();
                R[mul.a] = out;
                ++ip;
                NEXT();
            }
            // Both copies, then the call from its own slot, as if each had been dispatched.
            CASE(MoveCallValue)
                R[in.a] = R[in.b];
                R[ip[0].a] = R[ip[0].b];
                ip += 2;
                RUN_AS(CallValue);
        }

        // Return: release the heap values of the frame's slots and continue in the caller.
        // Charged but not checked: a return cannot loop, and the caller's next jump or
        // call checks.
        uint16_t dst = fr->ret;
        release_slots(R, fr->top);
        st.frames.pop_back();
        if (st.frames.size() == stop_depth) {
            st.result = std::move(ret);
            SYNC_OUT();
            return Status::Complete;
        }
        // The caller's frame lies just below on the frame stack.
        --fr;
        R = fr->base;
        MOVE_TO(fr->pc);
        R[dst] = std::move(ret);
        NEXT();  // a dispatch of its own, as every op has
    }
#undef LEFT
#undef SAVE
#undef SYNC_OUT
#undef SYNC_IN
#undef MOVE_TO
#undef OUT_OF_BUDGET
#undef LIMIT_CHECK
#undef JUMP
#undef RAISE
#undef RAISE_WITH
#undef SLOW
#undef CHECK
#undef TAKE_IN_NATIVE_CHARGES
#undef INLINE_METHOD
#undef STOP_IF_REQUESTED
#undef INLINE_UNWRAPPED
#undef INLINE_UNWRAPPED_UNUSED
#undef FINISH_UNWRAPPED
#undef TEST_RESULT
#undef TEST_JUMP
#undef NEXT_CLEARING
#undef NEXT_TAKING
#undef CALL_NATIVE
#undef CALL_ON_RECEIVER
#undef ENTER_FRAME
#undef CALL_SCRIPT
#undef CALL_SCRIPT_AS
#undef CALL_CLOSURE
#undef CALL_FIELD_UPDATE
#undef RUN_CALLEE
#undef ARITH
#undef COMPARE
#undef FIELDS_ARITH
#undef FIELD_PRODUCT
#undef PRODUCT_THEN
#undef RUN_AS
#undef APPEND_IN_PLACE
#undef CASE
#undef NEXT
#undef in
}

template Status Vm::dispatch<Vm::Metering::None>(ExecState&, size_t);
template Status Vm::dispatch<Vm::Metering::Budget>(ExecState&, size_t);
template Status Vm::dispatch<Vm::Metering::BudgetAndMemory>(ExecState&, size_t);

}  // namespace rune
