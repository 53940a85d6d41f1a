#pragma once
// The one shape of every `app` and `guide` function. The engine checks the argument count and
// converts the arguments, first to last, by the body's C++ parameter types (bool only from a
// bool, text only from a string); a function reserved to built-in mods then runs the
// built-in-only check with its full name ("app::show_editor"), so a mod without the right
// still meets the argument errors first; then the body runs and its result is converted.
// Bodies take the World with `with_world` for their own work only and return copies.
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "engine/world/script_access.h"
#include "rune/module.h"

namespace modui::app_api {

enum class Access { Open, BuiltIn };

namespace detail {

template <typename T>
struct Unwrapped {
    using type = T;
};
template <typename T>
struct Unwrapped<base::Result<T>> {
    using type = T;
};

template <typename R, typename Body, typename... A>
auto built_in_only(std::string full_name, Body body, std::tuple<A...>*) {
    return [full_name = std::move(full_name), body = std::move(body)](A... args) -> base::Result<typename Unwrapped<R>::type> {
        TRY_VOID(engine::world::require_built_in(full_name));
        if constexpr (std::is_void_v<R>) {
            body(std::forward<A>(args)...);
            return {};
        } else {
            return body(std::forward<A>(args)...);
        }
    };
}

}  // namespace detail

// Registers `body` under its bare name, positional arguments only: no argument names and no
// documentation lines. A refused registration shows in `module.status()`.
template <typename Body>
void add_function(rune::Module& module, std::string_view name, Access access, Body body) {
    if (access == Access::Open) {
        module.function(name, std::move(body));
        return;
    }
    using Signature = rune::bind::Signature<std::decay_t<Body>>;
    module.function(name, detail::built_in_only<typename Signature::Result>(
                              module.path() + "::" + std::string(name), std::move(body),
                              static_cast<typename Signature::Args*>(nullptr)));
}

}  // namespace modui::app_api
