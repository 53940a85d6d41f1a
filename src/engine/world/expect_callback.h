#pragma once
// Running a callback that a script handed over (a timer's, a Button's, a click's) from native
// code, inside the lent World, on the VM of the call that holds the World.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "rune/value.h"
#include "rune/vm.h"

namespace engine::world {

// A callback gets a budget of its own, so one slow handler cannot starve the call around it.
inline constexpr int64_t kCallbackBudget = 750'000'000;

// The callback's value, called with the argument when there is one; "{label} must be a
// function, like `|| fox.hop()`" for a value that is not a function, or the engine's error
// text. No wall-clock limit applies.
base::Result<rune::Value> expect_callback(rune::Vm& vm, std::string_view label, const rune::Value& callback,
                                          std::optional<rune::Value> argument = std::nullopt);

}  // namespace engine::world
