#pragma once
// Two small text functions of the editor's widgets: a line-by-line diff of two texts, shown by
// the proposal review and the submit dialog, and the line and column of a byte position, shown
// by the code panel's status bar.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::gui {

// One line of a diff: ' ' in both texts, '-' only in the old one, '+' only in the new one.
// The line has no line break and points into the text it came from.
struct DiffLine {
    char kind = ' ';
    std::string_view line;
    bool operator==(const DiffLine&) const = default;
};

// The diff walks both texts top to bottom: its ' ' and '-' lines are the old text's lines in
// order, its ' ' and '+' lines the new text's. A changed line is listed as its new version,
// then its old one. "\r\n" and "\n" end lines alike, and a final line feed adds no line.
std::vector<DiffLine> line_diff(std::string_view old_text, std::string_view new_text);

// (line, column) of a byte position, both from 1, the column in characters; (1, 1) without a
// position. A position past the end, or inside a character, is moved back to a boundary.
std::pair<std::size_t, std::size_t> line_col(std::string_view text, std::optional<std::size_t> position);

}  // namespace ui::gui
