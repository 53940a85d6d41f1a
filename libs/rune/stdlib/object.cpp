// std::object::Object: string keys in insertion order.
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Resolves argument 0 to the object first and only then checks read access, so a handler that gets
// true can use `o` at once. On false the handler must return false without touching `o`.
bool self(Vm& vm, Value* a, ObjectObj*& o) { return arg_object(vm, a, 0, o) && ops::check_read(vm, a[0]); }
// Same order as `self`, but with the write check, so methods that change the map must start here.
bool self_mut(Vm& vm, Value* a, ObjectObj*& o) { return arg_object(vm, a, 0, o) && write_check(vm, a[0]); }

RUNE_NATIVE(new_object) {
    out = Value::adopt(new ObjectObj());
    return true;
}
RUNE_NATIVE(with_capacity) {
    size_t n{};
    if (!arg_index(vm, a, 0, n)) return false;
    out = Value::adopt(new ObjectObj());
    return true;
}
RUNE_NATIVE(len) {
    ObjectObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = Value::u64(o->map.size());
    return true;
}
RUNE_NATIVE(is_empty) {
    ObjectObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = Value::boolean(o->map.size() == 0);
    return true;
}
RUNE_NATIVE(insert) {
    ObjectObj* o = nullptr;
    StringObj* k = nullptr;
    if (!self_mut(vm, a, o) || !arg_string(vm, a, 1, k)) return false;
    // Both checks have passed by now, so the value is moved out of its argument slot only when the
    // insert really happens. What the map's insert hands back becomes the Option result.
    out = make_option(o->map.insert(k->s, std::move(a[2])));
    return true;
}
RUNE_NATIVE(remove) {
    ObjectObj* o = nullptr;
    StringObj* k = nullptr;
    if (!self_mut(vm, a, o) || !arg_string(vm, a, 1, k)) return false;
    out = make_option(o->map.remove(k->s));
    return true;
}
RUNE_NATIVE(get) {
    ObjectObj* o = nullptr;
    StringObj* k = nullptr;
    if (!self(vm, a, o) || !arg_string(vm, a, 1, k)) return false;
    Value* v = o->map.get(k->s);
    // A null pointer means the key is absent and gives None. A found entry is passed without a
    // move, so it stays in the map.
    out = v ? make_some(*v) : make_none();
    return true;
}
RUNE_NATIVE(contains_key) {
    ObjectObj* o = nullptr;
    StringObj* k = nullptr;
    if (!self(vm, a, o) || !arg_string(vm, a, 1, k)) return false;
    // `find` yields a position, not a flag: 0 is a hit on the first entry, and only a negative
    // result means absent.
    out = Value::boolean(o->map.find(k->s) >= 0);
    return true;
}
RUNE_NATIVE(clear) {
    ObjectObj* o = nullptr;
    if (!self_mut(vm, a, o)) return false;
    o->map.clear();
    return true;
}
// Shared body of `iter`, `keys` and `values`, which differ only in Mode. It passes on the Value
// `a[0]`, not the raw pointer `o`, which serves just for the check.
template <ObjectIterMode Mode>
bool iterate(Vm& vm, Value* a, Value& out) {
    ObjectObj* o = nullptr;
    if (!self(vm, a, o)) return false;
    out = iter_object(a[0], Mode);
    return true;
}
RUNE_NATIVE(iter) { return iterate<ObjectIterMode::Pairs>(vm, a, out); }
RUNE_NATIVE(keys) { return iterate<ObjectIterMode::Keys>(vm, a, out); }
RUNE_NATIVE(values) { return iterate<ObjectIterMode::Values>(vm, a, out); }

}  // namespace

void install_object(ContextBuilder& cx) {
    const TypeInfo& O = types::Object;
    ModuleBuilder m = cx.module("std::object");
    // The number is the argument count. Associated functions have no receiver, so `with_capacity`
    // counts 1 and reads its size from `a[0]`.
    m.associated(O, "new", 0, new_object).associated(O, "with_capacity", 1, with_capacity);
    // Method counts include the receiver: `insert` has 3, for the object in `a[0]`, the key in
    // `a[1]` and the value in `a[2]`.
    m.method(O, "len", 1, len).method(O, "is_empty", 1, is_empty).method(O, "insert", 3, insert);
    m.method(O, "remove", 2, remove).method(O, "get", 2, get).method(O, "contains_key", 2, contains_key);
    // `into_iter` reuses `iter`, so it also yields pairs and needs only read access.
    m.method(O, "clear", 1, clear).method(O, "iter", 1, iter).method(O, "into_iter", 1, iter);
    m.method(O, "keys", 1, keys).method(O, "values", 1, values);
    install_comparisons(m, O, false);
    install_clone(m, O);
}

}  // namespace rune::stdlib
