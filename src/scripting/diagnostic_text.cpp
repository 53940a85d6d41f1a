/*
 * Turns rendered diagnostics into valid UTF-8 text, cuts such text into one piece per error, and
 * reads the file and line out of a piece. The functions share no state and pass plain text along:
 * the rendered text goes into the splitter, and a text from the splitter can go into the location
 * reader. Text that doesn't fit the expected layout gives no entry or no location instead of a
 * failure.
 */
#include "scripting/diagnostic_text.h"

#include <charconv>

#include "base/text.h"
#include "rune/render_diagnostics.h"

namespace scripting {
namespace {

// The leading line break limits matches to the start of a line, so the word "error" inside a
// message doesn't cut it.
constexpr std::string_view kErrorStart = "\nerror";
constexpr std::string_view kWarningStart = "\nwarning";
constexpr std::string_view kLocationMark = "┌─";

// Where the whitespace run starting at `pos` ends (or, with `space` false, the non-space run).
size_t skip(std::string_view text, size_t pos, bool space) {
    while (pos < text.size()) {
        size_t next = pos;
        // Decoding moves `next` past the character, while `pos` follows only once it is accepted,
        // so the result never lands inside a multi-byte character.
        if (base::is_unicode_space(base::decode_utf8(text, next)) != space) break;
        pos = next;
    }
    return pos;
}

// A whole signed decimal that fits 64 bits: an optional sign and digits only.
std::optional<int64_t> whole_integer(std::string_view text) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = (negative || text.starts_with('+')) ? text.substr(1) : text;
    // Checking the digits first also turns away a second sign, as in "+-5".
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Parsing from the '-' keeps the most negative value in range.
    const std::string_view number = negative ? text : digits;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for 64 bits, such as 9223372036854775808, ends here as no value.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string diagnostics_text(const rune::Diagnostics& diagnostics, const rune::Sources& sources) {
    return base::to_valid_utf8(rune::render_diagnostics(diagnostics, sources));
}

std::vector<std::string> error_texts(std::string_view diagnostics, bool cut_warnings) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t cut = diagnostics.find(kErrorStart, start);
        // The search consumed the word "error" along with its line break, so every piece but the
        // first gets it back. "warning: a\nerror: b\nerror: c" becomes "warning: a", "error: b"
        // and "error: c", and the first is dropped below.
        std::string piece = pieces.empty() ? "" : "error";
        piece += diagnostics.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
        pieces.push_back(std::move(piece));
        if (cut == std::string_view::npos) break;
        start = cut + kErrorStart.size();
    }
    std::vector<std::string> texts;
    for (std::string& piece : pieces) {
        // Without a warning, find gives npos and the whole piece is kept.
        if (cut_warnings) piece = piece.substr(0, piece.find(kWarningStart));
        const std::string_view trimmed = base::trim_unicode(piece);
        if (trimmed.starts_with("error")) texts.emplace_back(trimmed);
    }
    return texts;
}

std::optional<DiagnosticLocation> diagnostic_location(std::string_view error_text) {
    const size_t mark = error_text.find(kLocationMark);
    if (mark == std::string_view::npos) return std::nullopt;
    const size_t token_start = skip(error_text, mark + kLocationMark.size(), true);
    const size_t token_end = skip(error_text, token_start, false);
    const std::string_view token = error_text.substr(token_start, token_end - token_start);
    const size_t column_colon = token.rfind(':');
    // A colon at position 0 leaves nothing to search before it, and the subtraction below would
    // wrap around.
    if (column_colon == std::string_view::npos || column_colon == 0) return std::nullopt;
    const size_t line_colon = token.rfind(':', column_colon - 1);
    if (line_colon == std::string_view::npos) return std::nullopt;
    const auto line = whole_integer(token.substr(line_colon + 1, column_colon - line_colon - 1));
    if (!line) return std::nullopt;
    return DiagnosticLocation{std::string(token.substr(0, line_colon)), *line};
}

}  // namespace scripting
