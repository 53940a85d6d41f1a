/*
 * Turns markdown into GUI labels, frames and tables in one pass over the lines, and holds a helper
 * that reduces a text to one plain line. show repairs the encoding, splits the text and has
 * classify_line name each line's kind. It then either draws the line at once or holds it as a
 * pending paragraph, list item, table or fence until a later line or the end of the text flushes
 * it. Pending content has to be flushed before anything else is drawn, or blocks would appear out
 * of order. Block text passes through inline_runs, which appends formatted runs to a LayoutJob.
 */
#include "modui/markdown.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "ui/gui/context.h"

namespace modui::markdown {
namespace {

using ui::gui::LayoutJob;
using ui::gui::TextFace;
using ui::gui::TextFormat;

float whole(float points) { return std::round(points); }

// An empty view passes too, so callers check the length first.
bool made_of(std::string_view t, char c) { return t.find_first_not_of(c) == std::string_view::npos; }

// Vertical space of exactly `height`: the toolkit adds its item spacing after every item.
void space(float height) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // With an item spacing of 3, a height of 7.5 needs a dummy of 4.5. A height below the spacing
    // is clamped to 0 and still advances by the spacing.
    ImGui::Dummy({0, std::max(height - spacing, 0.0f)});
}

void label(LayoutJob& job) {
    // Measured at the moment of drawing, so a label placed after SameLine wraps in what is left of
    // its row. The floor of 1 keeps the width positive in a column with no room.
    job.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ui::gui::job_label(job);
}

// Draws the text literally in one format, with no inline markers read: for bullets, the quote bar
// and the code of a fence still open.
void simple_label(std::string_view text, TextFace face, float size, float line_height, ui::gui::Color32 color) {
    LayoutJob job;
    job.append(text, {face, size, line_height, color, {}, 0, std::nullopt});
    label(job);
}

void runs_label(std::string_view text, const RunStyle& style) {
    LayoutJob job;
    inline_runs(job, text, style);
    label(job);
}

// One line of a fence laid out to wrap after its own indentation, as an editor shows a long
// line: its rows after the first stand at the indentation, all of them within the width.
struct FenceLine {
    LayoutJob job;
    ui::gui::Galley galley;
    // Shift of the rows after the first; stays 0 for a line that fits in one row or is indented
    // too deep.
    float indent = 0;
};

// Each line is laid out once at the full width, and only a line that wraps is laid out again. With
// a width of 400 and an indentation of 32, the second layout wraps at 368, and its later rows,
// painted 32 to the right, still end within 400.
std::vector<FenceLine> fence_lines(std::string_view code, const TextFormat& format, float width) {
    std::vector<FenceLine> lines;
    for (std::string_view text : base::split(code, '\n')) {
        FenceLine line;
        line.job.append(text, format);
        line.job.wrap_width = width;
        line.galley = ui::gui::layout(line.job);
        // Blanks are one byte a character: the first other one stands at the indentation.
        const std::size_t blanks = std::min(text.find_first_not_of(" \t"), text.size());
        // Null for a line of a single row, which keeps its first layout.
        const std::vector<float>* x = line.galley.rows.size() > 1 ? &line.galley.rows.front().glyph_x : nullptr;
        // The size check comes before the lookup because the first row may hold fewer positions
        // than the line has leading blanks.
        if (x && blanks < x->size() && (*x)[blanks] <= width / 2) {
            line.indent = (*x)[blanks];  // deeper than half the width, the rows wrap at the margin
            line.job.wrap_width = width - line.indent;
            line.galley = ui::gui::layout(line.job);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The code of a closed fence: a frame with a 6-point margin across the full width.
void code_frame(std::string_view code, float size, ui::gui::Color32 color) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    constexpr float kMargin = 6;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // At least 13 points, so that the text keeps a width of 1 between the two margins.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 2 * kMargin + 1);
    // Laid out before the frame is placed, since the frame's height depends on how the lines wrap.
    const std::vector<FenceLine> lines =
        fence_lines(code, {TextFace::Monospace, size, 0, color, {}, 0, std::nullopt}, width - 2 * kMargin);
    float height = 0;
    for (const FenceLine& line : lines) height += line.galley.height;
    const ImVec2 at = window->DC.CursorPos;
    const ImRect rect(at, {at.x + width, at.y + height + 2 * kMargin});
    // Reserves the space even when the frame is out of view; the early return below then skips
    // only the painting, and what follows keeps its position.
    ImGui::ItemSize(rect);
    if (!ImGui::ItemAdd(rect, 0)) return;
    const ui::gui::Stroke border = style.noninteractive.bg_stroke;
    if (border.width > 0)
        window->DrawList->AddRect(rect.Min, rect.Max, ui::gui::toolkit_color(border.color), style.noninteractive.rounding, 0,
                                  border.width);
    float y = at.y + kMargin;
    for (const FenceLine& line : lines) {
        const std::size_t rows = line.galley.rows.size();
        // The first row carries its own leading blanks, so it starts at the margin; only the rows
        // after it are shifted by the indentation.
        ui::gui::paint_rows(*window->DrawList, at.x + kMargin, y, line.job, line.galley, 0, 1);
        ui::gui::paint_rows(*window->DrawList, at.x + kMargin + line.indent, y, line.job, line.galley, 1, rows);
        y += line.galley.height;
    }
}

// The next place where inline formatting may open; None means that the rest of the text is plain.
struct Marker {
    enum class Kind { None, Bold, Italic, Code, Link } kind = Kind::None;
    std::size_t at = 0;
};

// The double star is tested before the single one, or bold would open as italics. A star followed
// by a space is passed over, so "2 * 3" yields no marker.
Marker next_marker(std::string_view t, std::size_t from) {
    for (std::size_t i = from; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '*' && i + 1 < t.size() && t[i + 1] == '*') return {Marker::Kind::Bold, i};
        if (c == '[') return {Marker::Kind::Link, i};
        if (c == '`') return {Marker::Kind::Code, i};
        if (c == '*' && (i + 1 == t.size() || t[i + 1] != ' ')) return {Marker::Kind::Italic, i};
    }
    return {};
}

}  // namespace

// For example, 13 at a fraction of 0.15 is 1.95, which becomes 62/32 = 1.9375.
float gap(float size, float fraction) { return std::round(size * fraction * 32.0f) / 32.0f; }

// The first matching test wins, so their order matters: "---" is a rule before list items are
// considered. The returned text points into the given line, which must outlive the result.
MarkdownLine classify_line(std::string_view line) {
    using K = MarkdownLine::Kind;
    const std::string_view t = base::trim_unicode(line);
    MarkdownLine out;
    if (t.empty()) return out;
    if (t.size() >= 3 && t.starts_with("```")) {
        out.kind = K::Fence;
        return out;
    }
    if (t.size() >= 3 && (made_of(t, '-') || made_of(t, '*') || made_of(t, '_'))) {
        out.kind = K::Rule;
        return out;
    }
    // A line of nothing but hashes gives the full length here and so fails the test below. "#tag"
    // and seven hashes also fall through to a paragraph.
    const std::size_t hashes = std::min(t.find_first_not_of('#'), t.size());
    if (hashes >= 1 && hashes <= 6 && hashes < t.size() && t[hashes] == ' ') {
        out.kind = K::Heading;
        out.level = int(hashes);
        out.text = base::trim_unicode(t.substr(hashes + 1));
        return out;
    }
    if (t.front() == '>') {
        out.kind = K::Quote;
        out.text = base::trim_unicode(t.substr(1));
        return out;
    }
    // Two leading blank bytes make one level: four spaces give level 2, three spaces level 1, and
    // a single tab level 0.
    const int level = int((line.size() - base::trim_unicode_start(line).size()) / 2);
    if (t.size() > 1 && (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ "))) {
        out.kind = K::ListItem;
        out.text = base::trim_unicode(t.substr(2));
        out.marker = level == 0 ? "\u2022" : "\u25E6";
        out.level = level;
        return out;
    }
    // At most three digits count, so "2024. A year" stays a paragraph. Both "12." and "12)" get
    // the marker "12.".
    const std::size_t digits = std::min(t.find_first_not_of("0123456789"), t.size());
    if (digits >= 1 && digits <= 3 && digits + 1 < t.size() && (t[digits] == '.' || t[digits] == ')') &&
        t[digits + 1] == ' ') {
        out.kind = K::ListItem;
        out.text = base::trim_unicode(t.substr(digits + 2));
        out.marker = std::string(t.substr(0, digits)) + ".";
        out.level = level;
        return out;
    }
    if (t.front() == '|') {
        out.kind = K::TableRow;
        out.text = t;
        return out;
    }
    out.kind = K::Paragraph;
    out.text = t;
    return out;
}

bool continues_item(std::string_view line) {
    // An indented line of another kind, such as "  - sub", is refused here and starts a block of
    // its own.
    return (line.starts_with(' ') || line.starts_with('\t')) && classify_line(line).kind == MarkdownLine::Kind::Paragraph;
}

std::vector<std::string> table_cells(std::string_view row) {
    std::string_view t = base::trim_unicode(row);
    if (t.starts_with('|')) t.remove_prefix(1);
    // A closing bar that is escaped belongs to the last cell and stays.
    if (t.ends_with('|') && !t.ends_with("\\|")) t.remove_suffix(1);
    // Starting with one cell means that even a bare "|" yields a cell, so an empty result can only
    // stand for the rule row.
    std::vector<std::string> cells(1);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
            cells.back().push_back('|');
            ++i;
        } else if (t[i] == '|') {
            cells.emplace_back();
        } else {
            cells.back().push_back(t[i]);
        }
    }
    bool rule = true;
    for (std::string& cell : cells) {
        cell = std::string(base::trim_unicode(cell));
        // One empty cell is enough to make the row an ordinary one.
        rule = rule && !cell.empty() && cell.find_first_not_of("-:") == std::string::npos;
    }
    if (rule) return {};
    return cells;
}

