#pragma once
// Tokens to syntax tree. The parser recovers from errors at statement and item boundaries, so
// one pass reports several problems; the tree it returns then holds what could be read.
#include "rune/ast.h"
#include "rune/diagnostics.h"
#include "rune/source.h"

namespace rune {

// Nesting deeper than this (blocks, groups, calls, patterns...) is reported instead of parsed,
// which bounds the parser's stack use whatever the input.
inline constexpr uint32_t kMaxNesting = 256;

// Lexes and parses the source `id` of `sources` as a file of items.
Ast parse_file(const Sources& sources, SourceId id, Diagnostics& diagnostics);

}  // namespace rune
