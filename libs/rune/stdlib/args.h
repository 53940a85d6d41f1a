/*
 * Turns the values a script passes to a native into C++ values, and calls script functions back
 * from natives. A helper reads argument `k` from the array `a`, fills `out` and returns true; on a
 * mismatch it leaves the error in the VM and returns false. Natives therefore chain helpers with
 * || and return false at once, without raising a second error. Integer helpers take both i64 and
 * u64 values and check the range before converting.
 */
#pragma once
// Argument conversion for native functions. Each raises the type error with the
// "Bad argument #k" context and returns false when the argument does not convert.
#include <string>

#include "rune/objects.h"
#include "rune/ops.h"
#include "rune/vm.h"

namespace rune::stdlib {

// A native's signature, spelled once.
#define RUNE_NATIVE(name) static bool name([[maybe_unused]] Vm& vm, [[maybe_unused]] Value* a, \
                                           [[maybe_unused]] uint32_t argc, [[maybe_unused]] Value& out)

inline bool type_error(Vm& vm, uint32_t k, const TypeInfo& expected, const Value& found) {
    return vm.fail_argument(k, err::expected_type(expected.name, found.type_name()));
}

// `kind` decides whether the value matches; `type` only names the expected type in the error.
// `out` is a plain pointer into the value at a[k], so it must not outlive that value. Read or
// write access is not checked here: callers add the check they need.
template <typename T>
bool arg(Vm& vm, Value* a, uint32_t k, Kind kind, const TypeInfo& type, T*& out) {
    if (!a[k].is(kind)) return type_error(vm, k, type, a[k]);
    out = a[k].as<T>();
    return true;
}

// Unlike the Vec and Object forms below, this one also checks read access, so its callers can use
// the text directly.
inline bool arg_string(Vm& vm, Value* a, uint32_t k, StringObj*& out) {
    return arg(vm, a, k, Kind::String, types::String, out) && ops::check_read(vm, a[k]);
}
inline bool arg_vec(Vm& vm, Value* a, uint32_t k, VecObj*& out) { return arg(vm, a, k, Kind::Vec, types::Vec, out); }
inline bool arg_object(Vm& vm, Value* a, uint32_t k, ObjectObj*& out) {
    return arg(vm, a, k, Kind::Object, types::Object, out);
}

inline bool arg_i64(Vm& vm, Value* a, uint32_t k, int64_t& out) {
    if (a[k].tag() == Tag::I64) return out = a[k].as_i64(), true;
    if (a[k].tag() == Tag::U64) {
        // Compared as unsigned, before the cast: 9223372036854775808 is one past the i64 maximum
        // and is refused instead of turning negative.
        if (a[k].as_u64() > static_cast<uint64_t>(INT64_MAX))
            return vm.fail_argument(k, err::integer_conversion(ops::value_text(a[k]), "i64"));
        return out = static_cast<int64_t>(a[k].as_u64()), true;
    }
    return type_error(vm, k, types::I64, a[k]);
}

inline bool arg_u64(Vm& vm, Value* a, uint32_t k, uint64_t& out) {
    if (a[k].tag() == Tag::U64) return out = a[k].as_u64(), true;
    if (a[k].tag() == Tag::I64) {
        // A negative number is an integer of the wrong range, so it gets a conversion error, not a
        // type error.
        if (a[k].as_i64() < 0) return vm.fail_argument(k, err::integer_conversion(ops::value_text(a[k]), "u64"));
        return out = static_cast<uint64_t>(a[k].as_i64()), true;
    }
    return type_error(vm, k, types::U64, a[k]);
}

// A u32-typed argument (pow exponents, radixes): a non-negative integer that fits.
inline bool arg_u32(Vm& vm, Value* a, uint32_t k, uint32_t& out) {
    const Value& v = a[k];
    if (v.tag() != Tag::I64 && v.tag() != Tag::U64) return type_error(vm, k, types::U64, v);
    if ((v.tag() == Tag::I64 && (v.as_i64() < 0 || v.as_i64() > UINT32_MAX)) ||
        (v.tag() == Tag::U64 && v.as_u64() > UINT32_MAX))
        return vm.fail_argument(k, err::integer_conversion(ops::value_text(v), "u32"));
    // The range test above has passed, so the raw bits of either integer tag narrow without loss.
    out = static_cast<uint32_t>(v.raw());
    return true;
}

inline bool arg_index(Vm& vm, Value* a, uint32_t k, size_t& out) {
    const Value& v = a[k];
    // Tested before the general type check so that -1 is reported as a failed conversion to usize.
    // An index past the end is not caught here; callers compare it with their own length.
    if (v.tag() == Tag::I64 && v.as_i64() < 0)
        return vm.fail_argument(k, err::integer_conversion(ops::value_text(v), "usize"));
    if (v.tag() != Tag::I64 && v.tag() != Tag::U64) return type_error(vm, k, types::U64, v);
    out = static_cast<size_t>(v.raw());
    return true;
}

// Floats accept only floats: an integer for a float is refused.
inline bool arg_f64(Vm& vm, Value* a, uint32_t k, double& out) {
    if (a[k].tag() != Tag::F64) return type_error(vm, k, types::F64, a[k]);
    out = a[k].as_f64();
    return true;
}

inline bool arg_bool(Vm& vm, Value* a, uint32_t k, bool& out) {
    if (a[k].tag() != Tag::Bool) return type_error(vm, k, types::Bool, a[k]);
    out = a[k].as_bool();
    return true;
}

inline bool arg_char(Vm& vm, Value* a, uint32_t k, char32_t& out) {
    if (a[k].tag() != Tag::Char) return type_error(vm, k, types::Char, a[k]);
    out = a[k].as_char();
    return true;
}

inline bool arg_function(Vm& vm, Value* a, uint32_t k) {
    if (!a[k].is(Kind::Function)) return type_error(vm, k, types::Function, a[k]);
    return true;
}

// Calls a predicate and requires a bool result.
inline bool call_predicate(Vm& vm, const Value& f, Value arg, bool& out) {
    Value r;
    if (!vm.call_from_native(f, &arg, 1, r)) return false;
    // The result is not an argument of the native, so the error carries no argument position.
    // Other values are not read as true or false.
    if (r.tag() != Tag::Bool) return vm.fail(err::expected_type(types::Bool.name, r.type_name()));
    out = r.as_bool();
    return true;
}

inline bool call1(Vm& vm, const Value& f, Value arg, Value& out) { return vm.call_from_native(f, &arg, 1, out); }
inline bool call2(Vm& vm, const Value& f, Value x, Value y, Value& out) {
    // The callee takes its arguments as one contiguous array, so both values are moved into a
    // local one that lives until the call returns.
    Value args[2] = {std::move(x), std::move(y)};
    return vm.call_from_native(f, args, 2, out);
}

inline bool write_check(Vm& vm, const Value& v) { return ops::check_write(vm, v); }

}  // namespace rune::stdlib

namespace rune::stdlib {
// Shallow copy of a std container (`clone(x)`, `.clone()`); other values are returned as is.
Value clone_value(const Value& v);
}  // namespace rune::stdlib
