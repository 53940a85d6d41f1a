#pragma once
// Host modules: native functions with argument names and documentation lines, constants
// and native types, built declaratively and installed into a context.
//
//     rune::Module m("math");
//     m.function("lerp", [](double a, double b, double t) { return (b - a) * t + a; })
//         .args({"a", "b", "t"})
//         .docs({" Linear interpolation."});
//     auto mesh = m.type<Mesh>("Mesh");
//     mesh.associated("new", [] { return Mesh{}; });
//     mesh.method("vertex", [](Mesh& self, double x, double y, double z) { ... });
//     mesh.getter("count", [](const Mesh& self) { return self.count; });
//     TRY_VOID(m.status());
//
// A name registered twice records an error; the first error is kept, reported by
// status() and by the install, which then installs nothing.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rune/bind.h"
#include "rune/context.h"

namespace rune {

// Metadata of a registered function, set after registration.
class FnMeta {
public:
    explicit FnMeta(NativeEntry* entry) : entry_(entry) {}
    FnMeta& args(std::vector<std::string> names);
    FnMeta& docs(std::vector<std::string> lines);
    FnMeta& kinds(std::vector<std::string> kinds);  // set by the typed registrations
    FnMeta& returns(std::string kind);              // the same
    FnMeta& reserved(bool on);                      // see NativeEntry::reserved

private:
    NativeEntry* entry_;  // null when the registration failed
};

template <typename T>
class TypeBuilder;

class Module {
public:
    Module() = default;  // the root module, without a path
    explicit Module(std::string path) : path_(std::move(path)) {}
    Module(Module&&) = default;
    Module& operator=(Module&&) = default;

    const std::string& path() const { return path_; }
    // The first registration error, if any.
    base::Result<void> status() const;

    // A typed function; the arity comes from the signature.
    template <typename F>
    FnMeta function(std::string_view name, F f) {
        auto [call, arity] = bind::wrap(std::move(f));
        return add_function(item_path(name), arity, std::move(call))
            .kinds(bind::arg_kinds<F>())
            .returns(bind::return_kind<F>());
    }
    // A raw function (Vm&, Value* args, uint32_t argc, Value& out) -> bool; kAnyArity takes
    // any number of arguments.
    FnMeta raw_function(std::string_view name, int32_t arity, NativeCall call) {
        return add_function(item_path(name), arity, std::move(call));
    }
    // A constant value; inline values (numbers, bools, chars) are what scripts can load.
    Module& constant(std::string_view name, Value value);

    template <typename T>
    TypeBuilder<T> type(std::string_view name);

    // An instance function of a type by its name, for a type that another part of the same
    // module registers (before or after): `f` takes the receiver first, as for TypeBuilder.
    template <typename F>
    FnMeta method(const TypeInfo& type, std::string_view name, F f) {
        auto [call, arity] = bind::wrap(std::move(f));
        return add_method(type, name, arity, std::move(call))
            .kinds(bind::arg_kinds<F>())
            .returns(bind::return_kind<F>());
    }
    FnMeta raw_method(const TypeInfo& type, std::string_view name, int32_t arity, NativeCall call) {
        return add_method(type, name, arity, std::move(call));
    }

    // One registered item, for tools and tests that list a module: a type (no entry) or a
    // function or instance function with its argument names and documentation lines.
    struct Item {
        std::string path;  // "held", "Button::held", "Button"
        const NativeEntry* entry = nullptr;
    };
    // Every item registered so far, in registration order; refused items are not listed.
    const std::vector<Item>& items() const { return items_; }

private:
    friend class ContextBuilder;
    template <typename T>
    friend class TypeBuilder;

    std::string item_path(std::string_view name) const {
        return path_.empty() ? std::string(name) : path_ + "::" + std::string(name);
    }
    FnMeta add_function(std::string path, int32_t arity, NativeCall call);
    FnMeta add_method(const TypeInfo& type, std::string_view name, int32_t arity, NativeCall call);
    std::shared_ptr<NativeType> add_type(std::string path, const void* tag);
    // The traits a type's protocols imply: with NEXT the Iterator methods, with PARTIAL_EQ
    // `eq`, with PARTIAL_CMP the ordering methods; each unless the type defines it.
    void add_trait_methods();
    void add_derived(const NativeType& type, std::string_view name, Hash name_hash, int32_t arity, NativeCall call);
    void conflict(std::string message) {
        if (!error_) error_ = std::move(message);
    }
    bool claim(Hash hash) { return hashes_.insert(hash).second; }

    struct Constant {
        Hash hash;
        std::string path;
        Value value;
    };

