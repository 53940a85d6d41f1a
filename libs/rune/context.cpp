/*
 * Fills and reads the hash-keyed tables of a Context. ModuleBuilder writes into them directly, and
 * a name registered again replaces the earlier one, whereas ContextBuilder::install checks a whole
 * Module against the tables and adds it only if nothing clashes. A method lives in functions_
 * under its method hash, and method_paths_ points at the same entry under its path hash. Flags are
 * set on existing entries, so they must follow registration; registering again replaces the entry,
 * flags included.
 */
#include "rune/context.h"
#include "rune/hash_append.h"

#include <algorithm>

#include <fmt/format.h>

#include "rune/module.h"
#include "rune/stdlib/modules.h"
#include "rune/types.h"

namespace rune {
namespace {
// Builds the full item name with a leading `::`: `std::vec` and `new` give `::std::vec::new`, and
// an empty path gives `::new` without a doubled separator.
std::string join(std::string_view a, std::string_view b) {
    std::string out = "::";
    out += a;
    if (!a.empty()) out += "::";
    out += b;
    return out;
}
}  // namespace

ModuleBuilder& ModuleBuilder::function(std::string_view name, int32_t arity, NativeFn fn) {
    std::string full = join(path_, name);
    Hash h = hash_path_text(full);
    context_.functions_[h] = NativeEntry{h, std::move(full), arity, fn};
    return *this;
}

ModuleBuilder& ModuleBuilder::method(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn) {
    return method(type, name, hash_ident(name), arity, fn);
}

ModuleBuilder& ModuleBuilder::method(const TypeInfo& type, std::string_view name, Hash name_hash, int32_t arity,
                                     NativeFn fn) {
    Hash h = hash_instance_fn(type.hash, name_hash);
    claim_shared(h);
    // Called by path (`Iter::collect::<Object>(it)`), a turbofish form keeps its parameters.
    Hash by_path = hash_path_append(hash_path_text(type.name), name_hash);
    NativeEntry made{h, type.name + "::" + std::string(name), arity, fn};
    // A method registered again (a float's own `max` over the generic comparison) replaces it,
    // by path as well as by method: `f64::max(a, b)` and `a.max(b)` are one function.
    auto [entry, added] = context_.functions_.try_emplace(h, std::move(made));
    // try_emplace leaves its arguments unmoved when the key exists, so `made` is still whole here.
    // Assigning in place keeps the entry's address, which method_paths_ may already hold.
    if (!added) entry->second = std::move(made);
    // Pointers to unordered_map elements survive rehashing, so this one stays valid as functions_
    // grows.
    context_.method_paths_.try_emplace(by_path, &entry->second);
    return *this;
}

// The call to method comes back here with the same hash, so the recursion ends only because take
// no longer yields a method it has handed out.
void ModuleBuilder::claim_shared(Hash method_hash) {
    if (auto shared = context_.shared_methods_.take(method_hash)) {
        const auto& [type, m] = *shared;
        method(*type, m.name, m.name_hash, m.arity, m.fn);
    }
}

ModuleBuilder& ModuleBuilder::shared_methods(std::span<const TypeInfo* const> types,
                                             std::span<const SharedMethods::Method> methods) {
    // A type that has one of these names already takes them one by one, so that each replaces
    // the earlier as a method and keeps it under its path.
    std::vector<const TypeInfo*> shared;
    for (const TypeInfo* type : types) {
        const bool named_before = std::ranges::any_of(methods, [&](const SharedMethods::Method& m) {
            const Hash h = hash_instance_fn(type->hash, m.name_hash);
            return context_.functions_.contains(h) || context_.shared_methods_.names(h);
        });
        if (!named_before) {
            shared.push_back(type);
            continue;
        }
        // The whole list is registered for this type, not just the clashing names: a type with its
        // own `max`, given `min` and `max`, gets both here.
        for (const SharedMethods::Method& m : methods) method(*type, m.name, m.name_hash, m.arity, m.fn);
    }
    context_.shared_methods_.add(shared, methods);
    return *this;
}

ModuleBuilder& ModuleBuilder::float_method(std::string_view name, NativeFn fn, double (*direct)(double)) {
    method(types::F64, name, 1, fn);
    // Set after method, which would reset it by replacing the entry; registering the name again
    // later resets it as well.
    context_.functions_[hash_instance_fn(types::F64.hash, hash_ident(name))].on_f64 = direct;
    return *this;
}

ModuleBuilder& ModuleBuilder::i64_cmp_is_order() {
    context_.functions_.at(hash_instance_fn(types::I64.hash, hash_ident("cmp"))).orders_i64 = true;
    return *this;
}

ModuleBuilder& ModuleBuilder::self_contained(const TypeInfo& type, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        // function_at does not search the shared methods, so one still waiting there must become
        // an entry first.
        claim_shared(hash_instance_fn(type.hash, hash_ident(name)));
        context_.function_at(hash_instance_fn(type.hash, hash_ident(name))).self_contained = true;
        // For a plain method this reaches the same entry through method_paths_; an associated
        // function under the same path is found first and has an entry of its own.
        context_.function_at(hash_path_append(hash_path_text(type.name), hash_ident(name))).self_contained = true;
    }
    return *this;
}

