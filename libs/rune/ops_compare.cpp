// Equality and ordering. Mixing kinds is an error rather than false, except that an integer
// on the left converts an integer of the other signedness on the right.
#include <cmath>

#include <fmt/format.h>

#include "rune/ops.h"
#include "rune/ops_native.h"
#include "rune/objects.h"
#include "rune/value_walk.h"
#include "rune/vm.h"

namespace rune::ops {
namespace {

// Decides equality, ordering and variant membership of script values. eq and compare dispatch on
// the left operand, and containers call back into eq, partial_cmp or cmp for their elements,
// passing the ValueWalk depth check again at each nested container. The returned bool says only
// whether the comparison could be made; the answer is in out and counts only after true.
// partial_cmp and cmp share compare and differ in what happens when there is no order, while
// strict_eq and is_variant take no Vm and can't fail.
Ordering order_of(auto x, auto y) { return x < y ? Ordering::Less : (y < x ? Ordering::Greater : Ordering::Equal); }

// Over Vec, tuple and struct slots and VecDeque rings alike.
template <typename A, typename B>
bool seq_eq(Vm& vm, const A& a, const B& b, bool& out) {
    // Lengths are compared before any element, so [1] against ["a", 2] is false and not an error
    // about mixed kinds.
    if (a.size() != b.size()) return out = false, true;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!eq(vm, a[i], b[i], out)) return false;
        // The first difference settles it with out already false; later pairs are not looked at,
        // even if comparing them would fail.
        if (!out) return true;
    }
    // Two empty sequences reach this line without eq having set out.
    out = true;
    return true;
}

// A sequence against the items of an iterable. Each item of the sequence is read as it comes:
// the iterator may run a closure that changes the sequence.
template <typename Items>
bool iterable_eq(Vm& vm, const Items& items, const Value& b, bool& out) {
    Value it;
    if (!into_iter(vm, b, it)) return false;
    auto* iter = it.as<IteratorObj>();
    for (size_t i = 0; i < items.size(); ++i) {
        Value y;
        // A negative result is a failure, 0 is the end of the items, and anything else means y
        // holds an item.
        int r = iter->next(vm, y);
        if (r < 0) return false;
        // The size is tested again because the call to next may have shrunk the sequence below i.
        if (r == 0 || i >= items.size()) return out = false, true;
        // x is a Value of its own and not a reference into the sequence, whose storage may move if
        // eq runs code that changes it.
        Value x = items[i];
        if (!eq(vm, x, y, out)) return false;
        if (!out) return true;
    }
    // The iterator must end together with the sequence, so one more item is asked for: [0, 1]
    // against 0..3 matches twice, then finds 2 and is unequal. An endless iterator is therefore
    // read at most one item past the sequence.
    Value rest;
    int r = iter->next(vm, rest);
    if (r < 0) return false;
    out = r == 0;
    return true;
}

// Vec equality walks any iterable right operand.
bool vec_eq(Vm& vm, const Value& a, const Value& b, bool& out) {
    const auto& items = a.as<VecObj>()->items;
    // These three kinds know their size, so they are compared slot by slot without an iterator.
    if (b.is(Kind::Vec)) return seq_eq(vm, items, b.as<VecObj>()->items, out);
    if (b.is(Kind::Tuple)) return seq_eq(vm, items, b.as<TupleObj>()->items, out);
    if (b.is(Kind::VecDeque)) return seq_eq(vm, items, b.as<VecDequeObj>()->items, out);
    // Among the remaining kinds only iterators and ranges are walked; a map or a string on the
    // right is a type error.
    if (!b.is(Kind::Iterator) && !b.is(Kind::Range)) return vm.fail(err::expected_type(types::Vec.name, b.type_name()));
    return iterable_eq(vm, items, b, out);
}

