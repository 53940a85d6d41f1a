/*
 * Calls a script function from native code under a budget of its own and turns a wrong value or a
 * script error into a plain error text.
 */
#include "engine/world/expect_callback.h"

#include <fmt/format.h>

#include "rune/budget.h"

namespace engine::world {

base::Result<rune::Value> expect_callback(rune::Vm& vm, std::string_view label, const rune::Value& callback,
                                          std::optional<rune::Value> argument) {
    if (!callback.is(rune::Kind::Function))
        return base::fail(fmt::format("{} must be a function, like `|| fox.hop()`", label));
    std::vector<rune::Value> args;
    if (argument) args.push_back(std::move(*argument));
    // Must stay alive across the call: the scope's destructor ends this budget.
    rune::budget::Scope budget(kCallbackBudget);
    auto result = vm.callback(callback, std::move(args));
    if (!result) return base::fail(result.error().full_text());
    return std::move(*result);
}

}  // namespace engine::world
