// std::collections::{HashMap, HashSet}, keyed by hashable values in insertion order.
#include "rune/map_calls.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Turns the error text from a map operation into a VM error. It returns the failure result of
// vm.fail, so natives can end with `operation || key_error(...)`.
bool key_error(Vm& vm, std::string error) { return vm.fail(VmError{ErrorKind::Other, std::move(error), {}, {}}); }

// Serves both types, since a HashMap and a HashSet object each keep a ValueMap in `map`. `m` is
// left pointing into the object behind a[0] and owns nothing, so it is good only while that object
// lives.
template <typename T, Kind K>
bool self(Vm& vm, Value* a, const TypeInfo& t, ValueMap*& m, bool write) {
    // The common case, a map no script holds for writing, checked inline; the calls below
    // raise the errors.
    if (a[0].is(K) && (write ? a[0].heap()->writable() : a[0].heap()->readable())) [[likely]] {
        m = &a[0].as<T>()->map;
        return true;
    }
    T* o = nullptr;
    // Reached when the kind is wrong or access is refused. The kind is tested first, because the
    // access check on the next line assumes the right object.
    if (!arg(vm, a, 0, K, t, o)) return false;
    if (!(write ? write_check(vm, a[0]) : ops::check_read(vm, a[0]))) return false;
    m = &o->map;
    return true;
}
// Asks for read access by default; a method that changes the map must pass true.
bool map_self(Vm& vm, Value* a, ValueMap*& m, bool write = false) {
    return self<HashMapObj, Kind::HashMap>(vm, a, types::HashMap, m, write);
}
bool set_self(Vm& vm, Value* a, ValueMap*& m, bool write = false) {
    return self<HashSetObj, Kind::HashSet>(vm, a, types::HashSet, m, write);
}

// Adds the pairs of an iterable to `m`. Items go in one at a time, so when a later one is refused
// the earlier ones stay: extend keeps them in the script's map, while from_iter drops its
// unfinished map.
bool pairs_into(Vm& vm, const Value& iterable, ValueMap& m) {
    Value it;
    std::vector<Value> items;
    // The iterable is drained into `items` before the first insert, so an iterator that fails
    // partway leaves the map as it was, and nothing is iterated while the map grows.
    if (!ops::into_iter(vm, iterable, it) || !drain(vm, it, items)) return false;
    std::string error;
    for (const Value& p : items) {
        // A pair must be a tuple of exactly two values; a tuple of three is refused by the same
        // error as a value of another type.
        if (!p.is(Kind::Tuple) || p.as<TupleObj>()->items.size() != 2)
            return vm.fail(err::expected_type(types::Tuple.name, p.type_name()));
        // insert() needs somewhere to put a displaced value; here it is dropped at the end of each
        // round.
        std::optional<Value> old;
        if (!m.insert(p.as<TupleObj>()->items[0], p.as<TupleObj>()->items[1], old, error)) return key_error(vm, error);
    }
    return true;
}

// The set form of pairs_into: drained first in the same way, then each item becomes a key.
bool values_into(Vm& vm, const Value& iterable, ValueMap& m) {
    Value it;
    std::vector<Value> items;
    if (!ops::into_iter(vm, iterable, it) || !drain(vm, it, items)) return false;
    std::string error;
    for (Value& v : items) {
        std::optional<Value> old;
        // A set has only keys, so an empty Value fills the value slot. The key can be moved
        // because `items` is a local list that is not read again.
        if (!m.insert(std::move(v), Value(), old, error)) return key_error(vm, error);
    }
    return true;
}

RUNE_NATIVE(map_new) {
    out = Value::adopt(new HashMapObj());
    return true;
}
// An empty map or set with room for `n` entries (at most a million, as a Vec's), measured once
// that room is made.
template <typename Map>
bool with_capacity(Vm& vm, Value* a, Value& out) {
    size_t n{};
    if (!arg_index(vm, a, 0, n)) return false;
    Value made = Value::adopt(new Map());
    // The request is capped before memory is reserved: asking for 5000000 entries reserves room
    // for 1048576. The capacity is a hint, so inserts may still take the map past it.
    made.as<Map>()->map.reserve(std::min<size_t>(n, 1u << 20));
    if (memory::limited()) made.heap()->measure();
    out = std::move(made);
    return true;
}