void inline_runs(LayoutJob& job, std::string_view text, const RunStyle& style) {
    // Size 15 gives lines of 22 points (21.75 rounded), and code at size 14 gives 20.
    const float line = whole(style.size * 1.45f);
    const float code_size = style.size - 1;
    const TextFormat plain{TextFace::Proportional, style.size, line, style.plain_color, {}, 0, std::nullopt};
    TextFormat bold = plain;
    bold.color = style.strong_color;
    TextFormat italic = plain;
    italic.face = TextFace::Italic;
    const TextFormat code{TextFace::Monospace, code_size, whole(code_size * 1.45f), style.strong_color,
                          style.code_background, 1, std::nullopt};
    // Links take the strong colour from bold and add an underline; the address is not kept.
    TextFormat link = bold;
    link.underline = ui::gui::Stroke{1, style.strong_color};

    const auto add = [&](std::string_view piece, const TextFormat& format) {
        if (!piece.empty()) job.append(piece, format);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Marker m = next_marker(text, pos);
        if (m.kind == Marker::Kind::None) {
            add(text.substr(pos), plain);
            return;
        }
        add(text.substr(pos, m.at - pos), plain);
        if (m.kind == Marker::Kind::Link) {
            const std::size_t middle = text.find("](", m.at + 1);
            // The second search runs only when "](" was found, since adding 2 to npos would wrap
            // around. In "[a](b)" middle is 2 and close is 5, so the label is the one byte "a" and
            // the scan goes on at 6.
            const std::size_t close = middle == std::string_view::npos ? middle : text.find(')', middle + 2);
            if (close == std::string_view::npos) {
                // Only the bracket is printed as it stands; scanning resumes right after it, so
                // later markers still take effect.
                add("[", plain);
                pos = m.at + 1;
                continue;
            }
            add(text.substr(m.at + 1, middle - m.at - 1), link);
            pos = close + 1;
            continue;
        }
        const std::string_view mark = m.kind == Marker::Kind::Bold ? "**" : m.kind == Marker::Kind::Code ? "`" : "*";
        const std::size_t open_end = m.at + mark.size();
        const std::size_t close = text.find(mark, open_end);
        // A mark without a partner, or with nothing between the pair, is printed as text. The
        // position moves past it, so the loop cannot stall.
        if (close == std::string_view::npos || close == open_end) {
            add(mark, plain);
            pos = open_end;
            continue;
        }
        // The inner text ends at the first "**", so it holds no bold of its own and the recursion
        // goes one level deep.
        if (m.kind == Marker::Kind::Bold) {
            // Bold text may hold code or italics of its own, drawn in the strong colour.
            inline_runs(job, text.substr(open_end, close - open_end),
                        {style.size, style.strong_color, style.strong_color, style.code_background});
        } else {
            // Code and italics are added as they stand, without looking for markers inside them.
            add(text.substr(open_end, close - open_end), m.kind == Marker::Kind::Code ? code : italic);
        }
        pos = close + mark.size();
    }
}

