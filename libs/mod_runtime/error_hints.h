#pragma once
// Recognising kinds of script failure in their error text, and the hints a beginner needs.
#include <optional>
#include <string_view>

#include "rune/error.h"

namespace mod_runtime {

// Whether the engine stopped the call because its instruction budget ran out: the engine's
// display of such an error holds the word `limited` in backticks.
bool is_time_limit_error(std::string_view error_text);
bool is_time_limit_error(const rune::VmError& error);

// The beginner's hint for an arithmetic operation on `()` or a tuple, which most often is a
// block followed by a line starting with an operator.
std::optional<std::string_view> tuple_operation_hint(std::string_view error_text);

// The hint for a value without Display text in `{}` or a template's `${}` (a list, an object):
// Debug text, `{:?}`, shows every value. Shown as a line of its own under the error.
std::optional<std::string_view> display_hint(std::string_view error_text);

}  // namespace mod_runtime
