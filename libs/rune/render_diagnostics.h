#pragma once
// Plain-text rendering of diagnostics, in the layout hosts parse back: each diagnostic starts
// a line with "error: " or "warning: ", and its location line holds "┌─ name:line:column".
#include <string>

#include "rune/diagnostics.h"
#include "rune/source.h"

namespace rune {

std::string render_diagnostic(const Diagnostic& diagnostic, const Sources& sources);
// Every diagnostic in order, each followed by a blank line.
std::string render_diagnostics(const Diagnostics& diagnostics, const Sources& sources);

}  // namespace rune
