/*
 * Turns the VM's generic comparison and copy operations into script methods that a type can take
 * on. The natives pass their arguments to ops, return false as soon as that fails, and otherwise
 * convert the result into a script value. A type's installer calls install_comparisons and
 * install_clone, which register these natives on the type through its ModuleBuilder. The
 * comparison natives are listed in two tables, equality and ordering, so a type without an order
 * can take only the first.
 */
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
    // Two values without an order, such as a NaN and a number, give None and not an error.
    out = o ? make_some(Value::ordering(*o)) : make_none();
    return true;
}

RUNE_NATIVE(cmp) {
    Ordering o{};
    if (!ops::cmp(vm, a[0], a[1], o)) return false;
    out = Value::ordering(o);
    return true;
}

// `Want` is the Ordering value that makes the relation true, -1 for less and 1 for greater. A pair
// without an order makes all four relations false, so a false `lt` doesn't imply a true `ge`.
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

RUNE_NATIVE(clone) {
    if (!ops::check_read(vm, a[0])) return false;
    out = clone_value(a[0]);
    return true;
}

}  // namespace

bool native_max(Vm& vm, Value* a, uint32_t, Value& out) {
    Ordering o{};
    if (!ops::cmp(vm, a[0], a[1], o)) return false;
    // On a tie this returns the second argument and native_min the first, so the pair together
    // still gives back both values.
    out = o == Ordering::Greater ? a[0] : a[1];
    return true;
}

bool native_min(Vm& vm, Value* a, uint32_t, Value& out) {
    Ordering o{};
    if (!ops::cmp(vm, a[0], a[1], o)) return false;
    out = o == Ordering::Greater ? a[1] : a[0];
    return true;
}

const std::vector<TraitMethod>& equality_methods() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<TraitMethod> all = {{"eq", 2, eq}};
    return all;
}

const std::vector<TraitMethod>& ordering_methods() {
    static const std::vector<TraitMethod> all = {
        {"partial_cmp", 2, partial_cmp}, {"cmp", 2, cmp}, {"lt", 2, lt},          {"le", 2, le},
        {"gt", 2, gt},                   {"ge", 2, ge},   {"max", 2, native_max}, {"min", 2, native_min},
    };
    return all;
}

void install_comparisons(ModuleBuilder& m, const TypeInfo& t, bool ordered) {
    for (const TraitMethod& f : equality_methods()) m.method(t, f.name, 2, f.fn);
    if (!ordered) return;
    for (const TraitMethod& f : ordering_methods()) m.method(t, f.name, 2, f.fn);
}

void install_clone(ModuleBuilder& m, const TypeInfo& t) { m.method(t, "clone", 1, clone); }

}  // namespace rune::stdlib
