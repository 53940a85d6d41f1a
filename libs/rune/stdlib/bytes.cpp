// std::bytes::Bytes: a growable byte buffer. Bytes cross into scripts as u64 values and
// come back from any integer in 0..=255.
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// The kind is tested before access, since the access check is made on a value already known to be
// a Bytes. Methods that only read start here.
bool self(Vm& vm, Value* a, BytesObj*& b) {
    return arg(vm, a, 0, Kind::Bytes, types::Bytes, b) && ops::check_read(vm, a[0]);
}
// As self(), but asks for write access; methods that change the buffer must start with this one.
bool self_mut(Vm& vm, Value* a, BytesObj*& b) {
    return arg(vm, a, 0, Kind::Bytes, types::Bytes, b) && write_check(vm, a[0]);
}

// A byte from an integer that fits in u8; `k` is the argument's position for the error,
// or negative outside a call (`b[i] = x`).
bool to_byte(Vm& vm, const Value& v, int k, char& out) {
    // Picks the form of the error once, so both failures below report the argument position when
    // there is one.
    auto fail = [&](VmError e) { return k < 0 ? vm.fail(std::move(e)) : vm.fail_argument(static_cast<uint32_t>(k), std::move(e)); };
    bool integer = v.tag() == Tag::I64 || v.tag() == Tag::U64;
    if (!integer) return fail(err::expected_type(types::U64.name, v.type_name()));
    // The two tags are compared separately: a u64 cannot be negative, while an i64 needs both
    // bounds. So 255 passes, and 256 and -1 are refused.
    bool fits = v.tag() == Tag::U64 ? v.as_u64() <= 255 : v.as_i64() >= 0 && v.as_i64() <= 255;
    if (!fits) return fail(err::integer_conversion(ops::value_text(v), "u8"));
    out = static_cast<char>(static_cast<uint8_t>(v.raw()));
    return true;
}

// The cast to uint8_t comes first because char may be signed: byte 0xFF would otherwise widen from
// -1 to a huge u64 instead of 255.
Value byte_value(char c) { return Value::u64(static_cast<uint8_t>(c)); }

// Grows the buffer by `extra` bytes within the memory limit.
bool room(Vm& vm, const BytesObj& b, size_t extra) {
    // Spare capacity costs no new memory, so it passes without asking the limit. With length 10
    // and capacity 15, 5 more bytes pass at once, while 6 more are put to the limit. Nothing is
    // allocated here: the caller grows the buffer after a true result.
    if (b.bytes.size() + extra <= b.bytes.capacity() || memory::fits(extra)) return true;
    return vm.fail(memory::take_breach());
}

// Brings the object's measured size up to date after its buffer may have grown; with no limit in
// force the work is skipped.
void remeasure(const Value& v) {
    if (memory::limited()) v.heap()->measure();
}

// The bytes of a Bytes value, or of any iterable of byte-sized integers.
bool bytes_of(Vm& vm, const Value& v, int k, std::string& out) {
    if (v.is(Kind::Bytes)) {
        if (!ops::check_read(vm, v)) return false;
        // A copy, so a buffer extended with itself is not read while it grows.
        out = v.as<BytesObj>()->bytes;
        return true;
    }
    Value it;
    std::vector<Value> items;
    // The iterable is run to its end before any item is converted. Callers append only after this
    // function succeeds, so a failing iterator or a bad item adds nothing to their buffer.
    if (!ops::into_iter(vm, v, it) || !drain(vm, it, items)) return false;
    out.reserve(items.size());
    for (const Value& x : items) {
        char c{};
        // `k` is the position of the whole iterable, so a bad item is reported against that
        // argument.
        if (!to_byte(vm, x, k, c)) return false;
        out.push_back(c);
    }
    return true;
}