void flush_paragraph(const RunStyle& paragraph, std::string& buffer) {
    const std::string_view text = base::trim_unicode(buffer);
    // A buffer of nothing but blanks draws neither text nor gap.
    if (!text.empty()) {
        runs_label(text, paragraph);
        space(gap(paragraph.size, 0.5f));
    }
    // Cleared last, because the trimmed text is a view into this buffer.
    buffer.clear();
}

void show(std::string_view source, float size, bool muted) {
    using K = MarkdownLine::Kind;
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    const ui::gui::Color32 text_color = style.text_color();
    const ui::gui::Color32 weak = style.weak_text_color();
    // Muted text moves both colours down a step: the body turns weak and emphasis takes the normal
    // text colour.
    const ui::gui::Color32 body = muted ? weak : text_color;
    const ui::gui::Color32 emphasis = muted ? text_color : style.strong_text_color();
    const ui::gui::Color32 code_bg = style.inactive.weak_bg_fill;
    const RunStyle paragraph{size, body, emphasis, code_bg};

    // Declared outside the branch because source may go on to view it.
    std::string valid;
    if (!base::is_valid_utf8(source)) {
        valid = base::to_valid_utf8(source);
        source = valid;
    }
    const std::string text = base::crlf_to_lf(source);
    std::string buffer;
    // Engaged from a fence's opening line to its closing one, and so also the sign that the
    // current line is code, even while the string is empty.
    std::optional<std::string> code;
    const auto show_code = [&](std::string_view c, bool framed) {
        const std::string_view trimmed = base::trim_unicode_end(c);
        if (framed) {
            code_frame(trimmed, size - 2, text_color);
            space(gap(size, 0.5f));
        } else {
            simple_label(trimmed, TextFace::Monospace, size - 2, 0, text_color);
        }
    };

    // A list item is drawn once the lines that go on with it are in; a table once its last row is.
    std::optional<MarkdownLine> item;
    // A string of its own, since the item's text is only a slice of one line and continuation
    // lines are appended here.
    std::string item_text;
    const auto flush_item = [&] {
        if (!item) return;
        // Narrows the horizontal spacing to 2 so that the marker and the text sit close together;
        // it is restored before the gap below.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, ImGui::GetStyle().ItemSpacing.y});
        // However deep the nesting, the indent leaves the item half the column.
        const float indent = gap(1, float(item->level) * size * 1.2f + 4);
        // Level 2 at size 15 asks for 40 points; a column 60 wide allows 30.
        ImGui::Dummy({std::min(indent, std::floor(ImGui::GetContentRegionAvail().x / 2)), 0});
        ImGui::SameLine();
        simple_label(item->marker + " ", TextFace::Proportional, size, whole(1.45f * size), emphasis);
        ImGui::SameLine();
        runs_label(item_text, paragraph);
        ImGui::PopStyleVar();
        space(gap(size, 0.15f));
        item.reset();
    };
    std::vector<std::vector<std::string>> rows;
    int tables = 0;
    const auto flush_table = [&] {
        if (rows.empty()) return;
        std::size_t columns = 1;
        for (const auto& row : rows) columns = std::max(columns, row.size());
        // Every table uses the same name, so the running number keeps their IDs apart.
        ImGui::PushID(tables++);
        if (ImGui::BeginTable("table", int(std::min<std::size_t>(columns, 64)),
                              ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchSame)) {
            for (std::size_t r = 0; r < rows.size(); ++r) {
                ImGui::TableNextRow();
                // Cells past the 64th are dropped; moving on from the last column would begin a
                // new table row.
                for (std::size_t c = 0; c < rows[r].size() && c < 64; ++c) {
                    ImGui::TableNextColumn();
                    // The first row is taken as the header and drawn in the emphasis colour.
                    runs_label(rows[r][c], r == 0 ? RunStyle{size, emphasis, emphasis, code_bg} : paragraph);
                }
            }
            // Called only when BeginTable returned true, whereas PopID must run either way.
            ImGui::EndTable();
        }
        ImGui::PopID();
        space(gap(size, 0.5f));
        rows.clear();
    };

    for (std::string_view line : base::split(text, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        const MarkdownLine m = classify_line(line);
        // Tested before the flush below, which would otherwise draw the item without this line.
        if (!code && item && continues_item(line)) {
            item_text.push_back(' ');
            item_text.append(m.text);
            continue;
        }
        if (!code) flush_item();
        // Consecutive rows gather, because the column count is known only once the last one is in;
        // a line of another kind ends the table.
        if (!code && m.kind != K::TableRow) flush_table();
        if (code) {
            if (m.kind == K::Fence) {
                show_code(*code, true);
                code.reset();
            } else {
                // The raw line is kept rather than the trimmed text, so the code keeps its
                // indentation.
                code->append(line);
                code->push_back('\n');
            }
            continue;
        }
        switch (m.kind) {
            case K::Blank: flush_paragraph(paragraph, buffer); break;
            case K::Paragraph:
                // Lines of one paragraph are joined by a space and wrapped afresh.
                if (!buffer.empty()) buffer.push_back(' ');
                buffer.append(m.text);
                break;
            case K::Heading: {
                static constexpr std::array<float, 6> kScale{1.4f, 1.2f, 1.07f, 1.0f, 1.0f, 1.0f};
                flush_paragraph(paragraph, buffer);
                space(gap(size, 0.4f));
                // At size 15 the first three levels come out at 21, 18 and 16 points; deeper ones
                // keep the base size. The index is in range because classify_line gives headings
                // levels 1 to 6 only.
                runs_label(m.text, {whole(kScale[size_t(m.level - 1)] * size), emphasis, emphasis, code_bg});
                space(gap(size, 0.2f));
                break;
            }
            case K::ListItem:
                flush_paragraph(paragraph, buffer);
                item = m;
                item_text = std::string(m.text);
                break;
            case K::TableRow:
                flush_paragraph(paragraph, buffer);
                // The rule under the header yields no cells and adds no row, yet as a table line
                // it does not end the table.
                if (std::vector<std::string> cells = table_cells(m.text); !cells.empty()) rows.push_back(std::move(cells));
                break;
            case K::Quote:
                flush_paragraph(paragraph, buffer);
                // Each quote line is drawn at once with its own bar and is not joined with its
                // neighbours.
                simple_label("\u258E", TextFace::Proportional, size, 0, body);
                ImGui::SameLine();
                runs_label(m.text, {size, weak, emphasis, code_bg});
                break;
            case K::Rule:
                flush_paragraph(paragraph, buffer);
                ImGui::Separator();
                break;
            case K::Fence:
                flush_paragraph(paragraph, buffer);
                code.emplace();
                break;
        }
    }
    // The text may end without a line that flushes what is pending. At most one of item, table,
    // code and paragraph holds anything here, since starting one flushes the others.
    flush_item();
    flush_table();
    // A fence left open, as in a text still arriving, is drawn without a frame, and not at all
    // while it holds only blanks.
    if (code && !base::trim_unicode(*code).empty()) {
        flush_paragraph(paragraph, buffer);
        show_code(*code, false);
    }
    flush_paragraph(paragraph, buffer);
}

}  // namespace modui::markdown