RUNE_NATIVE(map_with_capacity) { return with_capacity<HashMapObj>(vm, a, out); }
RUNE_NATIVE(map_from_iter) {
    auto* m = new HashMapObj();
    // `r` owns the new object from here on, and `m` stays usable through it. If filling fails, the
    // return lets the object go and `out` is never set.
    Value r = Value::adopt(m);
    if (!pairs_into(vm, a[0], m->map)) return false;
    out = std::move(r);
    return true;
}
RUNE_NATIVE(map_len) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m)) return false;
    out = Value::u64(m->size());
    return true;
}
RUNE_NATIVE(map_is_empty) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m)) return false;
    out = Value::boolean(m->size() == 0);
    return true;
}
RUNE_NATIVE(map_insert) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m, true)) return false;
    std::optional<Value> old;
    std::string error;
    // The key and value are passed without being moved, so the arguments in `a` remain as they
    // were.
    if (!m->insert(a[1], a[2], old, error)) return key_error(vm, error);
    // Self-contained (see install_collections): only a new key can grow the map's buffers.
    if (!old && memory::limited()) remeasure(a[0].heap());
    // `old` is set when the key was already present. On an empty map, inserting 1 under "a" gives
    // None; inserting 2 under "a" next gives Some(1).
    vm.recycled().option(out, old ? &*old : nullptr);
    return true;
}
RUNE_NATIVE(map_get) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m)) return false;
    std::string error;
    // A false result from the lookup is treated as a key error whose text is in `error`; the VM's
    // recycled objects are passed in for building the result.
    return map_calls::get(*m, a[1], vm.recycled(), out, error) || key_error(vm, error);
}
RUNE_NATIVE(map_contains_key) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m)) return false;
    std::string error;
    return map_calls::contains(*m, a[1], out, error) || key_error(vm, error);
}
RUNE_NATIVE(map_remove) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m, true)) return false;
    std::string error;
    // The map's heap object is passed along with the map so that the removal can measure it
    // itself. The template argument is false for maps and true in set_remove.
    return map_calls::remove<false>(a[0].heap(), *m, a[1], vm.recycled(), out, error) || key_error(vm, error);
}
RUNE_NATIVE(map_clear) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m, true)) return false;
    m->clear();
    return true;
}
template <int Mode>  // 0 pairs, 1 keys, 2 values
bool map_iterate(Vm& vm, Value* a, Value& out) {
    ValueMap* m = nullptr;
    if (!map_self(vm, a, m)) return false;
    std::vector<Value> items;
    items.reserve(m->size());
    // Copies the entries into a list, so the iterator walks the map as it stood at this call. For
    // entries a:1 and b:2, mode 0 gives (a, 1) and (b, 2), mode 1 gives a and b, and mode 2 gives
    // 1 and 2.
    for (const auto& [k, v] : m->entries()) items.push_back(Mode == 0 ? make_tuple({k, v}) : Mode == 1 ? k : v);
    out = iter_list(&types::HashMapIter, std::move(items), a[0]);
    return true;
}
RUNE_NATIVE(map_iter) { return map_iterate<0>(vm, a, out); }
RUNE_NATIVE(map_keys) { return map_iterate<1>(vm, a, out); }
RUNE_NATIVE(map_values) { return map_iterate<2>(vm, a, out); }
RUNE_NATIVE(map_extend) {
    ValueMap* m = nullptr;
    // Write access is settled before the iterable is run, so a refused map consumes nothing from
    // it.
    return map_self(vm, a, m, true) && pairs_into(vm, a[1], *m);
}

