#pragma once
// The declared parameter count of every function of a script, by a line-based scan of its
// text as written (the host calls entry points with no more arguments than they take).
#include <string>
#include <string_view>
#include <unordered_map>

namespace mod_runtime {

using FunctionArities = std::unordered_map<std::string, unsigned>;

// Lines starting with "fn " (after indentation and an optional "pub "); a later function of
// the same name replaces an earlier one.
FunctionArities function_arities(std::string_view text);

}  // namespace mod_runtime
