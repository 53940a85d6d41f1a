// Arithmetic dispatches on the left operand: integers convert the right operand to their own
// kind (and reject floats), floats accept only floats, heap values use their protocol.
#include <cmath>
#include <limits>

#include "rune/ops.h"
#include "rune/ops_native.h"
#include "rune/context.h"
#include "rune/native.h"
#include "rune/objects.h"
#include "rune/types.h"
#include "rune/unit.h"
#include "rune/vm.h"

namespace rune::ops {
namespace {

// Works out binary, compound-assignment, unary and cast operators on script values. Both binary
// and assign send inline values through inline_op, which picks int_op or float_op by the left tag;
// for heap values binary hands back a result while assign changes the object in place. String
// concatenation is built in, and other heap operands go to a protocol function registered by their
// type. Results are left in an out parameter or the target, and the returned bool says whether
// there is one, so callers must test it first.
const char* const kProtocols[] = {"ADD", "SUB", "MUL", "DIV", "REM", "BIT_AND", "BIT_OR", "BIT_XOR", "SHL", "SHR"};
// Indexed by BinOp just like kProtocols, so both tables must keep the order of that enum: the
// index that gives DIV there gives DIV_ASSIGN here.
const char* const kAssignProtocols[] = {"ADD_ASSIGN", "SUB_ASSIGN", "MUL_ASSIGN", "DIV_ASSIGN",
                                        "REM_ASSIGN", "BIT_AND_ASSIGN", "BIT_OR_ASSIGN", "BIT_XOR_ASSIGN",
                                        "SHL_ASSIGN", "SHR_ASSIGN"};

bool unsupported(Vm& vm, const char* name, const Value& a, const Value& b) {
    return vm.fail(err::unsupported_binary(name, a.type_name(), b.type_name()));
}

// The type name of an integer operation's left side, for its errors.
template <typename T>
std::string_view left_type() {
    // int_op receives the left side as a bare number, so a zero of the matching tag is made just
    // to ask for its type name.
    return (std::is_signed_v<T> ? Value::i64(0) : Value::u64(0)).type_name();
}

// Converts the right operand of an integer operation to the left's kind.
template <typename T>
bool right_int(Vm& vm, const Value& b, T& out) {
    // Testing the tag first makes a non-integer fail as "expected number"; after that only the
    // range can fail. An i64 left side rejects the u64 9223372036854775808, and a u64 left side
    // rejects -1.
    if (b.tag() == Tag::I64 || b.tag() == Tag::U64) {
        // The branch is chosen at compile time because out is a reference to T, which only one of
        // the two converters can take.
        if constexpr (std::is_same_v<T, int64_t>) return to_i64(vm, b, out);
        else return to_u64(vm, b, out);
    }
    return vm.fail(err::expected_number(left_type<T>(), b.type_name()));
}

// Unlike the other integer operators, a shift doesn't convert its right side to the left's kind:
// either signedness is accepted if the value fits in 32 bits. T serves only to name the left type
// in the error.
template <typename T>
bool shift_amount(Vm& vm, const Value& b, uint32_t& out) {
    if (b.tag() != Tag::I64 && b.tag() != Tag::U64) return vm.fail(err::expected_number(left_type<T>(), b.type_name()));
    if (b.tag() == Tag::I64 && (b.as_i64() < 0 || b.as_i64() > UINT32_MAX))
        return vm.fail(err::integer_conversion(value_text(b), "u32"));
    if (b.tag() == Tag::U64 && b.as_u64() > UINT32_MAX) return vm.fail(err::integer_conversion(value_text(b), "u32"));
    // The checks above leave 0 to 4294967295, where i64 and u64 have the same bits, so the raw
    // value can be narrowed. An amount of 64 passes here and is refused by int_op.
    out = static_cast<uint32_t>(b.raw());
    return true;
}

template <typename T>
bool int_op(Vm& vm, BinOp op, T x, const Value& b, Value& out) {
    T y{};
    T r{};
    if (op == BinOp::Shl || op == BinOp::Shr) {
        uint32_t s{};
        if (!shift_amount<T>(vm, b, s)) return false;
        // C++ leaves a shift of a 64-bit number by 64 or more undefined, so 63 is the largest
        // amount that goes on.
        if (s >= 64) return vm.fail(op == BinOp::Shl ? err::overflow() : err::underflow());
        // Shifting the unsigned form drops bits off the top without signed overflow and without an
        // error: 3 << 63 on an i64 gives the minimum value. The right shift keeps the sign of an
        // i64, so -8 >> 1 is -4.
        if (op == BinOp::Shl) r = static_cast<T>(static_cast<std::make_unsigned_t<T>>(x) << s);
        else r = x >> s;
    } else {
        if (!right_int(vm, b, y)) return false;
        switch (op) {
            case BinOp::Add:
                if (__builtin_add_overflow(x, y, &r)) return vm.fail(err::overflow());
                break;
            case BinOp::Sub:
                // Any difference outside T is reported as underflow, whichever end it passes: 3 -
                // 5 on u64, but also the i64 maximum minus -1.
                if (__builtin_sub_overflow(x, y, &r)) return vm.fail(err::underflow());
                break;
            case BinOp::Mul:
                if (__builtin_mul_overflow(x, y, &r)) return vm.fail(err::overflow());
                break;
            case BinOp::Div:
            case BinOp::Rem:
                if (y == 0) return vm.fail(err::division_by_zero());
                // MIN / -1 has no i64 result, and MIN % -1 traps in hardware: both overflow.
                if constexpr (std::is_signed_v<T>) {
                    if (x == std::numeric_limits<T>::min() && y == -1) return vm.fail(err::overflow());
                }
                // C++ division truncates toward zero and the remainder takes the sign of the left
                // side: -7 / 2 is -3 and -7 % 2 is -1.
                r = op == BinOp::Div ? x / y : x % y;
                break;
            case BinOp::BitAnd: r = x & y; break;
            case BinOp::BitOr: r = x | y; break;
            case BinOp::BitXor: r = x ^ y; break;
            // The shifts were handled above. An operator added to BinOp needs its own case, since
            // r would otherwise stay 0 and be returned as the result.
            default: break;
        }
    }
    if constexpr (std::is_signed_v<T>) out = Value::i64(r);
    else out = Value::u64(r);
    return true;
}

// Takes the left side twice: x is the number to compute with, a is the value whose type the errors
// name.
bool float_op(Vm& vm, BinOp op, double x, const Value& b, Value& out, const char* name, const Value& a) {
    if (b.tag() != Tag::F64) return unsupported(vm, name, a, b);
    double y = b.as_f64();
    switch (op) {
        case BinOp::Add: out = Value::f64(x + y); return true;
        case BinOp::Sub: out = Value::f64(x - y); return true;
        case BinOp::Mul: out = Value::f64(x * y); return true;
        // A zero divisor is no error for floats: 1.0 / 0.0 gives infinity, and the remainder below
        // gives NaN.
        case BinOp::Div: out = Value::f64(x / y); return true;
        // fmod keeps the sign of the left side, so -7.5 % 2.0 is -1.5.
        case BinOp::Rem: out = Value::f64(std::fmod(x, y)); return true;
        default: return unsupported(vm, name, a, b);
    }
}

// Operations on inline values; `name` is the protocol named in errors.
bool inline_op(Vm& vm, BinOp op, const Value& a, const Value& b, Value& out, const char* name) {
    switch (a.tag()) {
        case Tag::I64: return int_op<int64_t>(vm, op, a.as_i64(), b, out);
        case Tag::U64: return int_op<uint64_t>(vm, op, a.as_u64(), b, out);
        case Tag::F64: return float_op(vm, op, a.as_f64(), b, out, name, a);
        case Tag::Bool:
            if (b.tag() == Tag::Bool) {
                bool x = a.as_bool(), y = b.as_bool();
                // Booleans have only the three bit operators; others fall through to the error.
                // The comma form stores the result and returns true in one statement.
                if (op == BinOp::BitAnd) return out = Value::boolean(x && y), true;
                if (op == BinOp::BitOr) return out = Value::boolean(x || y), true;
                if (op == BinOp::BitXor) return out = Value::boolean(x != y), true;
            }
            return unsupported(vm, name, a, b);
        default: return unsupported(vm, name, a, b);
    }
}

// The name of a conversion's target for its error: a built-in, native or script type, or
// the hash text when none of them has it (a path that names something else).
std::string target_name(const Vm& vm, Hash target) {
    if (const TypeInfo* t = types::find(target)) return t->name;
    if (const NativeType* t = vm.context().type(target)) return t->info.name;
    for (const ItemInfo& item : vm.unit().items) {
        // Other kinds of item with this hash are passed over, so they end in the hash text.
        if (item.hash != target || (item.kind != ItemKind::Struct && item.kind != ItemKind::Enum)) continue;
        std::string name;
        for (const std::string& part : item.path) name += (name.empty() ? "" : "::") + part;
        return name;
    }
    return hash_text(target);
}

bool as_unsupported(Vm& vm, const Value& a, Hash target) {
    return vm.fail(err::as_unsupported(a.type_name(), target_name(vm, target)));
}

}  // namespace

// The op is used as an index without a range check, so it must be one of the operators listed in
// the table.
const char* protocol_name(BinOp op) { return kProtocols[static_cast<int>(op)]; }
const char* assign_protocol_name(BinOp op) { return kAssignProtocols[static_cast<int>(op)]; }

bool binary(Vm& vm, BinOp op, const Value& a, const Value& b, Value& out) {
    const char* name = protocol_name(op);
    if (!a.is_heap()) return inline_op(vm, op, a, b, out, name);
    // Only + is built in for strings; other operators on a string go on to the protocol lookup.
    if (a.is(Kind::String) && op == BinOp::Add) {
        if (!b.is(Kind::String)) return vm.fail(err::expected_type(types::String.name, b.type_name()));
        if (!check_read(vm, a) || !check_read(vm, b)) return false;
        const std::string& left = a.as<StringObj>()->s;
        const std::string& right = b.as<StringObj>()->s;
        // A doubling string reaches the limit with one huge request: refuse it as a breach
        // before asking the system, which may refuse first and hide which limit was met.
        if (!memory::fits(left.size() + right.size())) return vm.fail(memory::take_breach());
        // left and right refer into the operands, so the joined string is built in full before out
        // is written.
        out = make_string(left + right);
        return true;
    }
    // The cast needs Protocol to give the binary operators the same numbers as BinOp.
    if (const NativeEntry* e = native_protocol(a, static_cast<Protocol>(op))) return call_protocol(vm, *e, a, &b, out);
    return unsupported(vm, name, a, b);
}

bool assign(Vm& vm, BinOp op, Value& target, const Value& b) {
    const char* name = assign_protocol_name(op);
    if (!target.is_heap()) {
        // The result goes to a temporary first, so a failed operation such as an overflow leaves
        // the target unchanged.
        Value r;
        if (!inline_op(vm, op, target, b, r, name)) return false;
        target = r;
        return true;
    }
    if (target.is(Kind::String) && op == BinOp::Add) {
        if (!b.is(Kind::String)) return vm.fail(err::expected_type(types::String.name, b.type_name()));
        if (!check_write(vm, target)) return false;
        // Only the appended bytes are asked for, as the target grows in place; binary asks for
        // both sides because it builds a new string.
        if (!memory::fits(b.as<StringObj>()->s.size())) return vm.fail(memory::take_breach());
        // Read the right side first: `s += s` appends a copy of itself.
        std::string rhs = b.as<StringObj>()->s;
        target.as<StringObj>()->s += rhs;
        if (memory::limited()) target.heap()->measure();
        return true;
    }
    // The object changes in place; the variable keeps its handle.
    auto p = static_cast<Protocol>(static_cast<int>(Protocol::AddAssign) + static_cast<int>(op));
    // The protocol is counted on from AddAssign, so the assign protocols must follow it in BinOp
    // order. What the function returns is dropped.
    if (const NativeEntry* e = native_protocol(target, p)) {
        Value ignored;
        return call_protocol(vm, *e, target, &b, ignored);
    }
    return unsupported(vm, name, target, b);
}

bool negate(Vm& vm, const Value& a, Value& out) {
    if (a.tag() == Tag::I64) {
        // The i64 minimum has no positive counterpart: 9223372036854775808 is one above the
        // maximum.
        if (a.as_i64() == std::numeric_limits<int64_t>::min()) return vm.fail(err::overflow());
        out = Value::i64(-a.as_i64());
        return true;
    }
    if (a.tag() == Tag::F64) {
        out = Value::f64(-a.as_f64());
        return true;
    }
    if (const NativeEntry* e = native_protocol(a, Protocol::Neg)) return call_protocol(vm, *e, a, nullptr, out);
    return vm.fail(err::unsupported_unary("NEG", a.type_name()));
}

// On integers this flips every bit rather than testing for zero: 0 as an i64 becomes -1, and 5
// becomes -6.
bool logical_not(Vm& vm, const Value& a, Value& out) {
    switch (a.tag()) {
        case Tag::Bool: out = Value::boolean(!a.as_bool()); return true;
        case Tag::I64: out = Value::i64(~a.as_i64()); return true;
        case Tag::U64: out = Value::u64(~a.as_u64()); return true;
        default:
            if (const NativeEntry* e = native_protocol(a, Protocol::Not)) return call_protocol(vm, *e, a, nullptr, out);
            return vm.fail(err::unsupported_unary("NOT", a.type_name()));
    }
}

// A cast between numbers doesn't fail on range: floats saturate and integers keep their bits.
// Errors come only from a source that isn't a number or a target other than i64, u64 and f64.
bool as_number(Vm& vm, const Value& a, Hash target, Value& out) {
    bool numeric = a.tag() == Tag::I64 || a.tag() == Tag::U64 || a.tag() == Tag::F64;
    if (!numeric) return as_unsupported(vm, a, target);
    if (target == types::I64.hash) {
        if (a.tag() == Tag::F64) {
            double f = a.as_f64();
            // NaN must be tested first, as it fails both comparisons and would reach the cast,
            // which is undefined for values that don't fit. The upper literal rounds to 2^63 as a
            // double, so >= catches the first value out of range. 1e19 gives INT64_MAX, and -2.9
            // truncates to -2.
            int64_t r = std::isnan(f) ? 0
                        : f >= 9223372036854775807.0 ? INT64_MAX
                        : f <= -9223372036854775808.0 ? INT64_MIN
                                                       : static_cast<int64_t>(f);
            out = Value::i64(r);
        } else {
            // The bits are kept, so the largest u64 becomes -1.
            out = Value::i64(static_cast<int64_t>(a.raw()));
        }
        return true;
    }
    if (target == types::U64.hash) {
        if (a.tag() == Tag::F64) {
            double f = a.as_f64();
            // NaN and negative numbers give 0. The literal is 2^64 as a double, the first value
            // that no longer fits.
            uint64_t r = (std::isnan(f) || f <= 0) ? 0 : f >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(f);
            out = Value::u64(r);
        } else {
            out = Value::u64(a.raw());
        }
        return true;
    }
    if (target == types::F64.hash) {
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.0.
        if (a.tag() == Tag::I64) out = Value::f64(static_cast<double>(a.as_i64()));
        else if (a.tag() == Tag::U64) out = Value::f64(static_cast<double>(a.as_u64()));
        else out = a;
        return true;
    }
    return as_unsupported(vm, a, target);
}

// Converts only when the number stays the same, where as_number would wrap or saturate. Mixed-sign
// arithmetic and comparisons rely on this.
bool to_i64(Vm& vm, const Value& v, int64_t& out) {
    if (v.tag() == Tag::I64) return out = v.as_i64(), true;
    if (v.tag() == Tag::U64) {
        if (v.as_u64() > static_cast<uint64_t>(INT64_MAX)) return vm.fail(err::integer_conversion(value_text(v), "i64"));
        return out = static_cast<int64_t>(v.as_u64()), true;
    }
    return vm.fail(err::expected_type(types::I64.name, v.type_name()));
}

bool to_u64(Vm& vm, const Value& v, uint64_t& out) {
    if (v.tag() == Tag::U64) return out = v.as_u64(), true;
    if (v.tag() == Tag::I64) {
        if (v.as_i64() < 0) return vm.fail(err::integer_conversion(value_text(v), "u64"));
        return out = static_cast<uint64_t>(v.as_i64()), true;
    }
    return vm.fail(err::expected_type(types::U64.name, v.type_name()));
}

bool to_index(Vm& vm, const Value& v, size_t& out) {
    if (v.tag() == Tag::I64 && v.as_i64() < 0) return vm.fail(err::integer_conversion(value_text(v), "usize"));
    if (v.tag() != Tag::I64 && v.tag() != Tag::U64) return vm.fail(err::expected_type(types::U64.name, v.type_name()));
    // A negative i64 has been refused above, so the raw bits are the index for either tag.
    out = static_cast<size_t>(v.raw());
    return true;
}

}  // namespace rune::ops