// A VecDeque equals the items of anything that iterates, in order. It is borrowed meanwhile, as
// the reference's is, so a closure the iterator runs cannot change it.
bool deque_eq(Vm& vm, const Value& a, const Value& b, bool& out) {
    const ValueRing& items = a.as<VecDequeObj>()->items;
    // Only another VecDeque is compared directly. A Vec or tuple on the right goes through
    // into_iter, although vec_eq compares those without one.
    if (b.is(Kind::VecDeque)) return seq_eq(vm, items, b.as<VecDequeObj>()->items, out);
    SharedBorrow hold(a);
    return iterable_eq(vm, items, b, out);
}

// Equal sizes plus every key of a found in b with an equal value is enough, because keys are
// unique within a map. Entry order plays no part. Sets use this too.
bool map_eq(Vm& vm, const ValueMap& a, const ValueMap& b, bool& out) {
    if (a.size() != b.size()) return out = false, true;
    std::string error;
    for (const auto& [k, v] : a.entries()) {
        int64_t i{};
        // A false return means the lookup itself failed and error holds the text; a key that is
        // simply absent gives a negative index.
        if (!b.find(k, i, error)) return vm.fail(VmError{ErrorKind::Other, std::move(error), {}, {}});
        if (i < 0) return out = false, true;
        if (!eq(vm, v, b.at(static_cast<size_t>(i)).second, out)) return false;
        if (!out) return true;
    }
    out = true;
    return true;
}

// Compares by the kind of the left operand. Call it through heap_eq, which does the depth check
// that recursion through containers depends on.
bool heap_eq_at(Vm& vm, const Value& a, const Value& b, bool& out) {
    Heap* h = a.heap();
    // Records the error itself on a mismatch, so callers just return false.
    auto same_kind = [&](const TypeInfo& t) {
        if (b.is(h->kind)) return true;
        vm.fail(err::expected_type(t.name, b.type_name()));
        return false;
    };
    switch (h->kind) {
        case Kind::String:
            if (!same_kind(types::String)) return false;
            return out = a.as<StringObj>()->s == b.as<StringObj>()->s, true;
        case Kind::Bytes:
            if (!same_kind(types::Bytes)) return false;
            return out = a.as<BytesObj>()->bytes == b.as<BytesObj>()->bytes, true;
        case Kind::Vec: return vec_eq(vm, a, b, out);
        case Kind::Tuple:
            // A tuple against unit is unequal rather than an error. The reverse isn't symmetric:
            // with unit on the left, eq reports an unsupported operation.
            if (b.tag() == Tag::Unit) return out = false, true;
            if (!same_kind(types::Tuple)) return false;
            return seq_eq(vm, a.as<TupleObj>()->items, b.as<TupleObj>()->items, out);
        case Kind::Object: {
            if (!same_kind(types::Object)) return false;
            const ObjectMap& x = a.as<ObjectObj>()->map;
            ObjectMap& y = b.as<ObjectObj>()->map;
            // With equal sizes, finding each key of x in y proves the key sets equal, whatever the
            // order of the fields.
            if (x.size() != y.size()) return out = false, true;
            for (const ObjectField& e : x.entries()) {
                Value* w = y.get(e.key());
                if (!w) return out = false, true;
                if (!eq(vm, e.value(), *w, out)) return false;
                if (!out) return true;
            }
            return out = true, true;
        }
        case Kind::Option:
        case Kind::Result: {
            if (!same_kind(*h->type)) return false;
            auto* x = a.as<VariantObj>();
            auto* y = b.as<VariantObj>();
            if (x->ok != y->ok) return out = false, true;
            // Two None values are equal without looking at a payload. Both sides of a Result carry
            // one, so Ok and Err go on to compare it.
            if (h->kind == Kind::Option && !x->ok) return out = true, true;
            return eq(vm, x->value, y->value, out);
        }
        case Kind::Struct: {
            // Different struct types are an error, while two variants of the same type are just
            // unequal, as tested below.
            if (!b.is(Kind::Struct) || b.type_hash() != a.type_hash())
                return vm.fail(err::unsupported_binary("PARTIAL_EQ", a.type_name(), b.type_name()));
            auto* x = a.as<StructObj>();
            auto* y = b.as<StructObj>();
            if (x->record->variant_hash != y->record->variant_hash) return out = false, true;
            return seq_eq(vm, x->fields, y->fields, out);
        }
        case Kind::HashMap:
            if (!same_kind(types::HashMap)) return false;
            return map_eq(vm, a.as<HashMapObj>()->map, b.as<HashMapObj>()->map, out);
        case Kind::HashSet:
            if (!same_kind(types::HashSet)) return false;
            return map_eq(vm, a.as<HashSetObj>()->map, b.as<HashSetObj>()->map, out);
        case Kind::VecDeque: return deque_eq(vm, a, b, out);
        case Kind::Native:
            // The right operand is passed on whatever its type, so the registered function decides
            // what it can be compared with. Its answer must be a Bool.
            if (const NativeEntry* e = native_protocol(a, Protocol::PartialEq)) {
                Value r;
                if (!call_protocol(vm, *e, a, &b, r)) return false;
                if (r.tag() != Tag::Bool) return vm.fail(err::expected_type(types::Bool.name, r.type_name()));
                return out = r.as_bool(), true;
            }
            return vm.fail(err::unsupported_binary("PARTIAL_EQ", a.type_name(), b.type_name()));
        // Kinds without a case, such as iterators and ranges, can't stand on the left of an
        // equality.
        default: return vm.fail(err::unsupported_binary("PARTIAL_EQ", a.type_name(), b.type_name()));
    }
}