ModuleBuilder& ModuleBuilder::inline_method(const TypeInfo& type, std::string_view name, InlineMethod which) {
    context_.functions_.at(hash_instance_fn(type.hash, hash_ident(name))).inline_method = which;
    return *this;
}

ModuleBuilder& ModuleBuilder::associated(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn) {
    return associated(type, name, hash_ident(name), arity, fn);
}

ModuleBuilder& ModuleBuilder::associated(const TypeInfo& type, std::string_view name, Hash name_hash, int32_t arity,
                                         NativeFn fn) {
    // The hash comes from the type's name, not from path_. Lookup tries functions_ first, so an
    // associated function hides a method of the same path.
    Hash h = hash_path_append(hash_path_text(type.name), name_hash);
    context_.functions_[h] = NativeEntry{h, type.name + "::" + std::string(name), arity, fn};
    return *this;
}

ModuleBuilder& ModuleBuilder::constant(std::string_view name, Value v) {
    context_.constants_[hash_path_text(join(path_, name))] = v;
    return *this;
}

NativeEntry& Context::function_at(Hash hash) {
    if (auto it = functions_.find(hash); it != functions_.end()) return it->second;
    return *method_paths_.at(hash);
}

void Context::add_module_path(std::string_view path) {
    for (size_t end = 0; !path.empty() && end != std::string_view::npos;) {
        // For `std::vec` the first search gives 3 and inserts `std`; the next starts at 5, past
        // the separator, finds npos and inserts the whole path, which ends the loop.
        end = path.find("::", end + (end ? 2 : 0));
        modules_.insert(hash_path_text(path.substr(0, end)));
    }
}

ModuleBuilder ContextBuilder::module(std::string path) {
    context_->add_module_path(path);
    return ModuleBuilder(*context_, std::move(path));
}

const Value* Context::constant(Hash hash) const {
    auto it = constants_.find(hash);
    return it == constants_.end() ? nullptr : &it->second;
}

const NativeType* Context::type(Hash hash) const {
    auto it = types_.find(hash);
    return it == types_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const NativeType> Context::native_type(const void* tag) const {
    auto it = types_by_tag_.find(tag);
    return it == types_by_tag_.end() ? nullptr : it->second;
}

base::Result<void> ContextBuilder::install(Module m) {
    TRY_VOID(m.status());
    m.add_trait_methods();
    Context& cx = *context_;
    // A hash is taken whatever kind of item holds it, and lookup also covers method paths and
    // shared methods.
    auto taken = [&](Hash h) { return cx.lookup(h) || cx.constants_.contains(h) || cx.types_.contains(h); };
    // Everything is checked before anything is installed, so a failed install leaves the
    // context as it was.
    for (const auto& t : m.types_) {
        if (taken(t->info.hash)) return base::fail(fmt::format("Type `{}` already exists", t->info.name));
        if (cx.types_by_tag_.contains(t->tag))
            return base::fail(fmt::format("Type `{}` is already registered under another name", t->info.name));
    }
    for (const auto& f : m.functions_)
        if (taken(f->hash)) return base::fail(fmt::format("Function `{}` already exists with hash `{}`", f->name.substr(2), hash_text(f->hash)));
    for (const auto& c : m.constants_)
        if (taken(c.hash)) return base::fail(fmt::format("Constant `{}` already exists with hash `{}`", c.path, hash_text(c.hash)));
    cx.add_module_path(m.path());
    for (auto& f : m.functions_) cx.functions_.emplace(f->hash, std::move(*f));
    // Needs the loop above to have run: at throws unless the method is installed. An alias whose
    // hash is already present is dropped in favour of the existing entry.
    for (auto& [alias, method] : m.aliases_) {
        alias->arg_names = cx.functions_.at(method->hash).arg_names;
        alias->docs = cx.functions_.at(method->hash).docs;
        alias->arg_kinds = cx.functions_.at(method->hash).arg_kinds;
        alias->returns = cx.functions_.at(method->hash).returns;
        cx.functions_.try_emplace(alias->hash, std::move(*alias));
    }
    for (auto& c : m.constants_) cx.constants_.emplace(c.hash, std::move(c.value));
    for (auto& t : m.types_) {
        // The type name as a value: `x is Mesh`, and paths through the type (`Mesh::new`).
        cx.constants_.emplace(t->info.hash, Value::type(t->info.hash));
        cx.types_.emplace(t->info.hash, t);
        cx.types_by_tag_.emplace(t->tag, t);
    }
    return {};
}

ContextBuilder& ContextBuilder::output(std::shared_ptr<OutputSink> sink) {
    context_->output_ = std::move(sink);
    return *this;
}

// Belongs before install: ModuleBuilder overwrites an existing name silently, while install
// reports the clash.
ContextBuilder& ContextBuilder::install_std() {
    stdlib::install_all(*this);
    return *this;
}

std::shared_ptr<const Context> Context::with_std() {
    // Built on the first call, once even when threads race, and shared by later callers.
    static const std::shared_ptr<const Context> shared = ContextBuilder().install_std().build();
    return shared;
}

}  // namespace rune