RUNE_NATIVE(new_bytes) {
    out = make_bytes({});
    return true;
}
RUNE_NATIVE(with_capacity) {
    size_t n{};
    if (!arg_index(vm, a, 0, n)) return false;
    // Asked before the reservation, so a size beyond the memory limit becomes a script error and
    // no buffer of that size is requested.
    if (!memory::fits(n)) return vm.fail(memory::take_breach());
    std::string b;
    b.reserve(n);
    out = make_bytes(std::move(b));
    return true;
}
RUNE_NATIVE(from_vec) {
    VecObj* v = nullptr;
    // arg_vec checks only the kind, so read access is checked here before the items are walked.
    if (!arg_vec(vm, a, 0, v) || !ops::check_read(vm, a[0])) return false;
    std::string b;
    b.reserve(v->items.size());
    for (const Value& x : v->items) {
        char c{};
        if (!to_byte(vm, x, 0, c)) return false;
        b.push_back(c);
    }
    out = make_bytes(std::move(b));
    return true;
}
// Builds a new Vec of u64 values and leaves the Bytes as it was. It also serves as `as_vec`.
RUNE_NATIVE(into_vec) {
    BytesObj* b = nullptr;
    if (!self(vm, a, b)) return false;
    std::vector<Value> items;
    items.reserve(b->bytes.size());
    for (char c : b->bytes) items.push_back(byte_value(c));
    out = make_vec(std::move(items));
    return true;
}
RUNE_NATIVE(extend) {
    BytesObj* b = nullptr;
    std::string more;
    // The order matters: `more` must be filled before its size can be checked, and the append
    // follows only when all three steps succeed.
    if (!self_mut(vm, a, b) || !bytes_of(vm, a[1], 1, more) || !room(vm, *b, more.size())) return false;
    b->bytes += more;
    remeasure(a[0]);
    return true;
}
RUNE_NATIVE(extend_str) {
    BytesObj* b = nullptr;
    StringObj* s = nullptr;
    if (!self_mut(vm, a, b) || !arg_string(vm, a, 1, s) || !room(vm, *b, s->s.size())) return false;
    b->bytes += s->s;
    remeasure(a[0]);
    return true;
}
RUNE_NATIVE(push) {
    BytesObj* b = nullptr;
    char c{};
    if (!self_mut(vm, a, b) || !to_byte(vm, a[1], 1, c) || !room(vm, *b, 1)) return false;
    b->bytes.push_back(c);
    remeasure(a[0]);
    return true;
}
RUNE_NATIVE(pop) {
    BytesObj* b = nullptr;
    if (!self_mut(vm, a, b)) return false;
    // An empty buffer is an ordinary result, None, and raises no error.
    if (b->bytes.empty()) return out = make_none(), true;
    out = make_some(byte_value(b->bytes.back()));
    b->bytes.pop_back();
    return true;
}
RUNE_NATIVE(insert) {
    BytesObj* b = nullptr;
    size_t i{};
    char c{};
    if (!self_mut(vm, a, b) || !arg_index(vm, a, 1, i) || !to_byte(vm, a[2], 2, c)) return false;
    // An index equal to the length is allowed and appends: with 3 bytes, insert takes 0 to 3,
    // while remove below takes 0 to 2.
    if (i > b->bytes.size()) return vm.fail(err::index_out_of_bounds(b->bytes.size(), ops::value_text(a[1])));
    if (!room(vm, *b, 1)) return false;
    b->bytes.insert(b->bytes.begin() + static_cast<ptrdiff_t>(i), c);
    remeasure(a[0]);
    return true;
}
RUNE_NATIVE(remove) {
    BytesObj* b = nullptr;
    size_t i{};
    if (!self_mut(vm, a, b) || !arg_index(vm, a, 1, i)) return false;
    if (i >= b->bytes.size()) return vm.fail(err::index_out_of_bounds(b->bytes.size(), ops::value_text(a[1])));
    // The byte is read before the erase, which moves the later bytes down over it.
    out = byte_value(b->bytes[i]);
    b->bytes.erase(b->bytes.begin() + static_cast<ptrdiff_t>(i));
    return true;
}
RUNE_NATIVE(first) {
    BytesObj* b = nullptr;
    if (!self(vm, a, b)) return false;
    out = b->bytes.empty() ? make_none() : make_some(byte_value(b->bytes.front()));
    return true;
}
RUNE_NATIVE(last) {
    BytesObj* b = nullptr;
    if (!self(vm, a, b)) return false;
    out = b->bytes.empty() ? make_none() : make_some(byte_value(b->bytes.back()));
    return true;
}
RUNE_NATIVE(len) {
    BytesObj* b = nullptr;
    if (!self(vm, a, b)) return false;
    out = Value::u64(b->bytes.size());
    return true;
}
RUNE_NATIVE(is_empty) {
    BytesObj* b = nullptr;
    if (!self(vm, a, b)) return false;
    out = Value::boolean(b->bytes.empty());
    return true;
}
RUNE_NATIVE(capacity) {
    BytesObj* b = nullptr;
    if (!self(vm, a, b)) return false;
    out = Value::u64(b->bytes.capacity());
    return true;
}
RUNE_NATIVE(clear) {
    BytesObj* b = nullptr;
    if (!self_mut(vm, a, b)) return false;
    b->bytes.clear();
    return true;
}
RUNE_NATIVE(reserve) {
    BytesObj* b = nullptr;
    size_t n{};
    if (!self_mut(vm, a, b) || !arg_index(vm, a, 1, n) || !room(vm, *b, n)) return false;
    // `n` counts on top of the current length, not as a total: with 10 bytes held, reserve(5) asks
    // for room for 15.
    b->bytes.reserve(b->bytes.size() + n);
    remeasure(a[0]);
    return true;
}

}  // namespace

