#pragma once
// Calling the natives of the `math` and `table` modules the way the VM does: the VM checks
// the argument count, then the native converts its arguments or raises an error.
#include <string>
#include <variant>
#include <vector>

#include "mod_runtime/compile.h"
#include "mod_runtime/math_module.h"
#include "mod_runtime/table_module.h"
#include "rune/hash.h"

struct NativeCalls {
    std::shared_ptr<const rune::Context> context = []() -> std::shared_ptr<const rune::Context> {
        rune::ContextBuilder builder;
        builder.install_std();
        if (!mod_runtime::install_math_module(builder) || !mod_runtime::install_table_module(builder)) return nullptr;
        return builder.build();
    }();
    rune::Vm vm{context, mod_runtime::compile(context, mod_runtime::add_source("main", "pub fn main() {}", std::nullopt),
                                              nullptr)
                             ->vm->unit_handle()};

    // The result, or why the call was refused: "missing", "arity" or "raised".
    std::variant<rune::Value, std::string> call(std::string_view module, std::string_view name,
                                                std::vector<rune::Value> args) {
        const rune::NativeEntry* entry = context->lookup(rune::hash_path({module, name}));
        if (!entry) return std::string("missing");
        if (entry->arity != static_cast<int32_t>(args.size())) return std::string("arity");
        rune::Value out;
        if (!entry->invoke(vm, args.data(), static_cast<uint32_t>(args.size()), out)) return "raised";
        return out;
    }
};
