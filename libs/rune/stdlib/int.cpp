// std::i64 and std::u64: one template for both kinds.
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "rune/context.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/int_text.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// The natives for one integer type T. Where i64 and u64 differ, if constexpr on kSigned picks the
// branch, so signed-only code such as y == -1 is not instantiated for u64.
template <typename T>
struct Int {
    static constexpr bool kSigned = std::is_signed_v<T>;
    static Value make(T v) {
        if constexpr (kSigned) return Value::i64(v);
        else return Value::u64(v);
    }
    static bool get(Vm& vm, Value* a, uint32_t k, T& out) {
        if constexpr (kSigned) return arg_i64(vm, a, k, out);
        else return arg_u64(vm, a, k, out);
    }
    // Reads receiver and operand as T. There is no mixing of kinds: what arg_i64 or arg_u64
    // refuses fails the call.
    static bool two(Vm& vm, Value* a, T& x, T& y) { return get(vm, a, 0, x) && get(vm, a, 1, y); }

    RUNE_NATIVE(to_f64) {
        T x{};
        if (!get(vm, a, 0, x)) return false;
        // Above 2^53 not each integer has a double, so large values are rounded.
        out = Value::f64(static_cast<double>(x));
        return true;
    }
    RUNE_NATIVE(max) {
        T x{}, y{};
        if (!two(vm, a, x, y)) return false;
        out = make(std::max(x, y));
        return true;
    }
    RUNE_NATIVE(min) {
        T x{}, y{};
        if (!two(vm, a, x, y)) return false;
        out = make(std::min(x, y));
        return true;
    }
    // x^e by squaring, or nothing when the result does not fit T. Works on the magnitude so
    // that results reaching exactly i64::MIN ((-2)^63) still count; squares only while bits of
    // e remain, so a large exponent of 0, 1 or -1 costs 32 steps, not e.
    static std::optional<T> checked_pow(T x, uint32_t e) {
        using U = std::make_unsigned_t<T>;
        bool negative = false;
        U base = static_cast<U>(x);
        // Negating in the unsigned type is defined for MIN as well: its magnitude 2^63 fits U but
        // not T.
        if constexpr (kSigned) {
            negative = x < 0 && (e & 1);
            if (x < 0) base = static_cast<U>(0) - base;
        }
        // An exponent of 0 skips the loop, so x^0 is 1, for x = 0 too. 3^5 runs as r = 3 and base
        // 9, then base 81 alone, then r = 3 * 81 = 243.
        U r = 1;
        while (e) {
            if ((e & 1) && __builtin_mul_overflow(r, base, &r)) return std::nullopt;
            e >>= 1;
            // The test of e matters: with x = 2^32 and e = 1 the result fits, yet squaring once
            // more would overflow and reject it. While bits do remain, an overflowing square means
            // the result is too large as well.
            if (e && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
        }
        if constexpr (kSigned) {
            // The negative range reaches one further than the positive one, so the limit is 2^63
            // for a negative i64 result and 2^63 - 1 otherwise.
            const U limit = static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
            if (r > limit) return std::nullopt;
            return negative ? static_cast<T>(static_cast<U>(0) - r) : static_cast<T>(r);
        } else {
            return r;
        }
    }
    // pow is checked like `*`: an overflow is an error, never a wrapped result.
    RUNE_NATIVE(pow) {
        T x{};
        uint32_t e{};
        if (!get(vm, a, 0, x) || !arg_u32(vm, a, 1, e)) return false;
        auto r = checked_pow(x, e);
        if (!r) return vm.fail(err::overflow());
        out = make(*r);
        return true;
    }
    RUNE_NATIVE(saturating_pow) {
        T x{};
        uint32_t e{};
        if (!get(vm, a, 0, x) || !arg_u32(vm, a, 1, e)) return false;
        auto r = checked_pow(x, e);
        // Overflow with a negative base and an odd exponent lies below the range, the rest above
        // it: (-2)^65 gives MIN and (-2)^64 gives MAX.
        if (!r) r = (kSigned && x < 0 && (e % 2 == 1)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        out = make(*r);
        return true;
    }
    enum class Op { Add, Sub, Mul, Div, Rem };
    // The checked result, or nothing on overflow or a zero divisor.
    static std::optional<T> checked(Op op, T x, T y) {
        T r{};
        switch (op) {
            case Op::Add: return __builtin_add_overflow(x, y, &r) ? std::nullopt : std::optional<T>(r);
            case Op::Sub: return __builtin_sub_overflow(x, y, &r) ? std::nullopt : std::optional<T>(r);
            case Op::Mul: return __builtin_mul_overflow(x, y, &r) ? std::nullopt : std::optional<T>(r);
            case Op::Div:
            case Op::Rem:
                // Tested before dividing, because a zero divisor is undefined behaviour in C++ for
                // both / and %.
                if (y == 0) return std::nullopt;
                if constexpr (kSigned) {
                    // MIN / -1 would be 2^63, one past MAX. The remainder is refused with it,
                    // since C++ leaves MIN % -1 undefined too.
                    if (x == std::numeric_limits<T>::min() && y == -1) return std::nullopt;
                }
                return op == Op::Div ? x / y : x % y;
        }
        return std::nullopt;
    }
    // Overflow and a zero divisor are ordinary results here: the script gets None and the call
    // succeeds.
    template <Op O>
    static bool checked_fn(Vm& vm, Value* a, uint32_t, Value& out) {
        T x{}, y{};
        if (!two(vm, a, x, y)) return false;
        auto r = checked(O, x, y);
        out = r ? make_some(make(*r)) : make_none();
        return true;
    }
    template <Op O>
    static bool wrapping_fn(Vm& vm, Value* a, uint32_t, Value& out) {
        T x{}, y{};
        if (!two(vm, a, x, y)) return false;
        using U = std::make_unsigned_t<T>;
        // Signed overflow is undefined in C++, unsigned arithmetic wraps. Computing in U and
        // casting back gives the two's complement result: i64 MAX + 1 becomes MIN.
        U ux = static_cast<U>(x), uy = static_cast<U>(y);
        switch (O) {
            case Op::Add: out = make(static_cast<T>(ux + uy)); return true;
            case Op::Sub: out = make(static_cast<T>(ux - uy)); return true;
            case Op::Mul: out = make(static_cast<T>(ux * uy)); return true;
            default: break;
        }
        // Div and Rem arrive here. Wrapping gives no meaning to a zero divisor, so this is an
        // error, whereas checked_fn answers None.
        if (y == 0) return vm.fail(err::division_by_zero());
        if constexpr (kSigned) {
            // The one quotient that wraps: MIN / -1 comes back as MIN with remainder 0. It is
            // answered without dividing, as the C++ operation is undefined.
            if (x == std::numeric_limits<T>::min() && y == -1) return out = make(O == Op::Div ? x : 0), true;
        }
        out = make(O == Op::Div ? x / y : x % y);
        return true;
    }
    // Takes the checked result if there is one, and otherwise works out from the operands which
    // end was passed. It is written for Add, Sub and Mul; the choice below has no case for a zero
    // divisor.
    template <Op O>
    static bool saturating_fn(Vm& vm, Value* a, uint32_t, Value& out) {
        T x{}, y{};
        if (!two(vm, a, x, y)) return false;
        if (auto r = checked(O, x, y)) return out = make(*r), true;
        bool negative{};
        if constexpr (kSigned) {
            // Adding overflows downward when y is negative, subtracting when y is positive, and a
            // product when the signs differ. Example: MIN - 1 has y > 0 and gives MIN.
            negative = O == Op::Add ? y < 0 : O == Op::Sub ? y > 0 : (x < 0) != (y < 0);
        } else {
            // Unsigned sums and products can pass MAX only; a difference can fall below 0 only.
            negative = O == Op::Sub;
        }
        out = make(negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max());
        return true;
    }
    RUNE_NATIVE(to_string) {
        T x{};
        if (!get(vm, a, 0, x)) return false;
        out = make_string(fmt::format("{}", x));
        return true;
    }
    RUNE_NATIVE(parse) {
        StringObj* s = nullptr;
        if (!arg_string(vm, a, 0, s)) return false;
        // Text that is no number in range is a value for the script, not a failed call: the result
        // is Err holding a ParseIntError. A non-string argument does fail the call.
        if (const std::optional<T> v = parse_int_text<T>(s->s)) vm.recycled().ok(out, make(*v));
        else out = make_err(Value::adopt(new OpaqueObj(&types::ParseIntError, "invalid digit found in string")));
        return true;
    }

    static void install(ContextBuilder& cx, const char* path, const TypeInfo& t) {
        ModuleBuilder m = cx.module(path);
        install_comparisons(m, t, true);  // first: the typed max and min below replace the generic ones
        // Compares addresses, so the caller must pass types::I64 itself and not a copy.
        if (&t == &types::I64) m.i64_cmp_is_order();
        m.method(t, "to", hash_with_params(hash_ident("to"), {types::F64.hash}), 1, to_f64);
        m.method(t, "max", 2, max).method(t, "min", 2, min).method(t, "pow", 2, pow);
        m.method(t, "saturating_pow", 2, saturating_pow).method(t, "to_string", 1, to_string);
        m.method(t, "checked_add", 2, checked_fn<Op::Add>).method(t, "checked_sub", 2, checked_fn<Op::Sub>);
        m.method(t, "checked_mul", 2, checked_fn<Op::Mul>).method(t, "checked_div", 2, checked_fn<Op::Div>);
        m.method(t, "checked_rem", 2, checked_fn<Op::Rem>);
        m.method(t, "wrapping_add", 2, wrapping_fn<Op::Add>).method(t, "wrapping_sub", 2, wrapping_fn<Op::Sub>);
        m.method(t, "wrapping_mul", 2, wrapping_fn<Op::Mul>).method(t, "wrapping_div", 2, wrapping_fn<Op::Div>);
        m.method(t, "wrapping_rem", 2, wrapping_fn<Op::Rem>);
        m.method(t, "saturating_add", 2, saturating_fn<Op::Add>).method(t, "saturating_sub", 2, saturating_fn<Op::Sub>);
        m.method(t, "saturating_mul", 2, saturating_fn<Op::Mul>);
        m.associated(t, "parse", 1, parse);
        m.constant("MIN", make(std::numeric_limits<T>::min())).constant("MAX", make(std::numeric_limits<T>::max()));
        install_clone(m, t);
    }
};

RUNE_NATIVE(abs) {
    int64_t x{};
    if (!arg_i64(vm, a, 0, x)) return false;
    // Tested first, because -x for MIN is undefined in C++.
    if (x == INT64_MIN) return vm.fail(err::overflow());  // |MIN| is past i64::MAX
    out = Value::i64(x < 0 ? -x : x);
    return true;
}
RUNE_NATIVE(saturating_abs) {
    int64_t x{};
    if (!arg_i64(vm, a, 0, x)) return false;
    out = Value::i64(x == INT64_MIN ? INT64_MAX : (x < 0 ? -x : x));
    return true;
}
RUNE_NATIVE(signum) {
    int64_t x{};
    if (!arg_i64(vm, a, 0, x)) return false;
    // The difference of the two tests is 1, 0 or -1 without a branch: for -7 it is 0 - 1.
    out = Value::i64((x > 0) - (x < 0));
    return true;
}
RUNE_NATIVE(is_positive) {
    int64_t x{};
    if (!arg_i64(vm, a, 0, x)) return false;
    out = Value::boolean(x > 0);
    return true;
}
RUNE_NATIVE(is_negative) {
    int64_t x{};
    if (!arg_i64(vm, a, 0, x)) return false;
    out = Value::boolean(x < 0);
    return true;
}

}  // namespace

void install_int(ContextBuilder& cx) {
    Int<int64_t>::install(cx, "std::i64", types::I64);
    Int<uint64_t>::install(cx, "std::u64", types::U64);
    const TypeInfo& I = types::I64;
    // Opens std::i64 a second time to add the methods that need a sign and so have no u64
    // counterpart.
    cx.module("std::i64")
        .method(I, "abs", 1, abs)
        .method(I, "saturating_abs", 1, saturating_abs)
        .method(I, "signum", 1, signum)
        .method(I, "is_positive", 1, is_positive)
        .method(I, "is_negative", 1, is_negative);
}

}  // namespace rune::stdlib
