#include "mod_runtime/error_hints.h"

namespace mod_runtime {

bool is_time_limit_error(std::string_view error_text) { return error_text.find("`limited`") != std::string_view::npos; }

bool is_time_limit_error(const rune::VmError& error) { return is_time_limit_error(error.full_text()); }

std::optional<std::string_view> tuple_operation_hint(std::string_view error_text) {
    if (error_text.find("Unsupported binary operation") == std::string_view::npos ||
        error_text.find("on `::std::tuple::Tuple` and") == std::string_view::npos)
        return std::nullopt;
    return "The left side is `()` (nothing) or a tuple. Often that's a block (an `if`, `match` or loop) ending in "
           "`}` with the next line starting `-`, `+` or `*`: Rune reads the two as one sum, `{ .. } - 1`. Put a `;` "
           "after the `}`, or write `return` before the value.";
}

std::optional<std::string_view> display_hint(std::string_view error_text) {
    if (error_text.find("Missing protocol function `DISPLAY_FMT`") == std::string_view::npos) return std::nullopt;
    return "`{}` and `${}` show text, numbers, bools and chars only: print a list, an object or a tuple with "
           "`{:?}`, as in `println!(\"{:?}\", list)` or `format!(\"{:?}\", list)`.";
}

}  // namespace mod_runtime
