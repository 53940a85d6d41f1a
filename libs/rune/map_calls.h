#pragma once
// The work of a HashMap's and a HashSet's lookups and removal once the receiver is known to be
// a map that may be read (written, for a removal): the natives run it after their checks, and
// a method site that holds one runs it itself (method_inline). Each returns false, having
// changed nothing, where the key cannot be hashed, with the reason in `error`.
#include <optional>
#include <string>

#include "rune/memory.h"
#include "rune/objects.h"
#include "rune/recycled.h"

namespace rune::map_calls {

// Whether `key` is in `m` (`contains_key`, a set's `contains`).
inline bool contains(const ValueMap& m, const Value& key, Value& out, std::string& error) {
    int64_t i{};
    if (!m.find(key, i, error)) return false;
    out = Value::boolean(i >= 0);
    return true;
}

// The value `key` holds in `m`, or null.
inline bool lookup(const ValueMap& m, const Value& key, const Value*& found, std::string& error) {
    int64_t i{};
    if (!m.find(key, i, error)) return false;
    found = i < 0 ? nullptr : &m.at(static_cast<size_t>(i)).second;
    return true;
}

// An Option of the value `key` holds in `m`.
inline bool get(const ValueMap& m, const Value& key, Recycled& recycled, Value& out, std::string& error) {
    const Value* found = nullptr;
    if (!lookup(m, key, found, error)) return false;
    recycled.option(out, found);
    return true;
}

// Removes `key` from the map `m` that `owner` holds, the value it held to `old`. Only a removal
// can close the map's gaps, which gives room back by moving to smaller buffers (closing them in
// place keeps the buffers), so only a removal that did that measures it again.
// `removal` of `m`'s, which `owner` holds, measured again where it moved the map's buffers.
template <typename Removal>
__attribute__((always_inline)) inline bool measured_removal(Heap* owner, ValueMap& m, Removal&& removal) {
    const size_t room = m.capacity();
    if (!removal()) return false;
    if (m.capacity() != room && memory::limited()) remeasure(owner);
    return true;
}

inline bool take(Heap* owner, ValueMap& m, const Value& key, std::optional<Value>& old, std::string& error) {
    return measured_removal(owner, m, [&] { return m.remove(key, old, error); });
}

// take's common case, inline (ValueMap::remove_at_place): false, having changed nothing, where
// the key is not an i64 that a map keyed by places holds, which take then works out.
__attribute__((always_inline)) inline bool take_at_place(Heap* owner, ValueMap& m, const Value& key, Value& old) {
    return measured_removal(owner, m, [&] __attribute__((always_inline)) { return m.remove_at_place(key, old); });
}

// Removes `key` as `take` does: a HashMap hands back an Option of the value removed, a set whether
// there was one.
template <bool Set>
inline bool remove(Heap* owner, ValueMap& m, const Value& key, Recycled& recycled, Value& out, std::string& error) {
    auto give = [&](const Value* old) {
        if constexpr (Set) out = Value::boolean(old != nullptr);
        else recycled.option(out, old);
    };
    if (Value old; take_at_place(owner, m, key, old)) return give(&old), true;
    std::optional<Value> old;
    if (!take(owner, m, key, old, error)) return false;
    give(old ? &*old : nullptr);
    return true;
}

}  // namespace rune::map_calls