void install_bytes(ContextBuilder& cx) {
    const TypeInfo& B = types::Bytes;
    ModuleBuilder m = cx.module("std::bytes");
    // The numbers are argument counts and include the receiver, so `push` with one byte is 2,
    // while the associated `new` is 0.
    m.associated(B, "new", 0, new_bytes).associated(B, "with_capacity", 1, with_capacity);
    m.associated(B, "from_vec", 1, from_vec);
    // Both names run the same function, so `as_vec` also returns a separate Vec; changes to it do
    // not reach the buffer.
    m.method(B, "into_vec", 1, into_vec).method(B, "as_vec", 1, into_vec);
    m.method(B, "extend", 2, extend).method(B, "extend_str", 2, extend_str);
    m.method(B, "push", 2, push).method(B, "pop", 1, pop).method(B, "insert", 3, insert).method(B, "remove", 2, remove);
    m.method(B, "first", 1, first).method(B, "last", 1, last).method(B, "len", 1, len);
    m.method(B, "is_empty", 1, is_empty).method(B, "capacity", 1, capacity).method(B, "clear", 1, clear);
    m.method(B, "reserve", 2, reserve);
    install_comparisons(m, B, true);
    install_clone(m, B);
}

}  // namespace rune::stdlib

// The operators' cases for this module's types, declared with the other operators.
bool rune::ops::bytes_index_get(Vm& vm, const Value& obj, const Value& index, Value& out) {
    size_t i{};
    if (!to_index(vm, index, i) || !check_read(vm, obj)) return false;
    const std::string& b = obj.as<BytesObj>()->bytes;
    if (i < b.size()) return out = stdlib::byte_value(b[i]), true;
    // Reading past the end raises a missing-index error, whereas the assignment below raises an
    // out-of-bounds error with the length.
    return vm.fail(err::missing_integer_index(obj.type_name(), value_text(index)));
}

bool rune::ops::bytes_index_set(Vm& vm, const Value& obj, const Value& index, const Value& value) {
    size_t i{};
    char c{};
    // The -1 says there is no argument position to report, as this is `b[i] = x` and not a call.
    // The index, access and value are all checked before the buffer is touched.
    if (!to_index(vm, index, i) || !check_write(vm, obj) || !stdlib::to_byte(vm, value, -1, c)) return false;
    std::string& b = obj.as<BytesObj>()->bytes;
    // Assignment replaces an existing byte and never extends the buffer, so an index equal to the
    // length fails.
    if (i < b.size()) return b[i] = c, true;
    return vm.fail(err::index_out_of_bounds(b.size(), value_text(index)));
}
