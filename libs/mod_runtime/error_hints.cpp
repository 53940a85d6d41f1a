/*
 * Recognises certain script errors by fixed phrases in their text and supplies what is needed to
 * explain them: a ready hint, the field and type an error names, or the closest known name to a
 * misspelt one. The matching depends on the exact wording, backticks included, so a change in the
 * engine's messages makes a hint silently disappear rather than fail.
 */
#include "mod_runtime/error_hints.h"

#include <algorithm>
#include <vector>

namespace mod_runtime {

bool is_time_limit_error(std::string_view error_text) { return error_text.find("`limited`") != std::string_view::npos; }

bool is_time_limit_error(const rune::VmError& error) { return is_time_limit_error(error.full_text()); }

std::optional<std::string_view> tuple_operation_hint(std::string_view error_text) {
    // Both phrases are required, and the second matches a tuple only as the left operand, because
    // the type stands before "and".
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

// Cuts the names out from between the backticks: "Field `hp` not available on `Player`" gives hp
// and Player. Only the first "Field `" in the text is tried, and a missing closing backtick gives
// nothing.
std::optional<UnknownField> unknown_field(std::string_view error_text) {
    constexpr std::string_view kStart = "Field `";
    const std::size_t start = error_text.find(kStart);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t field_at = start + kStart.size();
    const std::size_t field_end = error_text.find('`', field_at);
    if (field_end == std::string_view::npos) return std::nullopt;
    std::string_view rest = error_text.substr(field_end + 1);
    for (std::string_view middle : {" not available to set on `", " not available on `"}) {
        if (!rest.starts_with(middle)) continue;
        rest.remove_prefix(middle.size());
        const std::size_t type_end = rest.find('`');
        if (type_end == std::string_view::npos) return std::nullopt;
        return UnknownField{error_text.substr(field_at, field_end - field_at), rest.substr(0, type_end)};
    }
    return std::nullopt;
}

namespace {

// Levenshtein distance over bytes, one row at a time.
std::size_t edits(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value one column to the left, which the single row has already
        // overwritten by the time the substitution cost needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> nearest_name(std::string_view wrong, std::span<const std::string> names) {
    std::optional<std::string> best;
    std::size_t best_edits = 0;
    for (const std::string& name : names) {
        const std::size_t e = edits(wrong, name);
        // A third of the longer name may differ, but at least one edit: "helth" against "health"
        // allows 6 / 3 = 2 and needs 1, while three-letter names allow 1.
        const std::size_t allowed = std::max<std::size_t>(1, std::max(wrong.size(), name.size()) / 3);
        // An exact match is passed over, being no correction, and on a tie the earlier name in the
        // list stays.
        if (e == 0 || e > allowed || (best && e >= best_edits)) continue;
        best = name;
        best_edits = e;
    }
    return best;
}

}  // namespace mod_runtime
