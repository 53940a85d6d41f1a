#pragma once
// The one convention of every script module's functions: each is registered from a record
// (name, argument names, documentation lines, handler) made by `native`, or `native_built_in`
// for one reserved to the built-in @morvic mods. The handler checks the argument count, converts
// each argument to the kind its C++ parameter names (a float refuses an integer;
// `const rune::Value&` takes any value unconverted), runs the built-in-only check when the
// function is reserved (so a mod without the right still meets the argument errors first), then
// runs the body. A body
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
#include "mod_runtime/native_record.h"
#include "rune/bind.h"
#include "rune/module.h"
#include "rune/native.h"
#include "rune/vm.h"

namespace engine::world::api {

using mod_runtime::add_functions;
using mod_runtime::add_methods;
using mod_runtime::native;
using mod_runtime::NativeFn;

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

// The same for a function reserved to built-in mods, checked under `check`.
template <typename F>
NativeFn native_built_in(std::string check, std::string name, std::vector<std::string> args, std::vector<std::string> docs,
                F body) {
    NativeFn record = native(std::move(name), std::move(args), std::move(docs), built_in_only(std::move(check), std::move(body)));
    record.built_in_only = true;
    return record;
}

// The type info under which the root module registers the native type `name`, so methods can
// be added in a step other than the type's own.
rune::TypeInfo root_type_info(std::string_view name);

}  // namespace engine::world::api
