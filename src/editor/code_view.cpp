// The code view: the text edit of the active file with the gutter pinned to the left of the
// visible area, and what the single-cursor text edit can't draw itself: find matches, extra
// cursors, and the scrolling the code editor's input pass asks for.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "base/files.h"
#include "editor/code_edit.h"
#include "editor/palette.h"
#include "editor/code_panel.h"
#include "ui/gui/char_index.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"

namespace editor::code_panel {
namespace {

constexpr ui::gui::Color32 kLineNumberGrey = kFaintGrey;

struct RowRecord {
    float top = 0, bottom = 0;
    std::size_t line = 1;
};

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// All four channels of a premultiplied colour scaled in linear space.
ui::gui::Color32 scaled_linear(ui::gui::Color32 c, float factor) {
    auto channel = [&](std::uint8_t v) {
        return std::uint8_t(std::lround(std::clamp(linear_to_srgb(srgb_to_linear(v / 255.0f) * factor), 0.0f, 1.0f) * 255));
    };
    return {channel(c.r), channel(c.g), channel(c.b), std::uint8_t(std::lround(c.a * factor))};
}

ImU32 col(ui::gui::Color32 c) { return ui::gui::toolkit_color(c); }

// The character index of a byte counted from the start of its laid-out row, so a position deep
// in a long text costs a row's length rather than the whole text before it.
std::size_t char_index(const ui::gui::TextEditResponse& edit, std::string_view text, std::size_t byte) {
    const auto& rows = edit.galley->rows;
    auto after = std::ranges::upper_bound(rows, byte, {}, &ui::gui::Galley::Row::begin);
    if (after == rows.begin()) return ui::gui::char_index_of(text, byte);
    const std::size_t r = std::size_t(after - rows.begin() - 1);
    return (*edit.row_starts)[r] + ui::gui::count_chars(text, rows[r].begin, byte);
}

void text_at(ImDrawList& list, std::string_view text, float x, float y, ui::gui::Color32 colour, bool right_anchored,
             float size) {
    ImFont* font = ui::gui::gui_font(ui::gui::FontFace::Monospace);
    if (right_anchored) x -= font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
    list.AddText(font, size, {x, y}, col(colour), text.data(), text.data() + text.size());
}

// Where the gutter sits: at the code's left edge, or pinned to the visible area's left edge
// while the code is scrolled sideways.
float gutter_left(float left_edge) {
    const float visible_left = ImGui::GetWindowDrawList()->GetClipRectMin().x;
    return std::isnan(left_edge) ? visible_left : std::max(left_edge, visible_left);
}

struct GutterPointer {
    bool hovered = false, clicked = false;
};

// Step 6.5, before the text edit so that the gutter, drawn over the code, also takes the
// pointer from it.
GutterPointer gutter_pointer(const CodeViewInputs& in, float g, float top, float bottom) {
    const ImRect hit({g, top}, {g + in.gutter_width, bottom});
    const ImGuiID id = ImHashStr("gutter", 0, ImGuiID(in.id ^ (in.id >> 32)));
    ImGui::ItemAdd(hit, id);
    GutterPointer out;
    bool held = false;
    out.clicked = ImGui::ButtonBehavior(hit, id, &out.hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    return out;
}

// Steps 6.1-6.4, 6.6 and 6.7: the gutter's paint, and which test a click there runs.
void gutter(const CodeViewInputs& in, const ui::gui::TextEditResponse& edit, float left_edge, float g,
            const GutterPointer& pointer) {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    const ImVec2 v_min = list.GetClipRectMin(), v_max = list.GetClipRectMax();
    const float edge = g + in.gutter_width + in.gap * 0.5f;
    list.AddRectFilled({g, v_min.y}, {edge, v_max.y}, col(style.panel_fill));
    if (g > left_edge + 1)
        list.AddLine({edge, v_min.y}, {edge, v_max.y}, col(style.noninteractive.bg_stroke.color), 1);

    const float size = highlight::CodeFont{}.size;
    std::vector<RowRecord> records;
    if (edit.galley) {
        records.reserve(edit.galley->rows.size());
        std::size_t line = 1;
        bool first_row = true;
        for (const ui::gui::Galley::Row& row : edit.galley->rows) {
            const float top = edit.origin_y + row.top, bottom = top + row.height;
            if (first_row && bottom >= v_min.y && top <= v_max.y) {
                text_at(list, fmt::format("{}", line), g + in.gutter_width, top, kLineNumberGrey, true, size);
                if (const auto mark = in.tests->find(line); mark != in.tests->end())
                    text_at(list, mark->second.glyph, g, top, mark->second.color, false, size);
            }
            records.push_back({top, bottom, line});
            first_row = row.ends_with_newline;
            if (row.ends_with_newline) ++line;
        }
    }

    std::optional<std::string> hovered_test;
    if (pointer.hovered) {
        const float y = ImGui::GetIO().MousePos.y;
        const auto row = std::ranges::find_if(records, [&](const RowRecord& r) { return r.top <= y && y < r.bottom; });
        if (row != records.end())
            if (const auto mark = in.tests->find(row->line); mark != in.tests->end() && mark->second.test_name) {
                hovered_test = mark->second.test_name;
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                ImGui::SetTooltip("Run this test");
            }
    }
    if (pointer.clicked) *in.run_request = hovered_test;
}

// Step 7: the find matches on the visible rows.
void find_matches(const CodeViewInputs& in, const ui::gui::TextEditResponse& edit) {
    if (in.matches.empty() || !edit.galley) return;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 v_min = list.GetClipRectMin(), v_max = list.GetClipRectMax();
    const ui::gui::Rect clip{v_min.x - edit.origin_x, v_min.y - edit.origin_y, v_max.x - edit.origin_x,
                             v_max.y - edit.origin_y};
    const bool dark = ui::gui::GuiContext::current().style().dark_mode;
    const ui::gui::Color32 current = dark ? ui::gui::Color32{104, 69, 17, 110} : ui::gui::Color32{113, 66, 0, 120};
    const ui::gui::Color32 other = dark ? ui::gui::Color32{45, 35, 12, 50} : ui::gui::Color32{54, 38, 0, 60};
    // No match ends before it starts, so the fallback range is none of them.
    const std::pair<std::size_t, std::size_t> current_range =
        in.current_match && *in.current_match < in.matches.size() ? in.matches[*in.current_match]
                                                                   : std::pair<std::size_t, std::size_t>{1, 0};
    // Only the matches on the rows in view are measured: a query can have 10,000.
    const auto& rows = edit.galley->rows;
    const auto first_row = std::ranges::upper_bound(rows, clip.min_y, {}, [](const auto& r) { return r.top + r.height; });
    const auto end_row = std::ranges::upper_bound(rows, clip.max_y, {}, &ui::gui::Galley::Row::top);
    if (first_row >= end_row) return;
    const auto first = std::ranges::lower_bound(in.matches, first_row->begin, {}, [](const auto& m) { return m.second; });
    const auto last = std::ranges::upper_bound(first, in.matches.end(), (end_row - 1)->end, {}, [](const auto& m) { return m.first; });
    const std::span<const std::pair<std::size_t, std::size_t>> visible(first, last);
    for (const ui::gui::RangeRects& range : code_edit::range_rects(rows, in.tab->text, visible, clip)) {
        const bool is_current = current_range.first == range.start && current_range.second == range.end;
        for (const ui::gui::Rect& r : range.rects)
            list.AddRectFilled({edit.origin_x + r.min_x, edit.origin_y + r.min_y},
                               {edit.origin_x + r.max_x, edit.origin_y + r.max_y}, col(is_current ? current : other), 2);
    }
}

// Step 8: the extra cursors' selections and carets.
void extra_cursors(const CodeViewInputs& in, const ui::gui::TextEditResponse& edit) {
    if (in.state->extra_cursors.empty() || !edit.galley) return;
    const std::string& text = in.tab->text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<std::size_t> heads;
    for (const auto& [anchor, head] : in.state->extra_cursors) {
        if (std::max(anchor, head) > text.size()) continue;
        ranges.emplace_back(std::min(anchor, head), std::max(anchor, head));
        heads.push_back(head);
    }
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImU32 fill = col(scaled_linear(style.selection_fill, 0.6f));
    const ImU32 caret = col(style.text_color());
    constexpr float inf = INFINITY;
    const auto rects = code_edit::range_rects(edit.galley->rows, text, ranges, {-inf, -inf, inf, inf});
    std::size_t next = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Cursors off a character boundary have no entry; their carets go with them.
        if (next >= rects.size() || rects[next].start != ranges[i].first || rects[next].end != ranges[i].second) continue;
        for (const ui::gui::Rect& r : rects[next++].rects)
            list.AddRectFilled({edit.origin_x + r.min_x, edit.origin_y + r.min_y},
                               {edit.origin_x + r.max_x, edit.origin_y + r.max_y}, fill);
        const std::size_t index = char_index(edit, text, std::min(heads[i], text.size()));
        const ui::gui::Rect c = ui::gui::cursor_rect(edit.galley->rows, *edit.row_starts, index);
        const float x = edit.origin_x + (c.min_x + c.max_x) / 2;
        list.AddLine({x, edit.origin_y + c.min_y}, {x, edit.origin_y + c.max_y}, caret, 2);
    }
}

// Step 9: a position the input pass wants in view, unless the text no longer reaches it.
void serve_scroll_request(const CodeViewInputs& in, const ui::gui::TextEditResponse& edit) {
    ScrollRequest& request = in.state->scroll_request;
    const bool asked = std::exchange(request.set, false);
    if (!asked || request.position > in.tab->text.size() || !edit.galley) return;
    const std::size_t index = char_index(edit, in.tab->text, std::size_t(request.position));
    const ui::gui::Rect c = ui::gui::cursor_rect(edit.galley->rows, *edit.row_starts, index);
    const ImRect target({edit.origin_x + c.min_x - 4 * in.zero_width, edit.origin_y + c.min_y - 2 * in.row_height},
                        {edit.origin_x + c.max_x + 4 * in.zero_width, edit.origin_y + c.max_y + 2 * in.row_height});
    ImGui::ScrollToRect(ImGui::GetCurrentWindow(), target,
                        ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

// A click in the view below the text takes the keyboard to the code, with the caret at
// the end of the last line, as editors do: the text edit covers its rows, the view may be taller.
void focus_from_below(const CodeViewInputs& in, const ui::gui::TextEditResponse& edit) {
    if (in.tab->read_only || !ImGui::IsMouseClicked(ImGuiMouseButton_Left) || !ImGui::IsWindowHovered()) return;
    const ImVec2 p = ImGui::GetIO().MousePos;
    if (p.y <= edit.rect.max_y || !ImGui::GetCurrentWindow()->InnerClipRect.Contains(p)) return;
    ui::gui::GuiContext& gui = ui::gui::GuiContext::current();
    ui::gui::focus_text_edit(gui, in.id);
    const std::size_t end = in.tab->text.size();
    code_edit::select_range(*in.state, gui, in.id, in.tab->text, end, end);
}

}  // namespace

void code_view(const CodeViewInputs& in) {
    EditorTab& tab = *in.tab;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, ImGui::GetStyle().ItemSpacing.y});
    const float left_edge = ImGui::GetCursorScreenPos().x;
    ImGui::Dummy({std::round((in.gutter_width + in.gap) * 32) / 32, 0});
    ImGui::SameLine(0, 0);

