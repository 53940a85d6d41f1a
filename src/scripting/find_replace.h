#pragma once
// Applying find/replace edits to a text, line by line, where indentation and trailing spaces
// never decide a match.
#include <string>
#include <string_view>
#include <vector>

#include "scripting/edit_blocks.h"

namespace scripting {

struct FindReplaceResult {
    std::string text;
    std::vector<std::string> missed;  // the find texts, as given, of the edits that found nothing
};

// Each edit replaces the first run of lines that equals its find lines (each trimmed, blank
// lines at either end of the find text left out), in order, on the text the previous edits
// left. Carriage returns before line feeds are gone from the result; a final line feed stays.
FindReplaceResult apply_find_replace(std::string_view text, const std::vector<FindReplace>& edits);

}  // namespace scripting
