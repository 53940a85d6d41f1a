#pragma once
// The source formatter. It re-indents lines by bracket depth (4 spaces a level), removes
// trailing whitespace, keeps at most one blank line in a row and ends the text with one
// line feed. Within a line it puts one space around binary operators and after commas and
// colons, and none inside brackets, before `,` `;` `?` `:` or around `.` and `::`. Only
// whitespace changes: tokens, comments and the lines inside multi-line literals and
// comments stay exactly as written. The result is lexed again, and where respacing would
// read as other tokens the file is only re-indented.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace rune {

// The formatted text, or an error for a source that does not parse.
base::Result<std::string> format_source(std::string_view text);

// The string literals as written, quotes included, in text order. Line and block comments
// (which do not nest here) and char literals are skipped, so their quotes start none.
std::vector<std::string_view> string_literal_spans(std::string_view text);

// Whether `after` differs from `before` in whitespace and commas alone, with every string
// literal unchanged: what an editor accepts from a formatter.
bool layout_only(std::string_view before, std::string_view after);

// format_source, refused unless the result changed nothing but layout.
base::Result<std::string> format_layout_only(std::string_view text);

inline constexpr std::string_view kFormatRefused =
    "Rune's formatter would change the code itself here (not just its layout), so nothing was changed";

}  // namespace rune