    ui::gui::TextEditOptions options;
    options.id = in.id;
    options.code = true;
    options.layouter = in.layouter;
    options.height = float(std::max<std::size_t>(in.line_count, 20)) * in.row_height;
    options.interactive = !tab.read_only;
    options.grow = true;
    const float g = gutter_left(left_edge);
    GutterPointer pointer;
    if (in.line_numbers) {
        // The edit grows past its asked-for height only for wrapped rows, which the visible
        // area's bottom then covers.
        const float top = ImGui::GetCursorScreenPos().y;
        pointer = gutter_pointer(in, g, top, std::max(top + options.height, ImGui::GetWindowDrawList()->GetClipRectMax().y));
    }
    const ui::gui::TextEditResponse edit = ui::gui::text_edit(tab.text, options);
    ImGui::PopStyleVar();

    ui::gui::AccessNode node;
    node.role = ui::gui::Role::MultilineTextInput;
    node.label = fmt::format("Code, {}{}", base::path_to_utf8(tab.path.filename()), tab.read_only ? ", read only" : "");
    node.enabled = !tab.read_only;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));

    if (edit.changed) tab.preview = false;
    CodeEditState& state = *in.state;
    if (edit.clicked && ImGui::GetIO().KeyAlt) {
        if (in.primary) {
            if (state.owner != in.id) {
                state.extra_cursors.clear();
                state.owner = in.id;
            }
            const std::pair<std::uint64_t, std::uint64_t> old{in.primary->first, in.primary->second};
            if (std::ranges::find(state.extra_cursors, old) == state.extra_cursors.end())
                state.extra_cursors.push_back(old);
        }
    } else if (edit.clicked || edit.drag_started) {
        state.extra_cursors.clear();
    }
    focus_from_below(in, edit);
    if (in.line_numbers) gutter(in, edit, left_edge, g, pointer);
    find_matches(in, edit);
    extra_cursors(in, edit);
    serve_scroll_request(in, edit);
}

}  // namespace editor::code_panel
