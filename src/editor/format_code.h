#pragma once
// The Format command's text work: a script goes through the engine's formatter and is taken
// only when nothing but its layout changed; every other file only has its line ends tidied.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "rune/formatter.h"

namespace editor::code_edit {

// The new text, or the sentence that says why the text stays as it is.
base::Result<std::string> format_code(std::string_view text, bool is_script);

// Each line without its trailing white space, joined by single line feeds, ending in exactly one.
std::string tidy_lines(std::string_view text);

// The script's string literals as written, in text order: the engine's own scanner, which
// its formatter's layout test also uses.
using rune::string_literal_spans;

}  // namespace editor::code_edit
