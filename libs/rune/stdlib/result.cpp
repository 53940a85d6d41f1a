// std::result::Result.
#include "rune/value_format.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Points `r` at the Result in argument slot 0, without copying it. The methods here only read
// through it; none changes the receiver.
bool self(Vm& vm, Value* a, VariantObj*& r) { return arg(vm, a, 0, Kind::Result, types::Result, r); }

RUNE_NATIVE(is_ok) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r)) return false;
    out = Value::boolean(r->ok);
    return true;
}
RUNE_NATIVE(is_err) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r)) return false;
    out = Value::boolean(!r->ok);
    return true;
}
RUNE_NATIVE(ok) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r)) return false;
    // An Err becomes None, and its payload is not passed on.
    out = r->ok ? make_some(r->value) : make_none();
    return true;
}
RUNE_NATIVE(unwrap) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r)) return false;
    if (r->ok) return out = r->value, true;
    std::string text = "Called `Result::unwrap()` on an `Err` value: ";
    // Appends the error in its debug form to the text already there, so the panic shows what the
    // Err held.
    debug(r->value, text);
    return vm.fail(err::panic(text));
}
RUNE_NATIVE(expect) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r)) return false;
    if (r->ok) return out = r->value, true;
    // The panic text is the caller's message in display form, a colon, then the error in debug
    // form: expect("open") starts it with "open: ". If the message can't be displayed, that
    // failure is returned instead.
    std::string text;
    if (!display(vm, a[1], text)) return false;
    text += ": ";
    debug(r->value, text);
    return vm.fail(err::panic(text));
}
RUNE_NATIVE(unwrap_or) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r)) return false;
    out = r->ok ? r->value : a[1];
    return true;
}
RUNE_NATIVE(unwrap_or_else) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r) || !arg_function(vm, a, 1)) return false;
    if (r->ok) return out = r->value, true;
    // The callback gets the error as its argument, unlike the one for Option, which is called with
    // none.
    return call1(vm, a[1], r->value, out);
}
RUNE_NATIVE(map) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r) || !arg_function(vm, a, 1)) return false;
    // An Err is passed on as the same handle, so no new object is made and the callback isn't run.
    // Its type was still checked above.
    if (!r->ok) return out = a[0], true;
    // Kept apart from `out` so that a failed callback leaves no half-made result there.
    Value v;
    if (!call1(vm, a[1], r->value, v)) return false;
    out = make_ok(std::move(v));
    return true;
}
RUNE_NATIVE(and_then) {
    VariantObj* r = nullptr;
    if (!self(vm, a, r) || !arg_function(vm, a, 1)) return false;
    if (!r->ok) return out = a[0], true;
    // The callback is expected to build the next Result itself: what it returns is handed on
    // unwrapped and unchecked.
    return call1(vm, a[1], r->value, out);
}

// `Ok` and `Err` as values (`results.map(Ok)`); direct calls compile to their own ops.
RUNE_NATIVE(ok_of) {
    out = make_ok(a[0]);
    return true;
}
RUNE_NATIVE(err_of) {
    out = make_err(a[0]);
    return true;
}

}  // namespace

void install_result(ContextBuilder& cx) {
    const TypeInfo& R = types::Result;
    ModuleBuilder m = cx.module("std::result");
    m.method(R, "is_ok", 1, is_ok).method(R, "is_err", 1, is_err).method(R, "ok", 1, ok);
    m.method(R, "unwrap", 1, unwrap).method(R, "expect", 2, expect).method(R, "unwrap_or", 2, unwrap_or);
    m.method(R, "unwrap_or_else", 2, unwrap_or_else).method(R, "map", 2, map).method(R, "and_then", 2, and_then);
    // `Ok` and `Err` have no receiver, so their count of 1 is the payload, while the 1 given for
    // methods such as `is_ok` is the receiver.
    m.associated(R, "Ok", 1, ok_of).associated(R, "Err", 1, err_of);
    install_comparisons(m, R, true);
    install_clone(m, R);
}

}  // namespace rune::stdlib
