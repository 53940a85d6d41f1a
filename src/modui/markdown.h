#pragma once
// A small markdown renderer for the texts of built-in tool panels: headings, paragraphs,
// nested bullet and numbered lists (an item may go on over indented lines), quotes, rules,
// fenced code, tables, and inline bold, italics, code and links. It draws straight into the
// current GUI area every frame; nothing is cached.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/style.h"
#include "ui/gui/text_layout.h"

namespace modui::markdown {

struct RunStyle {
    float size = 15;
    ui::gui::Color32 plain_color;
    ui::gui::Color32 strong_color;
    ui::gui::Color32 code_background;
};

struct MarkdownLine {
    enum class Kind { Blank, Heading, ListItem, Quote, Rule, Fence, TableRow, Paragraph };
    Kind kind = Kind::Blank;
    int level = 0;          // a heading's level (1 to 6) or a list item's nesting (from 0)
    std::string_view text;  // a slice of the source line
    std::string marker;     // a list item's "•", "◦" or "12."
};

MarkdownLine classify_line(std::string_view line);
// Whether `line`, after a list item, goes on with that item's text: an indented paragraph line.
bool continues_item(std::string_view line);
// The cells of a table row ("| a | b |"), trimmed, with "\|" read as a "|" inside a cell; none
// for the rule under a table's header ("|---|:--|").
std::vector<std::string> table_cells(std::string_view row);
// Appends the runs of one block's text to `job`.
void inline_runs(ui::gui::LayoutJob& job, std::string_view text, const RunStyle& style);
// Draws the buffered paragraph, if any, then empties the buffer.
void flush_paragraph(const RunStyle& paragraph, std::string& buffer);
// Draws `text` into the current area at base size `size`; `muted` uses the weaker colours.
void show(std::string_view text, float size, bool muted);

// A gap of `fraction` of `size`, rounded to the nearest 1/32 point.
float gap(float size, float fraction);

}  // namespace modui::markdown

namespace modui {

// The first plain paragraph of a markdown text on one line, without list, bold or code
// markers: what a tile shows under its title.
std::string plain_summary(std::string_view text);

}  // namespace modui
