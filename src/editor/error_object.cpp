#include "editor/error_object.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/files.h"
#include "base/text.h"
#include "editor/mod_files.h"
#include "rune/value_helpers.h"

namespace editor {
namespace {

struct Location {
    std::string file;
    int64_t line = 0;
};

// The text up to the next white space.
std::string_view first_word(std::string_view text) {
    // `next` runs past the decoded character, but `pos` follows only if it was no white space, so
    // the cut falls before the space and never inside a multi-byte character.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        if (base::is_unicode_space(base::decode_utf8(text, next))) break;
        pos = next;
    }
    return text.substr(0, pos);
}

// std::from_chars takes a minus but no plus, so a plus is removed first. The whole text must be
// the number: "12a" and values too large for 64 bits give nothing.
std::optional<int64_t> signed_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text == "-") return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "path:line:column" after the diagnostic's "┌─"; the path may hold ":" itself.
std::optional<Location> location_of(std::string_view message) {
    const size_t marker = message.find("┌─");
    if (marker == std::string_view::npos) return std::nullopt;
    const std::string_view word =
        first_word(base::trim_unicode_start(message.substr(marker + std::string_view("┌─").size())));
    // For "C:/mods/a.rn:12:5" the last colon precedes 5 and the one before it precedes 12, leaving
    // "C:/mods/a.rn" as the file. The column is dropped. Refusing a colon at 0 keeps `column - 1`
    // from wrapping round.
    const size_t column = word.rfind(':');
    if (column == std::string_view::npos || column == 0) return std::nullopt;
    const size_t line = word.rfind(':', column - 1);
    if (line == std::string_view::npos) return std::nullopt;
    const std::optional<int64_t> number = signed_decimal(word.substr(line + 1, column - line - 1));
    if (!number) return std::nullopt;
    return Location{std::string(word.substr(0, line)), *number};
}

}  // namespace

base::Result<rune::Value> error_object(const std::filesystem::path& mods, std::string_view source,
                                       std::string_view message) {
    Location location = location_of(message).value_or(Location{});
    if (!location.file.empty()) {
        const std::filesystem::path path = base::path_from_utf8(location.file);
        // A path with no form relative to the mods folder stays as the message wrote it.
        if (std::optional<std::string> inside = relative_mod_path(mods, path)) location.file = std::move(*inside);
    }
    return rune::try_make_object({{"source", rune::make_string(std::string(source))},
                                         {"file", rune::make_string(std::move(location.file))},
                                         {"line", rune::Value::i64(location.line)},
                                         {"message", rune::make_string(std::string(message))}});
}

}  // namespace editor
