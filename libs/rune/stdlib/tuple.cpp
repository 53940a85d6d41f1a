// std::tuple::Tuple: fixed length, mutable elements; the unit value is the empty tuple.
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// The items of a tuple receiver, or none for unit.
bool self(Vm& vm, Value* a, std::span<const Value>& items) {
    // Unit is its own tag rather than a tuple object, so it has to be answered before the check
    // for Kind::Tuple.
    if (a[0].tag() == Tag::Unit) return items = {}, true;
    TupleObj* t = nullptr;
    if (!arg(vm, a, 0, Kind::Tuple, types::Tuple, t) || !ops::check_read(vm, a[0])) return false;
    // The span looks into the tuple's own storage, so it is good only while `a[0]` keeps that
    // tuple alive.
    items = t->items;
    return true;
}

RUNE_NATIVE(len) {
    std::span<const Value> items;
    if (!self(vm, a, items)) return false;
    out = Value::u64(items.size());
    return true;
}
RUNE_NATIVE(is_empty) {
    std::span<const Value> items;
    if (!self(vm, a, items)) return false;
    out = Value::boolean(items.empty());
    return true;
}
RUNE_NATIVE(get) {
    std::span<const Value> items;
    size_t i{};
    if (!self(vm, a, items) || !arg_index(vm, a, 1, i)) return false;
    // An index past the end is None rather than an error: on a pair, 1 gives the second item and 2
    // gives None. Only an argument that arg_index rejects fails the call.
    out = i < items.size() ? make_some(items[i]) : make_none();
    return true;
}
RUNE_NATIVE(iter) {
    std::span<const Value> items;
    if (!self(vm, a, items)) return false;
    // The iterator is made from the receiver value, not from the span, which is a local view.
    out = items.empty() ? iter_empty() : iter_sequence(a[0]);
    return true;
}

}  // namespace

void install_tuple(ContextBuilder& cx) {
    const TypeInfo& T = types::Tuple;
    ModuleBuilder m = cx.module("std::tuple");
    m.method(T, "len", 1, len).method(T, "is_empty", 1, is_empty).method(T, "get", 2, get);
    m.method(T, "iter", 1, iter).method(T, "into_iter", 1, iter);
    install_comparisons(m, T, true);
    install_clone(m, T);
}

}  // namespace rune::stdlib
