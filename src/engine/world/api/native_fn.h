#pragma once
// The one convention of every script module's functions. A function the reference documents
// is registered from a record (name, argument names, documentation lines, handler) made by
// `native`; one without documentation by its bare name through `add_function`. Either way the
// handler checks the argument count, converts each argument to the kind its C++ parameter
// names (a float refuses an integer; `const rune::Value&` takes any value unconverted), runs
// the built-in-only check when the function is reserved to the built-in @morvic mods (so a
// mod without the right still meets the argument errors first), then runs the body. A body
// reaches the World only through `with_world`, for its own work and never around script code,
// and fails by returning a message (a `base::Result` with `base::fail`): the script call then
// fails with the engine's panic error whose reason is exactly that message. A body that returns
// the engine's own error (`std::expected<T, rune::VmError>`) has the refusal in that form.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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

// Who may call a function: every mod, or only the built-in @morvic mods.
enum class Access { Open, BuiltIn };

namespace detail {

template <typename R>
struct Refused {
    // A body's own result type, or base::Result of it.
    using type = base::Result<R>;
    static type from(std::string message) { return base::fail(std::move(message)); }
};
template <typename T>
struct Refused<base::Result<T>> {
    using type = base::Result<T>;
    static type from(std::string message) { return base::fail(std::move(message)); }
};
template <typename T>
struct Refused<std::expected<T, rune::VmError>> {
    using type = std::expected<T, rune::VmError>;
    static type from(std::string message) {
        return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(message), {}, {}});
    }
};

template <>
struct Refused<void> : Refused<base::Status> {};

template <typename R, typename Body, typename... A>
auto checked(std::string check, Body body, std::tuple<A...>*) {
    using Out = typename Refused<R>::type;
    return [check = std::move(check), body = std::move(body)](A... args) -> Out {
        if (base::Status allowed = require_built_in(check); !allowed)
            return Refused<R>::from(std::move(allowed.error()));
        if constexpr (std::is_void_v<R>) {
            body(std::forward<A>(args)...);
            return {};
        } else {
            return body(std::forward<A>(args)...);
        }
    };
}

}  // namespace detail

// `body` with the built-in-only check in front, under `check`: the function's full name
// ("app::show_editor", "copy_text" in the root module), or "ai::" for the request functions.
template <typename Body>
auto built_in_only(std::string check, Body body) {
    using Signature = rune::bind::Signature<std::decay_t<Body>>;
    return detail::checked<typename Signature::Result>(std::move(check), std::move(body),
                                                       static_cast<typename Signature::Args*>(nullptr));
}

// A record whose handler converts the arguments for `body`'s parameters and its result back.
template <typename F>
NativeFn native(std::string name, std::vector<std::string> args, std::vector<std::string> docs, F body) {
    auto [call, arity] = rune::bind::wrap(std::move(body));
    return {std::move(name), std::move(args), std::move(docs), std::move(call), arity, rune::bind::arg_kinds<F>()};
}
// The same for a function reserved to built-in mods, checked under `check`.
template <typename F>
NativeFn native_built_in(std::string check, std::string name, std::vector<std::string> args, std::vector<std::string> docs,
                F body) {
    return native(std::move(name), std::move(args), std::move(docs), built_in_only(std::move(check), std::move(body)));
}

// Registers `body` under its bare name, positional arguments only: no argument names and no
// documentation lines. A built-in function is checked under its full name. A refused
// registration shows in `module.status()`.
template <typename Body>
void add_function(rune::Module& module, std::string_view name, Access access, Body body) {
    if (access == Access::Open) {
        module.function(name, std::move(body));
        return;
    }
    const std::string full_name = module.path().empty() ? std::string(name) : module.path() + "::" + std::string(name);
    module.function(name, built_in_only(full_name, std::move(body)));
}

// Registers the functions in order, stopping at the first one the module refuses.
base::Status add_functions(rune::Module& module, std::span<const NativeFn> rows);
// The same for instance functions of `type`.
base::Status add_methods(rune::Module& module, const rune::TypeInfo& type, std::span<const NativeFn> rows);

// The type info under which the root module registers the native type `name`, so methods can
// be added in a step other than the type's own.
rune::TypeInfo root_type_info(std::string_view name);

}  // namespace engine::world
