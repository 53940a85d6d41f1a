#include "rune/stdlib/traits.h"

#include "rune/stdlib/args.h"

namespace rune::stdlib {
namespace {

RUNE_NATIVE(eq) {
    bool r{};
    if (!ops::eq(vm, a[0], a[1], r)) return false;
    out = Value::boolean(r);
    return true;
}

RUNE_NATIVE(partial_cmp) {
    std::optional<Ordering> o;
    if (!ops::partial_cmp(vm, a[0], a[1], o)) return false;
    out = o ? make_some(Value::ordering(*o)) : make_none();
    return true;
}

RUNE_NATIVE(cmp) {
    Ordering o{};
    if (!ops::cmp(vm, a[0], a[1], o)) return false;
    out = Value::ordering(o);
    return true;
}

template <int Want, bool OrEqual>
bool relation(Vm& vm, Value* a, Value& out) {
    std::optional<Ordering> o;
    if (!ops::partial_cmp(vm, a[0], a[1], o)) return false;
    out = Value::boolean(o && (static_cast<int>(*o) == Want || (OrEqual && *o == Ordering::Equal)));
    return true;
}
RUNE_NATIVE(lt) { return relation<-1, false>(vm, a, out); }
RUNE_NATIVE(le) { return relation<-1, true>(vm, a, out); }
RUNE_NATIVE(gt) { return relation<1, false>(vm, a, out); }
RUNE_NATIVE(ge) { return relation<1, true>(vm, a, out); }

RUNE_NATIVE(max) {
    Ordering o{};
    if (!ops::cmp(vm, a[0], a[1], o)) return false;
    out = o == Ordering::Greater ? a[0] : a[1];
    return true;
}

RUNE_NATIVE(min) {
    Ordering o{};
    if (!ops::cmp(vm, a[0], a[1], o)) return false;
    out = o == Ordering::Greater ? a[1] : a[0];
    return true;
}

RUNE_NATIVE(clone) {
    if (!ops::check_read(vm, a[0])) return false;
    out = clone_value(a[0]);
    return true;
}

}  // namespace

void install_comparisons(ModuleBuilder& m, const TypeInfo& t, bool ordered) {
    m.method(t, "eq", 2, eq);
    if (!ordered) return;
    m.method(t, "partial_cmp", 2, partial_cmp).method(t, "cmp", 2, cmp);
    m.method(t, "lt", 2, lt).method(t, "le", 2, le).method(t, "gt", 2, gt).method(t, "ge", 2, ge);
    m.method(t, "max", 2, max).method(t, "min", 2, min);
}

void install_clone(ModuleBuilder& m, const TypeInfo& t) { m.method(t, "clone", 1, clone); }

}  // namespace rune::stdlib
