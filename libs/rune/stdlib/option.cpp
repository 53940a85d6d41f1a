// std::option::Option.
#include "rune/value_format.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Points `o` at the receiver in argument slot 0. The methods here return false as soon as this
// fails, so `o` is dereferenced only after the check has passed.
bool self(Vm& vm, Value* a, VariantObj*& o) { return arg(vm, a, 0, Kind::Option, types::Option, o); }

RUNE_NATIVE(is_some) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = Value::boolean(o->ok);
    return true;
}
RUNE_NATIVE(is_none) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = Value::boolean(!o->ok);
    return true;
}
RUNE_NATIVE(unwrap) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    if (!o->ok) return vm.fail(err::panic("Called `Option::unwrap()` on a `None` value"));
    out = o->value;
    return true;
}
RUNE_NATIVE(expect) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    // The message in a[1] is formatted only for None. If formatting it fails, that failure is
    // returned and the panic below is never raised.
    if (o->ok) return out = o->value, true;
    std::string text;
    if (!display(vm, a[1], text)) return false;
    return vm.fail(err::panic(text));
}
RUNE_NATIVE(unwrap_or) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = o->ok ? o->value : a[1];
    return true;
}
RUNE_NATIVE(unwrap_or_else) {
    VariantObj* o = nullptr;
    // The callback's type is checked before the variant, so a non-function argument fails even on
    // Some, where it would not have been called.
    if (!self(vm, a, o) || !arg_function(vm, a, 1)) return false;
    if (o->ok) return out = o->value, true;
    return vm.call_from_native(a[1], nullptr, 0, out);
}
RUNE_NATIVE(map) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o) || !arg_function(vm, a, 1)) return false;
    if (!o->ok) return out = make_none(), true;
    // The callback's result lands in a local first, so `out` is written only after the call has
    // succeeded.
    Value r;
    if (!call1(vm, a[1], o->value, r)) return false;
    out = make_some(std::move(r));
    return true;
}
RUNE_NATIVE(and_then) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o) || !arg_function(vm, a, 1)) return false;
    if (!o->ok) return out = make_none(), true;
    // The callback's result becomes the method's result as it is; nothing here wraps it or checks
    // that it is an Option.
    return call1(vm, a[1], o->value, out);
}
RUNE_NATIVE(ok_or) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = o->ok ? make_ok(o->value) : make_err(a[1]);
    return true;
}
RUNE_NATIVE(ok_or_else) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o) || !arg_function(vm, a, 1)) return false;
    if (o->ok) return out = make_ok(o->value), true;
    Value e;
    if (!vm.call_from_native(a[1], nullptr, 0, e)) return false;
    out = make_err(std::move(e));
    return true;
}
// Replaces the option with None in place: every handle sees it.
RUNE_NATIVE(take) {
    VariantObj* o = nullptr;
    // The one method here that changes its receiver, so it also needs write_check to pass before
    // the object is touched.
    if (!self(vm, a, o) || !write_check(vm, a[0])) return false;
    // The old payload must be moved out before the two lines below reset the object. None gives
    // None and leaves the receiver as None.
    out = o->ok ? make_some(std::move(o->value)) : make_none();
    o->ok = false;
    o->value = Value();
    return true;
}
// Option<Result<T, E>> to Result<Option<T>, E>.
RUNE_NATIVE(transpose) {
    VariantObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    // None becomes Ok(None) without a Result being asked for; only a payload that is present has
    // to be one.
    if (!o->ok) return out = make_ok(make_none()), true;
    if (!o->value.is(Kind::Result)) return vm.fail(err::expected_type(types::Result.name, o->value.type_name()));
    auto* r = o->value.as<VariantObj>();
    // Some(Ok(5)) becomes Ok(Some(5)), and Some(Err(e)) becomes Err(e) with the Some layer
    // dropped.
    out = r->ok ? make_ok(make_some(r->value)) : make_err(r->value);
    return true;
}
RUNE_NATIVE(iter) {
    VariantObj* o = nullptr;
    // `self` serves only as the type check here: the iterator is built from the handle in a[0],
    // not from `o`.
    return self(vm, a, o) && ops::into_iter(vm, a[0], out);
}

// `Some` as a value (`opts.map(Some)`); a direct call `Some(x)` compiles to its own op.
RUNE_NATIVE(some) {
    out = make_some(a[0]);
    return true;
}

}  // namespace

void install_option(ContextBuilder& cx) {
    const TypeInfo& O = types::Option;
    ModuleBuilder m = cx.module("std::option");
    // The counts include the receiver: `unwrap` takes 1 and `expect`, with its message, takes 2.
    // The associated `Some` has no receiver, so its 1 is the payload.
    m.method(O, "is_some", 1, is_some).method(O, "is_none", 1, is_none).method(O, "unwrap", 1, unwrap);
    m.method(O, "expect", 2, expect).method(O, "unwrap_or", 2, unwrap_or).method(O, "unwrap_or_else", 2, unwrap_or_else);
    m.method(O, "map", 2, map).method(O, "and_then", 2, and_then).method(O, "ok_or", 2, ok_or);
    m.method(O, "ok_or_else", 2, ok_or_else).method(O, "take", 1, take).method(O, "transpose", 1, transpose);
    m.method(O, "iter", 1, iter).method(O, "into_iter", 1, iter);
    // Each hands back the value the Option holds or the default it was given, as they are.
    m.self_contained(O, {"unwrap", "unwrap_or"});
    m.inline_method(O, "unwrap", InlineMethod::OptionUnwrap);
    m.associated(O, "Some", 1, some);
    install_comparisons(m, O, true);
    install_clone(m, O);
}

}  // namespace rune::stdlib
