#pragma once
// Source text to tokens. Literal tokens keep their spelling; the parser decodes them.
#include <vector>

#include "rune/diagnostics.h"
#include "rune/source.h"
#include "rune/token.h"

namespace rune {

// Every token of the source, ending with one Eof token. Problems (bad characters, invalid
// UTF-8, unterminated literals and comments) go to `diagnostics`; lexing always finishes.
std::vector<Token> lex(const Source& source, SourceId id, Diagnostics& diagnostics);

}  // namespace rune
