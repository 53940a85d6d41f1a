#pragma once
// Running a callback value that is not a script function of the mod's own unit (a native
// function value, say), under an instruction budget instead of the wall clock.
#include <optional>
#include <string_view>

#include "base/result.h"
#include "rune/value.h"
#include "rune/vm.h"

namespace engine::world {

inline constexpr int64_t kCallbackBudget = 750'000'000;

// Refuses a value that is not a function with "{label} must be a function, like `|| fox.hop()`";
// otherwise calls it with the argument, if any, and gives back the engine's error text.
base::Result<rune::Value> expect_callback(rune::Vm& vm, std::string_view label, const rune::Value& callback,
                                          std::optional<rune::Value> argument);

}  // namespace engine::world