namespace modui {

std::string plain_summary(std::string_view text) {
    std::string_view chosen;
    bool found = false;
    // After the last block, start lands beyond the end of the text, which stops the loop; an empty
    // text takes one turn and finds nothing.
    for (std::size_t start = 0; start <= text.size() && !found;) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view paragraph = text.substr(start, end - start);
        const std::string_view trimmed = base::trim_unicode(paragraph);
        // A block that opens with a hash is skipped whole, along with lines directly beneath the
        // heading.
        if (!trimmed.empty() && trimmed.front() != '#') {
            chosen = paragraph;
            found = true;
        }
        start = end + 2;
    }
    if (!found) return {};
    std::string out;
    bool first = true;
    for (std::string_view line : base::split(chosen, '\n')) {
        line = base::trim_unicode(line);
        // Strips list and emphasis marks at the line's start: "- **Fast** start" becomes "Fast**
        // start", and the removal below takes out the remaining stars.
        line.remove_prefix(std::min(line.find_first_not_of(" *-"), line.size()));
        if (!first) out.push_back(' ');
        out.append(line);
        first = false;
    }
    const auto remove_all = [&](std::string_view what) {
        // The search resumes at the place of the last removal, so marks standing side by side are
        // all taken out.
        for (std::size_t i = out.find(what); i != std::string::npos; i = out.find(what, i)) out.erase(i, what.size());
    };
    remove_all("**");
    remove_all("`");
    return out;
}

}  // namespace modui