// Containers count as one level of the walk; strings and bytes hold no values.
bool heap_eq(Vm& vm, const Value& a, const Value& b, bool& out) {
    if (a.is(Kind::String) || a.is(Kind::Bytes)) return heap_eq_at(vm, a, b, out);
    // The walk must stay in scope until heap_eq_at returns, so that nested containers are counted
    // under it. Without the limit, a Vec that contains itself would recurse until the stack ran
    // out.
    ValueWalk walk(a.heap());
    if (walk.too_deep()) return vm.fail(ValueWalk::error("compare"));
    return heap_eq_at(vm, a, b, out);
}

// Orders sequences by their first unequal pair, then by length: [1, 2] is less than [1, 3], and
// [1] is less than [1, 0].
template <typename Items>
bool seq_cmp(Vm& vm, const Items& a, const Items& b, std::optional<Ordering>& out, bool total) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The mode is carried down to the elements, so a NaN deep inside a container still fails a
        // total comparison.
        if (total) {
            Ordering o{};
            if (!cmp(vm, a[i], b[i], o)) return false;
            out = o;
        } else if (!partial_cmp(vm, a[i], b[i], out)) {
            return false;
        }
        // An empty out also differs from Equal, so a pair without an order ends the walk and
        // leaves the whole sequence without one.
        if (out != Ordering::Equal) return true;
    }
    out = order_of(a.size(), b.size());
    return true;
}

// NaN is spelled out because fmt would write it as "nan".
std::string float_text(double f) { return std::isnan(f) ? "NaN" : fmt::format("{}", f); }

