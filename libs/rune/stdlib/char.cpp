// std::char.
#include "rune/stdlib/args.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"
#include "rune/stdlib/unicode.h"

namespace rune::stdlib {
namespace {

// Makes a native out of a plain character test. The test is a template argument, so each one gets
// a function of its own that can be registered directly.
template <bool (*F)(char32_t)>
bool predicate(Vm& vm, Value* a, uint32_t, Value& out) {
    char32_t c{};
    if (!arg_char(vm, a, 0, c)) return false;
    out = Value::boolean(F(c));
    return true;
}

RUNE_NATIVE(to_digit) {
    char32_t c{};
    uint32_t radix{};
    if (!arg_char(vm, a, 0, c) || !arg_u32(vm, a, 1, radix)) return false;
    if (radix < 2 || radix > 36) return vm.fail(err::panic("to_digit: radix is too high (maximum 36)"));
    // Letters of either case count from 10, and 99 stands for no digit, as it is above the largest
    // radix. In radix 16, 'f' gives 15 and is a digit; 'g' gives 16 and is not.
    int64_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    const Value digit = Value::u64(static_cast<uint64_t>(d));
    // A null pointer stands for None, so a character that is no digit in this radix is not an
    // error.
    vm.recycled().option(out, d < radix ? &digit : nullptr);
    return true;
}
RUNE_NATIVE(to_i64) {
    char32_t c{};
    if (!arg_char(vm, a, 0, c)) return false;
    out = Value::i64(c);
    return true;
}
RUNE_NATIVE(from_i64) {
    int64_t n{};
    if (!arg_i64(vm, a, 0, n)) return false;
    if (n < 0) return vm.fail(err::underflow());
    if (n > UINT32_MAX) return vm.fail(err::overflow());
    // Numbers outside the u32 range were errors above; those inside it that are no Unicode scalar
    // value give None. So 0x41 gives Some('A'), 0xD800, a surrogate, gives None, and -1 raises
    // underflow.
    bool valid = n <= 0x10FFFF && !(n >= 0xD800 && n <= 0xDFFF);
    out = valid ? make_some(Value::character(static_cast<char32_t>(n))) : make_none();
    return true;
}

}  // namespace

void install_char(ContextBuilder& cx) {
    const TypeInfo& C = types::Char;
    ModuleBuilder m = cx.module("std::char");
    m.method(C, "is_alphabetic", 1, predicate<is_alphabetic>).method(C, "is_alphanumeric", 1, predicate<is_alphanumeric>);
    m.method(C, "is_control", 1, predicate<is_control>).method(C, "is_lowercase", 1, predicate<is_lowercase>);
    m.method(C, "is_uppercase", 1, predicate<is_uppercase>).method(C, "is_numeric", 1, predicate<is_numeric>);
    m.method(C, "is_whitespace", 1, predicate<is_whitespace>).method(C, "to_digit", 2, to_digit);
    m.method(C, "to_i64", 1, to_i64).associated(C, "from_i64", 1, from_i64);
    m.self_contained(C, {"to_digit"});
    install_comparisons(m, C, true);
    install_clone(m, C);
}

}  // namespace rune::stdlib