RUNE_NATIVE(set_new) {
    out = Value::adopt(new HashSetObj());
    return true;
}
RUNE_NATIVE(set_with_capacity) { return with_capacity<HashSetObj>(vm, a, out); }
RUNE_NATIVE(set_from_iter) {
    auto* s = new HashSetObj();
    Value r = Value::adopt(s);
    // As in map_from_iter, `r` owns the set while it is filled, and a bad item discards it.
    if (!values_into(vm, a[0], s->map)) return false;
    out = std::move(r);
    return true;
}
RUNE_NATIVE(set_len) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m)) return false;
    out = Value::u64(m->size());
    return true;
}
RUNE_NATIVE(set_is_empty) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m)) return false;
    out = Value::boolean(m->size() == 0);
    return true;
}
RUNE_NATIVE(set_insert) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m, true)) return false;
    std::optional<Value> old;
    std::string error;
    if (!m->insert(a[1], Value(), old, error)) return key_error(vm, error);
    if (!old && memory::limited()) remeasure(a[0].heap());  // as a HashMap's insert
    // True means the item was new: inserting 7 twice gives true, then false. The test is whether
    // `old` is set, not what it holds, since the values stored for a set are empty.
    out = Value::boolean(!old.has_value());
    return true;
}
RUNE_NATIVE(set_remove) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m, true)) return false;
    std::string error;
    return map_calls::remove<true>(a[0].heap(), *m, a[1], vm.recycled(), out, error) || key_error(vm, error);
}
RUNE_NATIVE(set_contains) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m)) return false;
    std::string error;
    return map_calls::contains(*m, a[1], out, error) || key_error(vm, error);
}
RUNE_NATIVE(set_clear) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m, true)) return false;
    m->clear();
    return true;
}
RUNE_NATIVE(set_iter) {
    ValueMap* m = nullptr;
    if (!set_self(vm, a, m)) return false;
    std::vector<Value> items;
    // Only the key of each entry is an item; the value slot is the empty filler. The list is a
    // copy, as for a map.
    for (const auto& e : m->entries()) items.push_back(e.first);
    out = iter_list(&types::HashSetIter, std::move(items), a[0]);
    return true;
}
RUNE_NATIVE(set_extend) {
    ValueMap* m = nullptr;
    // Items added before a refused one stay in the set, as with a map's extend.
    return set_self(vm, a, m, true) && values_into(vm, a[1], *m);
}

// difference, intersection and union: the items of the result, computed up front.
template <int Mode>  // 0 difference, 1 intersection, 2 union
bool set_op(Vm& vm, Value* a, Value& out) {
    ValueMap* x = nullptr;
    if (!set_self(vm, a, x)) return false;
    // The other operand must itself be a HashSet; a Vec or another iterable raises a type error
    // here.
    if (!a[1].is(Kind::HashSet)) return type_error(vm, 1, types::HashSet, a[1]);
    const ValueMap& y = a[1].as<HashSetObj>()->map;
    std::vector<Value> items;
    std::string error;
    for (const auto& e : x->entries()) {
        int64_t i{};
        // find() answers through `i`: a negative number means the key is absent, and zero or more
        // means it is present.
        y.find(e.first, i, error);
        // With {1, 2, 3} and {2, 3, 4}, mode 0 keeps 1, mode 1 keeps 2 and 3, and mode 2 keeps all
        // three. Results follow the order of the first set.
        if ((Mode == 0 && i < 0) || (Mode == 1 && i >= 0) || Mode == 2) items.push_back(e.first);
    }
    // The union still needs what only the second set has. Keys found in the first were added above
    // and are skipped, so the example adds just 4 and no item comes twice.
    if (Mode == 2)
        for (const auto& e : y.entries()) {
            int64_t i{};
            x->find(e.first, i, error);
            if (i < 0) items.push_back(e.first);
        }
    out = iter_list(&types::SetOpIter, std::move(items));
    return true;
}
RUNE_NATIVE(set_difference) { return set_op<0>(vm, a, out); }
RUNE_NATIVE(set_intersection) { return set_op<1>(vm, a, out); }
RUNE_NATIVE(set_union) { return set_op<2>(vm, a, out); }