// Shared by partial_cmp and cmp; `total` makes NaN an error.
bool compare(Vm& vm, const Value& a, const Value& b, std::optional<Ordering>& out, bool total) {
    const char* name = total ? "CMP" : "PARTIAL_CMP";
    auto unsupported = [&] { return vm.fail(err::unsupported_binary(name, a.type_name(), b.type_name())); };
    // Sorting compares integers most; the switch below spans the heap tag's high bit.
    if (a.tag() == Tag::I64 && b.tag() == Tag::I64) return out = order_of(a.as_i64(), b.as_i64()), true;
    switch (a.tag()) {
        case Tag::Unit:
            if (b.tag() != Tag::Unit) return unsupported();
            return out = Ordering::Equal, true;
        case Tag::Bool:
        case Tag::Char:
        case Tag::Ordering:
            if (b.tag() != a.tag()) return unsupported();
            // The raw bits are compared as signed numbers, so a raw value of -1 sorts below 0.
            return out = order_of(static_cast<int64_t>(a.raw()), static_cast<int64_t>(b.raw())), true;
        case Tag::I64: {
            if (b.tag() != Tag::I64 && b.tag() != Tag::U64) return vm.fail(err::expected_number(a.type_name(), b.type_name()));
            int64_t y{};
            // A u64 above the i64 maximum is a conversion error here, not simply greater. Likewise
            // a u64 on the left fails against -1.
            if (!to_i64(vm, b, y)) return false;
            return out = order_of(a.as_i64(), y), true;
        }
        case Tag::U64: {
            if (b.tag() != Tag::I64 && b.tag() != Tag::U64) return vm.fail(err::expected_number(a.type_name(), b.type_name()));
            uint64_t y{};
            if (!to_u64(vm, b, y)) return false;
            return out = order_of(a.as_u64(), y), true;
        }
        case Tag::F64: {
            if (b.tag() != Tag::F64) return unsupported();
            double x = a.as_f64(), y = b.as_f64();
            // NaN must be caught before order_of, which would find neither side smaller and call
            // them equal.
            if (std::isnan(x) || std::isnan(y)) {
                if (total) return vm.fail(err::float_comparison(float_text(x), float_text(y)));
                return out = std::nullopt, true;
            }
            return out = order_of(x, y), true;
        }
        case Tag::Heap: break;
        // Type and hash values end here: they can be tested for equality but have no order.
        default: return unsupported();
    }
    // Ordering is stricter than equality: a Vec can equal a tuple or a range but can only be
    // ordered against another Vec.
    if (!b.is_heap() || b.heap()->kind != a.heap()->kind) {
        if (a.is(Kind::String)) return vm.fail(err::expected_type(types::String.name, b.type_name()));
        return unsupported();
    }
    // Strings and bytes are settled before the depth check, since they hold no nested values.
    switch (a.heap()->kind) {
        case Kind::String: return out = order_of(a.as<StringObj>()->s, b.as<StringObj>()->s), true;
        case Kind::Bytes: return out = order_of(a.as<BytesObj>()->bytes, b.as<BytesObj>()->bytes), true;
        default: break;
    }
    ValueWalk walk(a.heap());
    if (walk.too_deep()) return vm.fail(ValueWalk::error("compare"));
    switch (a.heap()->kind) {
        case Kind::Vec: return seq_cmp(vm, a.as<VecObj>()->items, b.as<VecObj>()->items, out, total);
        case Kind::Tuple: return seq_cmp(vm, a.as<TupleObj>()->items, b.as<TupleObj>()->items, out, total);
        case Kind::VecDeque: return seq_cmp(vm, a.as<VecDequeObj>()->items, b.as<VecDequeObj>()->items, out, total);
        case Kind::Option:
        case Kind::Result: {
            auto* x = a.as<VariantObj>();
            auto* y = b.as<VariantObj>();
            if (x->ok != y->ok) {
                // None < Some; Ok < Err.
                bool a_first = a.is(Kind::Option) ? !x->ok : x->ok;
                return out = a_first ? Ordering::Less : Ordering::Greater, true;
            }
            if (a.is(Kind::Option) && !x->ok) return out = Ordering::Equal, true;
            // cmp writes a plain Ordering, so its answer passes through a local before it goes
            // into the optional.
            if (total) {
                Ordering o{};
                if (!cmp(vm, x->value, y->value, o)) return false;
                return out = o, true;
            }
            return partial_cmp(vm, x->value, y->value, out);
        }
        case Kind::Struct: {
            if (a.type_hash() != b.type_hash()) return unsupported();
            auto* x = a.as<StructObj>();
            auto* y = b.as<StructObj>();
            // Variants order by their hash: deterministic, but not declaration order.
            if (x->record->variant_hash != y->record->variant_hash)
                return out = order_of(x->record->variant_hash, y->record->variant_hash), true;
            return seq_cmp(vm, x->fields, y->fields, out, total);
        }
        case Kind::Native: {
            const NativeEntry* e = native_protocol(a, Protocol::PartialCmp);
            if (!e) return unsupported();
            if (!native_compare(vm, *e, a, b, out)) return false;
            // The registered function may answer that there is no order. A total comparison has to
            // refuse that, because cmp reads the optional without testing it.
            if (total && !out) return vm.fail(err::unsupported_binary(name, a.type_name(), b.type_name()));
            return true;
        }
        // Objects, maps and sets have equality but no order, so they end here.
        default: return unsupported();
    }
}

}  // namespace

