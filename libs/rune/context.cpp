#include "rune/context.h"

#include "rune/stdlib/modules.h"

namespace rune {
namespace {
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
    std::string full = type.name + "::" + std::string(name);
    Hash h = hash_instance_fn(type.hash, name_hash);
    context_.functions_[h] = NativeEntry{h, full, arity, fn};
    Hash by_path = hash_path_text(full);
    context_.functions_.try_emplace(by_path, NativeEntry{by_path, std::move(full), arity, fn});
    return *this;
}

ModuleBuilder& ModuleBuilder::associated(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn) {
    std::string full = type.name + "::" + std::string(name);
    Hash h = hash_path_text(full);
    context_.functions_[h] = NativeEntry{h, std::move(full), arity, fn};
    return *this;
}

ModuleBuilder& ModuleBuilder::constant(std::string_view name, Value v) {
    context_.constants_[hash_path_text(join(path_, name))] = v;
    return *this;
}

const Value* Context::constant(Hash hash) const {
    auto it = constants_.find(hash);
    return it == constants_.end() ? nullptr : &it->second;
}

ContextBuilder& ContextBuilder::install_std() {
    stdlib::install_all(*this);
    return *this;
}

std::shared_ptr<const Context> Context::with_std() {
    static const std::shared_ptr<const Context> shared = ContextBuilder().install_std().build();
    return shared;
}

}  // namespace rune
