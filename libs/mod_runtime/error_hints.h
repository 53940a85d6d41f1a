#pragma once
// Recognising kinds of script failure in their error text, and the hints a beginner needs.
#include <optional>
#include <span>
#include <string>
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

// The field and the type of a "Field `x` not available (to set) on `T`" error.
struct UnknownField {
    std::string_view field, type;
};
std::optional<UnknownField> unknown_field(std::string_view error_text);

// Of `names`, the one nearest to `wrong` by edits (a letter added, left out or changed), when it
// is near enough to be a slip: at most a third of the longer name's letters, and at least one.
std::optional<std::string> nearest_name(std::string_view wrong, std::span<const std::string> names);

}  // namespace mod_runtime
