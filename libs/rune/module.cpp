/*
 * Gathers a module's functions, constants and types in its own lists until a context takes them. A
 * registration first claims its hash in one set shared by the whole module; a taken hash records
 * an error and stores nothing. Entries live behind unique pointers, so the raw pointers held by
 * the item list, the aliases and FnMeta stay good as the lists grow. The trait methods come last,
 * since they read the protocols set on each type and give way to hashes already claimed.
 */
#include "rune/module.h"

#include "rune/ops.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/traits.h"

namespace rune {

// After a refused registration `entry_` is null, so a chain of these setters runs on without
// effect. Each setter replaces what an earlier call stored.
FnMeta& FnMeta::args(std::vector<std::string> names) {
    if (entry_) entry_->arg_names = std::move(names);
    return *this;
}

FnMeta& FnMeta::docs(std::vector<std::string> lines) {
    if (entry_) entry_->docs = std::move(lines);
    return *this;
}

FnMeta& FnMeta::kinds(std::vector<std::string> kinds) {
    if (entry_) entry_->arg_kinds = std::move(kinds);
    return *this;
}

FnMeta& FnMeta::returns(std::string kind) {
    if (entry_) entry_->returns = std::move(kind);
    return *this;
}

FnMeta& FnMeta::reserved(bool on) {
    if (entry_) entry_->reserved = on;
    return *this;
}

// The error stays recorded, so asking again gives the same answer.
base::Result<void> Module::status() const {
    if (error_) return base::fail(*error_);
    return {};
}

FnMeta Module::add_function(std::string path, int32_t arity, NativeCall call) {
    Hash h = hash_path_text(path);
    if (!claim(h)) {
        conflict(fmt::format("Function `{}` already exists with hash `{}`", path, hash_text(h)));
        return FnMeta(nullptr);
    }
    functions_.push_back(std::make_unique<NativeEntry>(NativeEntry{h, "::" + path, arity, nullptr, std::move(call)}));
    items_.push_back({std::move(path), functions_.back().get()});
    return FnMeta(functions_.back().get());
}

// The method is claimed by type and name, its `Type::name` path is not: the alias is only set
// aside here, so an associated function may still claim that path, before or after.
FnMeta Module::add_method(const TypeInfo& type, std::string_view name, int32_t arity, NativeCall call) {
    Hash h = hash_instance_fn(type.hash, hash_ident(name));
    if (!claim(h)) {
        conflict(fmt::format("Instance function `{}` already exists on type `{}`", name, type.name));
        return FnMeta(nullptr);
    }
    std::string path = type.name + "::" + std::string(name);
    functions_.push_back(std::make_unique<NativeEntry>(NativeEntry{h, "::" + path, arity, nullptr, call}));
    aliases_.emplace_back(
        std::make_unique<NativeEntry>(NativeEntry{hash_path_text(path), "::" + path, arity, nullptr, std::move(call)}),
        functions_.back().get());
    items_.push_back({std::move(path), functions_.back().get()});
    return FnMeta(functions_.back().get());
}

Module& Module::constant(std::string_view name, Value value) {
    std::string path = item_path(name);
    Hash h = hash_path_text(path);
    // Tested before the claim, so a refused heap value leaves its hash free.
    if (value.is_heap()) {
        // The context is shared between threads, and heap values are not.
        conflict(fmt::format("Constant `{}` must be a number, bool or char", path));
        return *this;
    }
    // Constants and functions both hash their path, so in module `math` a constant `lerp` collides
    // with a function `lerp`.
    if (!claim(h)) {
        conflict(fmt::format("Constant `{}` already exists with hash `{}`", path, hash_text(h)));
        return *this;
    }
    constants_.push_back(Constant{h, std::move(path), std::move(value)});
    return *this;
}

std::shared_ptr<NativeType> Module::add_type(std::string path, const void* tag) {
    auto type = std::make_shared<NativeType>();
    Hash h = hash_type(path);
    type->info = TypeInfo{h, path};
    type->tag = tag;
    if (!claim(h)) {
        conflict(fmt::format("Type `{}` already exists", path));
        return type;  // filled but never installed
    }
    // The list and the caller share one object, so fields and protocols added later through the
    // builder reach the module.
    types_.push_back(type);
    items_.push_back({std::move(path), nullptr});
    return type;
}

void Module::add_derived(const NativeType& type, std::string_view name, Hash name_hash, int32_t arity, NativeCall call) {
    // The type's own functions of these names win.
    Hash h = hash_instance_fn(type.info.hash, name_hash);
    // A taken hash is passed over without an error, unlike in add_method.
    if (!claim(h)) return;
    std::string path = type.info.name + "::" + std::string(name);
    functions_.push_back(std::make_unique<NativeEntry>(NativeEntry{h, "::" + path, arity, nullptr, call}));
    Hash by_path = hash_path_text(path);
    // The path is claimed separately: a type with its own associated `eq` keeps `Type::eq` and
    // still gains `eq` as a method.
    if (claim(by_path))
        functions_.push_back(
            std::make_unique<NativeEntry>(NativeEntry{by_path, "::" + path, arity, nullptr, std::move(call)}));
}

void Module::add_trait_methods() {
    for (const auto& type : types_) {
        if (type->protocol(Protocol::Next)) {
            for (const stdlib::IteratorMethod& m : stdlib::iterator_methods()) {
                // The receiver becomes the iterator that walks it.
                add_derived(*type, m.name, m.name_hash, m.arity, [fn = m.fn](Vm& vm, Value* args, uint32_t argc, Value& out) {
                    Value it;
                    // The iterator is built aside, so a failure returns before the receiver's slot
                    // is overwritten.
                    if (!ops::into_iter(vm, args[0], it)) return false;
                    args[0] = std::move(it);
                    return fn(vm, args, argc, out);
                });
            }
        }
        // Equality and ordering are tested apart: PARTIAL_CMP alone brings no `eq`.
        if (type->protocol(Protocol::PartialEq))
            for (const stdlib::TraitMethod& m : stdlib::equality_methods())
                add_derived(*type, m.name, hash_ident(m.name), m.arity, m.fn);
        if (type->protocol(Protocol::PartialCmp))
            for (const stdlib::TraitMethod& m : stdlib::ordering_methods())
                add_derived(*type, m.name, hash_ident(m.name), m.arity, m.fn);
    }
}

}  // namespace rune
