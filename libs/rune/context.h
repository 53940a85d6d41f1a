#pragma once
// The runtime context: every native function, instance function and constant, keyed by
// hash. It is built once, then frozen and shared (read-only) by every VM and thread.
//
// Native functions are plain function pointers with a fixed signature, registered with
// their argument count; the VM checks the count before the call, so bodies only convert
// arguments. A native that fails raises the error on the VM and returns false.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rune/hash.h"
#include "rune/value.h"

namespace rune {

class Vm;

using NativeFn = bool (*)(Vm& vm, Value* args, uint32_t argc, Value& out);

struct NativeEntry {
    static constexpr int32_t kAnyArity = -1;
    Hash hash;
    std::string name;    // the item path, "::std::vec::Vec::push" or "::std::io::println"
    int32_t arity;       // counts the receiver of instance functions
    NativeFn fn;
};

class Context;

// Registers the items of one module path ("std::vec").
class ModuleBuilder {
public:
    // A free or associated function: `path::name`.
    ModuleBuilder& function(std::string_view name, int32_t arity, NativeFn fn);
    // An instance function of `type` (also reachable as `Type::name(receiver, ...)`).
    ModuleBuilder& method(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn);
    // An instance function under an explicit name hash (turbofish forms).
    ModuleBuilder& method(const TypeInfo& type, std::string_view name, Hash name_hash, int32_t arity, NativeFn fn);
    // An associated function of a type: `Type::name`.
    ModuleBuilder& associated(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn);
    ModuleBuilder& constant(std::string_view name, Value inline_value);

private:
    friend class ContextBuilder;
    ModuleBuilder(Context& context, std::string path) : context_(context), path_(std::move(path)) {}
    Context& context_;
    std::string path_;
};

class Context {
public:
    const NativeEntry* lookup(Hash hash) const {
        auto it = functions_.find(hash);
        return it == functions_.end() ? nullptr : &it->second;
    }
    // Constants registered by path hash (`i64::MAX`, `f64::consts::PI`), for the compiler.
    const Value* constant(Hash hash) const;
    // The whole standard library, with output going to the VM's sink.
    static std::shared_ptr<const Context> with_std();

private:
    friend class ModuleBuilder;
    friend class ContextBuilder;
    std::unordered_map<Hash, NativeEntry> functions_;
    std::unordered_map<Hash, Value> constants_;
};

class ContextBuilder {
public:
    ContextBuilder() : context_(std::make_unique<Context>()) {}
    ModuleBuilder module(std::string path) { return ModuleBuilder(*context_, std::move(path)); }
    // Registers the whole standard library.
    ContextBuilder& install_std();
    std::shared_ptr<const Context> build() { return std::move(context_); }

private:
    std::unique_ptr<Context> context_;
};

}  // namespace rune