bool eq(Vm& vm, const Value& a, const Value& b, bool& out) {
    switch (a.tag()) {
        case Tag::I64:
        case Tag::U64: {
            // With the same tag the numbers are equal exactly when their bits are. Only mixed
            // signedness needs the conversion below, and that can fail: a u64 against -1 is an
            // error, not false.
            if (b.tag() == a.tag()) return out = a.raw() == b.raw(), true;
            if (b.tag() != Tag::I64 && b.tag() != Tag::U64) return vm.fail(err::expected_number(a.type_name(), b.type_name()));
            if (a.tag() == Tag::I64) {
                int64_t y{};
                if (!to_i64(vm, b, y)) return false;
                return out = a.as_i64() == y, true;
            }
            uint64_t y{};
            if (!to_u64(vm, b, y)) return false;
            return out = a.as_u64() == y, true;
        }
        case Tag::F64:
            if (b.tag() != Tag::F64) break;
            // Compared as doubles and not by bits, so NaN differs from itself and 0.0 equals -0.0.
            return out = a.as_f64() == b.as_f64(), true;
        case Tag::Unit:
        case Tag::Bool:
        case Tag::Char:
        case Tag::Type:
        case Tag::Ordering:
        case Tag::Hash:
            if (b.tag() != a.tag()) break;
            return out = a.raw() == b.raw(), true;
        case Tag::Heap: return heap_eq(vm, a, b, out);
        default: break;
    }
    return vm.fail(err::unsupported_binary("PARTIAL_EQ", a.type_name(), b.type_name()));
}

// A true return with out empty means the values have no order, as with NaN.
bool partial_cmp(Vm& vm, const Value& a, const Value& b, std::optional<Ordering>& out) {
    return compare(vm, a, b, out, false);
}

bool cmp(Vm& vm, const Value& a, const Value& b, Ordering& out) {
    std::optional<Ordering> o;
    if (!compare(vm, a, b, o, true)) return false;
    // When total is set, a true return from compare leaves o filled: a NaN and an empty native
    // answer have both failed by then.
    out = *o;
    return true;
}

bool strict_eq(const Value& a, const Value& b) {
    // An i64 and a u64 are equal exactly when `==` would say so: same number, no error.
    if (a.tag() == Tag::I64 && b.tag() == Tag::U64) return a.as_i64() >= 0 && a.as_u64() == b.as_u64();
    // The sign is tested first because -1 has the same bits as the largest u64.
    if (a.tag() == Tag::U64 && b.tag() == Tag::I64) return b.as_i64() >= 0 && a.as_u64() == b.as_u64();
    if (a.tag() != b.tag()) return false;
    if (a.tag() == Tag::F64) return a.as_f64() == b.as_f64();
    if (!a.is_heap()) return a.raw() == b.raw();
    if (a.heap()->kind != b.heap()->kind) return false;
    if (a.is(Kind::String)) return a.as<StringObj>()->s == b.as<StringObj>()->s;
    if (a.is(Kind::Bytes)) return a.as<BytesObj>()->bytes == b.as<BytesObj>()->bytes;
    // Other heap values are compared by identity: two separate Vecs with the same items are not
    // strictly equal, though eq says they are.
    return a.heap() == b.heap();
}

bool is_variant(const Value& v, Hash variant) {
    if (!v.is_heap()) return false;
    switch (v.heap()->kind) {
        case Kind::Struct: return v.as<StructObj>()->record->variant_hash == variant;
        // Options and Results carry only the ok flag, so it is mapped to the fixed hash of the
        // matching built-in variant.
        case Kind::Option: return variant == (v.as<VariantObj>()->ok ? types::kSome : types::kNone);
        case Kind::Result: return variant == (v.as<VariantObj>()->ok ? types::kOk : types::kErr);
        default: return false;
    }
}

}  // namespace rune::ops
