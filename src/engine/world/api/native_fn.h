#pragma once
// The one convention of the World's script functions. Each is registered from a record (name,
// argument names, documentation lines, handler) and its handler, made by `native`, checks the
// argument count, converts each argument to the kind its C++ parameter names (a float refuses
// an integer; `const rune::Value&` takes any value unconverted), then runs the body. A body
// reaches the World only through `with_world`, for its own work and never around script code,
// and fails by returning a message (a `base::Result` with `base::fail`): the script call then fails with the engine's panic error
// whose reason is exactly that message.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "engine/world/script_access.h"
#include "rune/bind.h"
#include "rune/module.h"
#include "rune/native.h"
#include "rune/vm.h"

namespace engine::world {

// The registration record of one native function or method.
struct NativeFn {
    std::string name;
    std::vector<std::string> args;  // `self` first for a method
    std::vector<std::string> docs;  // each line begins with one space
    rune::NativeCall call;
    int32_t arity = 0;
    std::vector<std::string> kinds;  // what each argument takes, for the reference
};

// A record whose handler converts the arguments for `body`'s parameters and its result back.
template <typename F>
NativeFn native(std::string name, std::vector<std::string> args, std::vector<std::string> docs, F body) {
    auto [call, arity] = rune::bind::wrap(std::move(body));
    return {std::move(name), std::move(args), std::move(docs), std::move(call), arity, rune::bind::arg_kinds<F>()};
}

// Registers the functions in order, stopping at the first one the module refuses.
base::Status add_functions(rune::Module& module, std::span<const NativeFn> rows);
// The same for instance functions of `type`.
base::Status add_methods(rune::Module& module, const rune::TypeInfo& type, std::span<const NativeFn> rows);

// The type info under which the root module registers the native type `name`, so methods can
// be added in a step other than the type's own.
rune::TypeInfo root_type_info(std::string_view name);

}  // namespace engine::world
