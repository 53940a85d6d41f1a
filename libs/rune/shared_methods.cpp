/*
 * Finds native entries by hash but builds them only when one is asked for. `add` files two slots
 * for each type and method, by instance hash and by path hash, and sorts them for the binary
 * search in `slot`. `take` drops slots but leaves the group, so the indices in other slots stay
 * valid.
 */
#include "rune/shared_methods.h"

#include <algorithm>

#include "rune/hash_append.h"

namespace rune {

void SharedMethods::add(std::span<const TypeInfo* const> types, std::span<const Method> methods) {
    for (const TypeInfo* type : types) {
        const auto group = static_cast<uint32_t>(groups_.size());
        groups_.emplace_back(*type, methods);
        const Hash path = hash_path_text(type->name);
        for (uint32_t i = 0; i < methods.size(); ++i) {
            slots_.push_back({hash_instance_fn(type->hash, methods[i].name_hash), group, i, false});
            slots_.push_back({hash_path_append(path, methods[i].name_hash), group, i, true});
        }
    }
    std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return a.hash < b.hash; });
}

const SharedMethods::Slot* SharedMethods::slot(Hash hash) const {
    auto it = std::lower_bound(slots_.begin(), slots_.end(), hash, [](const Slot& s, Hash h) { return s.hash < h; });
    return it != slots_.end() && it->hash == hash ? &*it : nullptr;
}

const NativeEntry* SharedMethods::find(Hash hash) const {
    const Slot* s = slot(hash);
    if (!s) return nullptr;
    const Group& g = groups_[s->group];
    // Concurrent first lookups wait here until the entries are complete. They are filled once, in
    // the order of `methods`, so `s->method` indexes them and returned pointers stay valid.
    std::call_once(g.made, [&g] {
        g.entries.reserve(g.methods.size());
        for (const Method& m : g.methods)
            g.entries.push_back(NativeEntry{hash_instance_fn(g.type->hash, m.name_hash),
                                            g.type->name + "::" + std::string(m.name), m.arity, m.fn});
    });
    return &g.entries[s->method];
}

std::optional<std::pair<const TypeInfo*, SharedMethods::Method>> SharedMethods::take(Hash method_hash) {
    const Slot* s = slot(method_hash);
    if (!s || s->by_path) return std::nullopt;
    const Group& g = groups_[s->group];
    // Copied first, because `s` points into `slots_`, which the erase shifts.
    const uint32_t group = s->group, method = s->method;
    // Removes both the hash slot and the path slot.
    std::erase_if(slots_, [&](const Slot& x) { return x.group == group && x.method == method; });
    return std::pair{g.type, g.methods[method]};
}

}  // namespace rune