    std::string path_;
    std::vector<std::unique_ptr<NativeEntry>> functions_;
    // Paths under which instance functions are also callable (`Type::name`); skipped
    // where the path is taken, as by an associated function of the same name.
    // Each alias is kept with its method, whose metadata it copies when installed.
    std::vector<std::pair<std::unique_ptr<NativeEntry>, const NativeEntry*>> aliases_;
    std::vector<Constant> constants_;
    std::vector<std::shared_ptr<NativeType>> types_;
    std::unordered_set<Hash> hashes_;
    std::vector<Item> items_;
    std::optional<std::string> error_;
};

// Registers the functions, fields and protocols of one native type.
template <typename T>
class TypeBuilder {
public:
    const TypeInfo& info() const { return type_->info; }

    // An instance function; the first parameter is the receiver (`const T&` or `T&`).
    template <typename F>
    FnMeta method(std::string_view name, F f) {
        auto [call, arity] = bind::wrap(std::move(f));
        return module_.add_method(type_->info, name, arity, std::move(call))
            .kinds(bind::arg_kinds<F>())
            .returns(bind::return_kind<F>());
    }
    // An associated function, `Type::name(...)`.
    template <typename F>
    FnMeta associated(std::string_view name, F f) {
        auto [call, arity] = bind::wrap(std::move(f));
        return module_.add_function(type_->info.name + "::" + std::string(name), arity, std::move(call))
            .kinds(bind::arg_kinds<F>())
            .returns(bind::return_kind<F>());
    }
    // A field function per (protocol, field): GET takes the receiver; SET and the compound
    // forms take the receiver and the operand.
    template <typename F>
    TypeBuilder& field_fn(FieldProtocol p, std::string_view field, F f) {
        auto [call, arity] = bind::wrap(std::move(f));
        auto& slot = type_->fields[std::string(field)].fns[static_cast<size_t>(p)];
        if (slot) {
            module_.conflict(fmt::format("Field function `{}` for field `{}` already exists on type `{}`",
                                         field_protocol_text(p), field, type_->info.name));
            return *this;
        }
        slot = std::make_unique<NativeEntry>(
            NativeEntry{0, type_->info.name + "." + std::string(field), arity, nullptr, std::move(call)});
        return *this;
    }
    template <typename F>
    TypeBuilder& getter(std::string_view field, F f) { return field_fn(FieldProtocol::Get, field, std::move(f)); }
    template <typename F>
    TypeBuilder& setter(std::string_view field, F f) { return field_fn(FieldProtocol::Set, field, std::move(f)); }

    // An operator or other protocol: binary ones take (receiver, operand).
    template <typename F>
    TypeBuilder& protocol(Protocol p, F f) {
        auto [call, arity] = bind::wrap(std::move(f));
        auto& slot = type_->protocols[static_cast<size_t>(p)];
        if (slot) {
            module_.conflict(fmt::format("Protocol function `{}` already exists on type `{}`", protocol_text(p),
                                         type_->info.name));
            return *this;
        }
        // `x.clone()` is the same function as `clone(x)`.
        if (p == Protocol::Clone) module_.add_method(type_->info, "clone", arity, call);
        slot = std::make_unique<NativeEntry>(NativeEntry{0, type_->info.name, arity, nullptr, std::move(call)});
        return *this;
    }
    // HASH, from a key function returning plain data (numbers, text, tuples of those):
    // objects hash and compare as map keys by their keys.
    template <typename F>
    TypeBuilder& hash(F f) {
        if (type_->key) {
            module_.conflict(fmt::format("Protocol function `HASH` already exists on type `{}`", type_->info.name));
            return *this;
        }
        type_->key = [f = std::move(f)](const Heap& h) { return bind::to_key(f(static_cast<const NativeObj<T>&>(h).value)); };
        return *this;
    }
    // DISPLAY_FMT from a text function.
    template <typename F>
    TypeBuilder& display(F f) {
        return protocol(Protocol::DisplayFmt, [f = std::move(f)](const T& self) { return std::string(f(self)); });
    }
    // DEBUG_FMT: Debug needs no VM, so the text comes from the object as it is.
    template <typename F>
    TypeBuilder& debug(F f) {
        type_->debug = [f = std::move(f)](const Heap& h, std::string& out) {
            out += f(static_cast<const NativeObj<T>&>(h).value);
        };
        return *this;
    }
    // The declared list of field names, for tools.
    TypeBuilder& fields(std::vector<std::string> names) {
        type_->field_names = std::move(names);
        return *this;
    }
    // What fields hold, by name, for tools: one sentence each.
    TypeBuilder& meanings(std::vector<std::pair<std::string, std::string>> meanings) {
        for (auto& [field, meaning] : meanings) type_->field_meanings[std::move(field)] = std::move(meaning);
        return *this;
    }

private:
    friend class Module;
    TypeBuilder(Module& m, std::shared_ptr<NativeType> t) : module_(m), type_(std::move(t)) {}
    Module& module_;
    std::shared_ptr<NativeType> type_;
};

template <typename T>
TypeBuilder<T> Module::type(std::string_view name) {
    return TypeBuilder<T>(*this, add_type(item_path(name), &type_tag<T>));
}

}  // namespace rune
