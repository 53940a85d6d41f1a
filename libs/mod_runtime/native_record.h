#pragma once
// The one form in which every script module registers what a mod can call: a record with the
// function's name, its argument names, the kinds they take and its documentation lines (the
// first says what it does and returns), so that the reference and the editor's hints read the
// same words for every module.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rune/bind.h"
#include "rune/module.h"
#include "rune/native.h"

namespace mod_runtime {

// The registration record of one native function or method.
struct NativeFn {
    std::string name;
    std::vector<std::string> args;  // `self` first for a method
    std::vector<std::string> docs;  // each line begins with one space
    rune::NativeCall call;
    int32_t arity = 0;
    std::vector<std::string> kinds;  // what each argument takes, for the reference
    std::string returns;             // "Option" when it returns one, for the reference
    bool built_in_only = false;      // refused to all but the built-in @morvic mods
};

// A record whose handler converts the arguments for `body`'s parameters and its result back.
template <typename F>
NativeFn native(std::string name, std::vector<std::string> args, std::vector<std::string> docs, F body) {
    auto [call, arity] = rune::bind::wrap(std::move(body));
    return {std::move(name), std::move(args), std::move(docs), std::move(call), arity, rune::bind::arg_kinds<F>(),
            rune::bind::return_kind<F>()};
}

// Registers the functions in order, stopping at the first one the module refuses.
base::Status add_functions(rune::Module& module, std::span<const NativeFn> rows);
// The same for instance functions of `type`.
base::Status add_methods(rune::Module& module, const rune::TypeInfo& type, std::span<const NativeFn> rows);

}  // namespace mod_runtime
