// Field, tuple-index and index access on the standard kinds and script structs.
#include <fmt/format.h>

#include "base/text.h"
#include "rune/value_format.h"
#include "rune/ops.h"
#include "rune/ops_native.h"
#include "rune/objects.h"
#include "rune/vm.h"

namespace rune::ops {
namespace {

// Gives a mutable view straight into the object's own storage, so set_index and index_set write
// through it, and nothing may resize a Vec while the span is in use. Kinds without positional
// items give nullopt rather than an error, leaving the caller to word the failure.
std::optional<std::span<Value>> tuple_like(const Value& v) {
    if (v.is(Kind::Tuple)) return std::span<Value>(v.as<TupleObj>()->items);
    if (v.is(Kind::Vec)) return v.as<VecObj>()->items;
    // A struct with named fields is refused here, since only the Tuple shape may be reached by
    // position.
    if (v.is(Kind::Struct) && v.as<StructObj>()->record->shape == TypeRecord::Shape::Tuple)
        return std::span<Value>(v.as<StructObj>()->fields);
    return std::nullopt;
}

// Resolves a range over a sequence of `len` items into [lo, hi); false when out of range
// or not an integer range (nothing raised).
bool slice_bounds(const RangeObj& r, size_t len, size_t& lo, size_t& hi) {
    // Accepts a non-negative i64 or a u64. The comma expression stores the number and then yields
    // true; a negative or non-integer end yields false and raises nothing.
    auto index = [](const Value& v, size_t& out) {
        if (v.tag() == Tag::I64 && v.as_i64() >= 0) return out = static_cast<size_t>(v.as_i64()), true;
        if (v.tag() == Tag::U64) return out = static_cast<size_t>(v.as_u64()), true;
        return false;
    };
    // These defaults stand for the ends a range kind lacks: a From range keeps hi = len, and a
    // Full one covers the whole sequence.
    lo = 0;
    hi = len;
    bool has_start = r.range == RangeKind::HalfOpen || r.range == RangeKind::Inclusive || r.range == RangeKind::From;
    bool has_end = r.range != RangeKind::From && r.range != RangeKind::Full;
    if (has_start && !index(r.start, lo)) return false;
    if (has_end) {
        if (!index(r.end, hi)) return false;
        // An inclusive end becomes exclusive: 1..=3 gives lo = 1, hi = 4, which is three items.
        if (r.range == RangeKind::Inclusive || r.range == RangeKind::ToInclusive) ++hi;
    }
    // Empty slices pass, even at the very end: with len 5, 5..5 is accepted, while 3..2 and 0..6
    // are refused.
    return lo <= hi && hi <= len;
}

// The `start` or `end` slot of a range, when its kind has one.
Value* range_field(const Value& v, std::string_view name) {
    // Precondition: v is a Range, which both callers test first. The pointer leads into the range
    // itself, so set_field can assign through it.
    auto* r = v.as<RangeObj>();
    bool has_start = r->range == RangeKind::HalfOpen || r->range == RangeKind::Inclusive || r->range == RangeKind::From;
    bool has_end = r->range != RangeKind::From && r->range != RangeKind::Full;
    if (name == "start" && has_start) return &r->start;
    if (name == "end" && has_end) return &r->end;
    return nullptr;
}

// Tuple structs, tuple variants, Option and Result take an integer `x[i]` like `x.i`.
bool indexes_like_fields(const Value& obj, const Value& index) {
    // Non-integer indexes are turned away so that a string index on a tuple struct still reaches
    // the field lookup further down in index_get and index_set.
    if (index.tag() != Tag::I64 && index.tag() != Tag::U64) return false;
    if (obj.is(Kind::Option) || obj.is(Kind::Result)) return true;
    return obj.is(Kind::Struct) && obj.as<StructObj>()->record->shape == TypeRecord::Shape::Tuple;
}

}  // namespace

bool check_read(Vm& vm, const Value& v) {
    // Inline values carry no borrow state, so they pass without a look at the heap header.
    if (!v.is_heap() || v.heap()->readable()) return true;
    return vm.fail(err::cannot_read(v.heap()->snapshot()));
}

bool check_write(Vm& vm, const Value& v) {
    if (!v.is_heap() || v.heap()->writable()) return true;
    return vm.fail(err::cannot_write(v.heap()->snapshot()));
}

std::string value_text(const Value& v) {
    switch (v.tag()) {
        case Tag::I64: return fmt::format("{}", v.as_i64());
        case Tag::U64: return fmt::format("{}", v.as_u64());
        case Tag::F64: return float_display(v.as_f64());
        case Tag::Bool: return v.as_bool() ? "true" : "false";
        // The debug text of a char is wrapped in quotes; cutting one byte off each end leaves the
        // bare character, so 'a' is shown as a.
        case Tag::Char: {
            std::string s;
            debug(v, s);
            return s.substr(1, s.size() - 2);
        }
        default:
            if (v.is(Kind::String)) return v.as<StringObj>()->s;
            return v.type_name();
    }
}

bool get_field(Vm& vm, const Value& obj, std::string_view name, Value& out) {
    if (obj.is(Kind::Object)) {
        if (!check_read(vm, obj)) return false;
        // The value is copied out, so a heap value is then shared between the object and out.
        if (Value* v = obj.as<ObjectObj>()->map.get(name)) return out = *v, true;
        return vm.fail(err::missing_field(name, obj.type_name()));
    }
    if (obj.is(Kind::Struct)) {
        auto* s = obj.as<StructObj>();
        // A negative position means that the struct's type has no field of this name.
        int64_t i = s->record->field_index(name);
        if (i >= 0) return out = s->fields[static_cast<size_t>(i)], true;
        return vm.fail(err::missing_field(name, obj.type_name()));
    }
    if (obj.is(Kind::Native)) return native_get_field(vm, obj, name, out);
    // A range lacking the requested end falls through to the last error, as does any kind without
    // fields.
    if (obj.is(Kind::Range))
        if (Value* v = range_field(obj, name)) return out = *v, true;
    return vm.fail(err::field_not_available(name, obj.type_name()));
}

bool set_field(Vm& vm, const Value& obj, std::string_view name, Value value) {
    if (obj.is(Kind::Object)) {
        if (!check_write(vm, obj)) return false;
        // An Object takes new keys as well as replacing old ones, whereas the struct branch below
        // can only assign a declared field.
        obj.as<ObjectObj>()->map.insert(std::string(name), std::move(value));
        // The insert may have made the map larger, so the object is measured again, but only while
        // memory is limited.
        if (memory::limited()) obj.heap()->measure();
        return true;
    }
    if (obj.is(Kind::Struct)) {
        auto* s = obj.as<StructObj>();
        int64_t i = s->record->field_index(name);
        if (i < 0) return vm.fail(err::missing_field(name, obj.type_name()));
        s->fields[static_cast<size_t>(i)] = std::move(value);
        return true;
    }
    if (obj.is(Kind::Native)) return native_set_field(vm, obj, name, std::move(value));
    if (obj.is(Kind::Range))
        if (Value* v = range_field(obj, name)) return *v = std::move(value), true;
    return vm.fail(err::field_not_settable(name, obj.type_name()));
}

bool get_index(Vm& vm, const Value& obj, uint32_t index, Value& out) {
    if (obj.is(Kind::Option) || obj.is(Kind::Result)) {
        auto* v = obj.as<VariantObj>();
        // A Result has a payload in both variants, an Option only when ok is set. So index 0 reads
        // the value of Some(v), Ok(v) or Err(e), while None, or index 1 on any of them, drops to
        // the error at the end.
        bool has = obj.is(Kind::Result) || v->ok;
        if (index == 0 && has) return out = v->value, true;
    } else if (std::optional<std::span<Value>> items = tuple_like(obj)) {
        if (!check_read(vm, obj)) return false;
        if (index < items->size()) return out = (*items)[index], true;
    }
    return vm.fail(err::missing_integer_index(obj.type_name(), fmt::format("{}", index)));
}

bool set_index(Vm& vm, const Value& obj, uint32_t index, Value value) {
    if (obj.is(Kind::Option) || obj.is(Kind::Result)) {
        auto* v = obj.as<VariantObj>();
        if (index == 0 && (obj.is(Kind::Result) || v->ok)) {
            // A variant must be enlisted by the time it holds a heap value; listed() keeps it from
            // being entered twice. This has to come before the next line, which moves value away.
            if (value.is_heap() && !v->listed()) v->enlist();
            v->value = std::move(value);
            return true;
        }
    } else if (std::optional<std::span<Value>> items = tuple_like(obj)) {
        if (!check_write(vm, obj)) return false;
        if (index < items->size()) {
            // The tuple must see value while it is still intact, hence before the move below.
            if (obj.is(Kind::Tuple)) obj.as<TupleObj>()->enlist_for(value);
            return (*items)[index] = std::move(value), true;
        }
    }
    return vm.fail(err::missing_integer_index(obj.type_name(), fmt::format("{}", index)));
}

bool index_get(Vm& vm, const Value& obj, const Value& index, Value& out) {
    // The branches run from specific to general: positional kinds, then string keys and maps, then
    // a native protocol. Each matching branch returns, so a kind reaches a later test only when
    // its index did not suit an earlier one, as with a Vec indexed by a range.
    bool integer = index.tag() == Tag::I64 || index.tag() == Tag::U64;
    if ((obj.is(Kind::Vec) || obj.is(Kind::Tuple)) && integer) {
        size_t i{};
        // Conversion comes first, so an index that cannot become a size_t reports that error
        // before any borrow conflict is looked at.
        if (!to_index(vm, index, i) || !check_read(vm, obj)) return false;
        // The dereference relies on the kind test above: tuple_like has a view for every Vec and
        // Tuple.
        const std::span<Value> items = *tuple_like(obj);
        if (i < items.size()) return out = items[i], true;
        return vm.fail(err::missing_integer_index(obj.type_name(), value_text(index)));
    }
    if (indexes_like_fields(obj, index)) {
        size_t i{};
        if (!to_index(vm, index, i)) return false;
        // get_index takes 32 bits. Without this test, index 4294967296 would narrow to 0 and read
        // the first field.
        if (i > UINT32_MAX) return vm.fail(err::missing_integer_index(obj.type_name(), value_text(index)));
        return get_index(vm, obj, static_cast<uint32_t>(i), out);
    }
    if (obj.is(Kind::Bytes) && integer) return bytes_index_get(vm, obj, index, out);
    // There is no integer test here, unlike for Bytes: whatever the index is, deque_index_get has
    // to deal with it.
    if (obj.is(Kind::VecDeque)) return deque_index_get(vm, obj, index, out);
    if (obj.is(Kind::Vec) && index.is(Kind::Range)) {
        if (!check_read(vm, obj)) return false;
        const auto& items = obj.as<VecObj>()->items;
        size_t lo{}, hi{};
        if (!slice_bounds(*index.as<RangeObj>(), items.size(), lo, hi)) return vm.fail(err::missing_index(obj.type_name()));
        // The slice is a new Vec holding copies of the values: [10, 20, 30, 40][1..3] has lo = 1,
        // hi = 3 and gives [20, 30]. Heap items are shared with the source, but later pushes to
        // either Vec do not show in the other.
        out = make_vec(std::vector<Value>(items.begin() + static_cast<ptrdiff_t>(lo), items.begin() + static_cast<ptrdiff_t>(hi)));
        return true;
    }
    if (obj.is(Kind::String) && index.is(Kind::Range)) {
        if (!check_read(vm, obj)) return false;
        const std::string& s = obj.as<StringObj>()->s;
        size_t lo{}, hi{};
        // Range ends on a String are byte offsets, and neither may fall inside a character. In
        // "é", two bytes long, 0..2 works, but 0..1 fails because byte 1 is a continuation byte.
        // An offset at the end of the text counts as a boundary.
        auto boundary = [&](size_t i) { return i >= s.size() || !base::is_utf8_continuation(s[i]); };
        // slice_bounds must run first, as it fills in lo and hi for the boundary tests.
        if (!slice_bounds(*index.as<RangeObj>(), s.size(), lo, hi) || !boundary(lo) || !boundary(hi))
            return vm.fail(err::panic("missing string slice"));
        out = make_string(s.substr(lo, hi - lo));
        return true;
    }
    if ((obj.is(Kind::Object) || obj.is(Kind::Struct)) && index.is(Kind::String))
        return get_field(vm, obj, index.as<StringObj>()->s, out);
    if (obj.is(Kind::HashMap)) {
        std::string error;
        int64_t i{};
        // The lookup has three outcomes: false with a text in error when it fails, a negative i
        // when the key is absent, and otherwise the entry's position.
        if (!obj.as<HashMapObj>()->map.find(index, i, error)) return vm.fail(VmError{ErrorKind::Other, error, {}, {}});
        if (i < 0) return vm.fail(err::missing_index(obj.type_name()));
        out = obj.as<HashMapObj>()->map.at(static_cast<size_t>(i)).second;
        return true;
    }
    if (const NativeEntry* e = native_protocol(obj, Protocol::IndexGet)) return call_protocol(vm, *e, obj, &index, out);
    return vm.fail(err::index_get_unsupported(obj.type_name(), index.type_name()));
}

bool index_set(Vm& vm, const Value& obj, const Value& index, Value value) {
    bool integer = index.tag() == Tag::I64 || index.tag() == Tag::U64;
    if ((obj.is(Kind::Vec) || obj.is(Kind::Tuple)) && integer) {
        size_t i{};
        if (!to_index(vm, index, i) || !check_write(vm, obj)) return false;
        std::span<Value> items = *tuple_like(obj);
        if (i < items.size()) {
            if (obj.is(Kind::Tuple)) obj.as<TupleObj>()->enlist_for(value);
            return items[i] = std::move(value), true;
        }
        // Assignment never grows a Vec: an index equal to its length already fails, with an error
        // of its own that names the length. A Tuple reports a missing index, as in reading.
        if (obj.is(Kind::Vec)) return vm.fail(err::index_out_of_bounds(items.size(), value_text(index)));
        return vm.fail(err::missing_integer_index(obj.type_name(), value_text(index)));
    }
    if (indexes_like_fields(obj, index)) {
        size_t i{};
        if (!to_index(vm, index, i)) return false;
        if (i > UINT32_MAX) return vm.fail(err::missing_integer_index(obj.type_name(), value_text(index)));
        return set_index(vm, obj, static_cast<uint32_t>(i), std::move(value));
    }
    if (obj.is(Kind::Bytes) && integer) return bytes_index_set(vm, obj, index, value);
    if (obj.is(Kind::VecDeque)) return deque_index_set(vm, obj, index, std::move(value));
    if ((obj.is(Kind::Object) || obj.is(Kind::Struct)) && index.is(Kind::String))
        return set_field(vm, obj, index.as<StringObj>()->s, std::move(value));
    if (obj.is(Kind::HashMap)) {
        if (!check_write(vm, obj)) return false;
        std::string error;
        std::optional<Value> old;
        // Inserts a new key or replaces the value of an existing one, so unlike reading, an absent
        // key is no error. What comes back in old is not used.
        if (!obj.as<HashMapObj>()->map.insert(index, std::move(value), old, error))
            return vm.fail(VmError{ErrorKind::Other, error, {}, {}});
        if (memory::limited()) obj.heap()->measure();
        return true;
    }
    if (const NativeEntry* e = native_protocol(obj, Protocol::IndexSet)) {
        // The receiver goes first, then the index and the new value. An assignment has no result,
        // so what the call returns is dropped.
        Value args[3] = {obj, index, std::move(value)};
        Value ignored;
        return vm.invoke(*e, args, 3, ignored);
    }
    // value can still be asked for its type here, because every branch that moves it also returns.
    return vm.fail(err::index_set_unsupported(obj.type_name(), index.type_name(), value.type_name()));
}

}  // namespace rune::ops