// One function serves both types, so it tests the kind itself instead of using map_self or
// set_self. For any other value the error names HashMap as the expected type.
RUNE_NATIVE(capacity) {
    if (!a[0].is(Kind::HashMap) && !a[0].is(Kind::HashSet)) return type_error(vm, 0, types::HashMap, a[0]);
    const ValueMap& m = a[0].is(Kind::HashMap) ? a[0].as<HashMapObj>()->map : a[0].as<HashSetObj>()->map;
    out = Value::u64(m.capacity());
    return true;
}

}  // namespace

// Argument counts include the receiver, so `insert` is 3 for a map and 2 for a set. `iter` and
// `into_iter` share one function in both types, so `into_iter` leaves its collection filled.
void install_collections(ContextBuilder& cx) {
    const TypeInfo& M = types::HashMap;
    ModuleBuilder hm = cx.module("std::collections::hash_map");
    hm.associated(M, "new", 0, map_new).associated(M, "with_capacity", 1, map_with_capacity);
    hm.associated(M, "from_iter", 1, map_from_iter);
    hm.method(M, "len", 1, map_len).method(M, "is_empty", 1, map_is_empty).method(M, "capacity", 1, capacity);
    hm.method(M, "insert", 3, map_insert).method(M, "get", 2, map_get).method(M, "contains_key", 2, map_contains_key);
    hm.method(M, "remove", 2, map_remove).method(M, "clear", 1, map_clear).method(M, "iter", 1, map_iter);
    hm.method(M, "into_iter", 1, map_iter).method(M, "keys", 1, map_keys).method(M, "values", 1, map_values);
    hm.method(M, "extend", 2, map_extend);
    // What a loop over a map calls most. Keys are hashed and compared with no script code; a
    // lookup changes no buffer and hands back a value held or an Option of one (which holds no
    // buffer); an insert or a removal measures its map itself, and a removal hands back the value
    // the map held or lets it go.
    hm.self_contained(M, {"get", "contains_key", "insert", "remove"});
    // These names are also registered as ordinary methods above. `insert` is self-contained but
    // has no inline form here.
    hm.inline_method(M, "get", InlineMethod::MapGet).inline_method(M, "contains_key", InlineMethod::MapContainsKey);
    hm.inline_method(M, "remove", InlineMethod::MapRemove);
    install_comparisons(hm, M, false);
    install_clone(hm, M);

    const TypeInfo& S = types::HashSet;
    ModuleBuilder hs = cx.module("std::collections::hash_set");
    hs.associated(S, "new", 0, set_new).associated(S, "with_capacity", 1, set_with_capacity);
    hs.associated(S, "from_iter", 1, set_from_iter);
    hs.method(S, "len", 1, set_len).method(S, "is_empty", 1, set_is_empty).method(S, "capacity", 1, capacity);
    hs.method(S, "insert", 2, set_insert).method(S, "remove", 2, set_remove).method(S, "contains", 2, set_contains);
    hs.method(S, "clear", 1, set_clear).method(S, "iter", 1, set_iter).method(S, "into_iter", 1, set_iter);
    hs.method(S, "extend", 2, set_extend).method(S, "difference", 2, set_difference);
    hs.method(S, "intersection", 2, set_intersection).method(S, "union", 2, set_union);
    // `insert` and `remove` change the set, so they can be listed only because they measure it
    // themselves; `extend` runs an arbitrary iterable and is left out.
    hs.self_contained(S, {"contains", "insert", "remove"});
    hs.inline_method(S, "contains", InlineMethod::SetContains).inline_method(S, "remove", InlineMethod::SetRemove);
    install_comparisons(hs, S, false);
    install_clone(hs, S);
}

}  // namespace rune::stdlib
