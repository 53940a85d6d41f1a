#pragma once
// Prints a syntax tree back to Rune source in one canonical layout. Parsing the output gives
// the same tree again (spans aside), which the round-trip tests check.
#include <string>

#include "rune/ast.h"

namespace rune {

// `source` is the text the tree was parsed from: attribute inputs and the input of macros
// that are kept as text print from it.
std::string print_file(const ast::File& file, std::string_view source);

}  // namespace rune
