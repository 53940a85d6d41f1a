#pragma once
// The runtime context: every native function, instance function, constant and native
// type, keyed by hash. It is built once, then frozen and shared (read-only) by every VM
// and thread. The standard library registers through ModuleBuilder; host modules are
// built as a Module (module.h) and installed, which checks their names.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "rune/hash.h"
#include "rune/native.h"
#include "rune/output.h"
#include "rune/shared_methods.h"
#include "rune/value.h"

namespace rune {

class Context;
class Module;

// Registers the standard library's items of one module path ("std::vec").
class ModuleBuilder {
public:
    // A free or associated function: `path::name`.
    ModuleBuilder& function(std::string_view name, int32_t arity, NativeFn fn);
    // An instance function of `type` (also reachable as `Type::name(receiver, ...)`).
    ModuleBuilder& method(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn);
    // An instance function under an explicit name hash (turbofish forms).
    ModuleBuilder& method(const TypeInfo& type, std::string_view name, Hash name_hash, int32_t arity, NativeFn fn);
    // A pure instance function of `f64`: `fn` wraps `direct`, which method sites may call as is.
    ModuleBuilder& float_method(std::string_view name, NativeFn fn, double (*direct)(double));
    // Marks the `cmp` method of `i64`, installed before, as plain integer order.
    ModuleBuilder& i64_cmp_is_order();
    // Marks instance functions of `type`, installed before, as self-contained
    // (NativeEntry::self_contained), under both their method and path hashes.
    ModuleBuilder& self_contained(const TypeInfo& type, std::initializer_list<std::string_view> names);
    // Every method of `methods` on each of `types`, as `method` registers each, made on first
    // lookup (SharedMethods); all must outlive the context.
    ModuleBuilder& shared_methods(std::span<const TypeInfo* const> types, std::span<const SharedMethods::Method> methods);
    // Marks a self-contained instance function of `type`, marked before, as one whose common
    // case method sites work out themselves (NativeEntry::inline_method).
    ModuleBuilder& inline_method(const TypeInfo& type, std::string_view name, InlineMethod which);
    // An associated function of a type: `Type::name`.
    ModuleBuilder& associated(const TypeInfo& type, std::string_view name, int32_t arity, NativeFn fn);
    // The same under an explicit name hash (`VecDeque::from::<Vec>`).
    ModuleBuilder& associated(const TypeInfo& type, std::string_view name, Hash name_hash, int32_t arity, NativeFn fn);
    ModuleBuilder& constant(std::string_view name, Value inline_value);

private:
    friend class ContextBuilder;
    ModuleBuilder(Context& context, std::string path) : context_(context), path_(std::move(path)) {}
    // Registers a shared method that `method_hash` names before anything names it again, so
    // that the later registration replaces it as it replaces any method.
    void claim_shared(Hash method_hash);
    Context& context_;
    std::string path_;
};

class Context {
public:
    const NativeEntry* lookup(Hash hash) const {
        if (auto it = functions_.find(hash); it != functions_.end()) return &it->second;
        auto by_path = method_paths_.find(hash);
        return by_path == method_paths_.end() ? shared_methods_.find(hash) : by_path->second;
    }
    // Constants registered by path hash (`i64::MAX`, `f64::consts::PI`), for the compiler.
    const Value* constant(Hash hash) const;
    // Every native function by hash, with its documentation, for tools that list the API.
    // A host module's instance functions appear twice: by method hash and by path
    // (`Type::name`); the standard library's appear once, by method hash, and lookup finds
    // them by path too. The methods that the iterator types share (SharedMethods) are not
    // listed: lookup finds them.
    const std::unordered_map<Hash, NativeEntry>& functions() const { return functions_; }
    // Whether a host module (or a prefix of one) has this path hash: `ui` of `ui::Panel`.
    bool has_module(Hash hash) const { return modules_.contains(hash); }
    // Native types, by type hash or by C++ type; every one of them, for tools that list the API.
    const NativeType* type(Hash hash) const;
    const std::unordered_map<Hash, std::shared_ptr<const NativeType>>& types() const { return types_; }
    std::shared_ptr<const NativeType> native_type(const void* tag) const;
    template <typename T>
    std::shared_ptr<const NativeType> native_type() const { return native_type(&type_tag<T>); }
    // Where print!, println! and dbg! write when the VM has no sink of its own.
    const std::shared_ptr<OutputSink>& output() const { return output_; }
    // The whole standard library, with output going to the VM's sink.
    static std::shared_ptr<const Context> with_std();

private:
    friend class ModuleBuilder;
    friend class ContextBuilder;
    // Makes `a::b::c` and each of its prefixes known as a module path.
    void add_module_path(std::string_view path);
    // The entry a hash names, by method or by path, while the standard library is registered.
    NativeEntry& function_at(Hash hash);
    std::unordered_map<Hash, NativeEntry> functions_;
    // The standard library's instance functions by path (`Vec::len`): each points at its entry
    // by method hash, where a whole second entry took 200 bytes and a copy of its name.
    std::unordered_map<Hash, NativeEntry*> method_paths_;
    SharedMethods shared_methods_;
    std::unordered_map<Hash, Value> constants_;
    std::unordered_map<Hash, std::shared_ptr<const NativeType>> types_;
    std::unordered_map<const void*, std::shared_ptr<const NativeType>> types_by_tag_;
    std::unordered_set<Hash> modules_;
    std::shared_ptr<OutputSink> output_;
};

class ContextBuilder {
public:
    ContextBuilder() : context_(std::make_unique<Context>()) {}
    ModuleBuilder module(std::string path);
    // Registers the whole standard library.
    ContextBuilder& install_std();
    // Installs a host module. It fails, installing nothing, when the module recorded a
    // registration error or one of its names is already taken in the context.
    base::Result<void> install(Module module);
    // The sink of VMs that are given none (the host's output capture).
    ContextBuilder& output(std::shared_ptr<OutputSink> sink);
    std::shared_ptr<const Context> build() { return std::move(context_); }

private:
    std::unique_ptr<Context> context_;
};

}  // namespace rune
