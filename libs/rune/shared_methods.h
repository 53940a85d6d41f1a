#pragma once
// Method sets that many types share (every iterator type has every iterator method: two thirds
// of the standard library's instance functions), kept as one list of methods per type. A
// type's entries are made all at once, on the first lookup of one of them, so a process holds
// the entries of the iterator types its scripts use rather than of all of them.
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rune/native_entry.h"
#include "rune/types.h"

namespace rune {

class SharedMethods {
public:
    struct Method {
        std::string_view name;
        Hash name_hash;  // turbofish forms (`collect::<Vec>`) have their own
        int32_t arity;
        NativeFn fn;
    };
    // Gives each of `types` every method of `methods`, by method hash and by path
    // (`Type::name`), as ModuleBuilder::method registers one. All must outlive the context.
    void add(std::span<const TypeInfo* const> types, std::span<const Method> methods);
    // Whether `hash` names a method of the set (by method or by path), without making it.
    bool names(Hash hash) const { return slot(hash) != nullptr; }
    // The entry that `hash` names by method or by path: made with its type's others the first
    // time, on whichever thread asks first.
    const NativeEntry* find(Hash hash) const;
    // Takes the method that `hash` names by method hash out of the set, for a registration of
    // the same name that must find it registered before it.
    std::optional<std::pair<const TypeInfo*, Method>> take(Hash method_hash);

private:
    struct Group {
        Group(const TypeInfo& t, std::span<const Method> m) : type(&t), methods(m) {}
        const TypeInfo* type;
        std::span<const Method> methods;
        mutable std::once_flag made;
        mutable std::vector<NativeEntry> entries;  // in the order of `methods`, once made
    };
    struct Slot {
        Hash hash;
        uint32_t group;
        uint32_t method;
        bool by_path;
    };
    const Slot* slot(Hash hash) const;
    std::deque<Group> groups_;
    std::vector<Slot> slots_;  // by hash
};

}  // namespace rune
