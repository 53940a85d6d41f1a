#pragma once
// Reading the engine's plain-text diagnostics back: cutting them into one text per error and
// finding the file and line of an error. Only two features of the layout are relied on: a
// diagnostic starts a line with "error" or "warning", and its location line holds "┌─" and
// one token "file:line:column".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rune/diagnostics.h"
#include "rune/source.h"

namespace scripting {

// The diagnostics as the engine writes them, with invalid UTF-8 replaced.
std::string diagnostics_text(const rune::Diagnostics& diagnostics, const rune::Sources& sources);

// One trimmed text per error, in order. With `cut_warnings`, warnings that follow an error are
// left out of its text; without, they stay at its end.
std::vector<std::string> error_texts(std::string_view diagnostics, bool cut_warnings);

struct DiagnosticLocation {
    std::string file;  // as the source was named; may hold colons of its own (a drive)
    int64_t line = 0;
};

std::optional<DiagnosticLocation> diagnostic_location(std::string_view error_text);

}  // namespace scripting
