#pragma once
// Widgets the editor paints itself: a row of the mods and files tree, a tab of the code panel
// with its close button, and the option buttons of the confirmation dialog. None keeps state;
// each reports what happened to it and the caller acts after drawing.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ui/gui/row_geometry.h"
#include "editor/palette.h"
#include "ui/gui/style.h"

namespace editor {

// What the pointer (or a keyboard or screen-reader activation) did to a painted widget this frame.
struct WidgetResponse {
    ui::gui::Rect rect;
    bool hovered = false;
    bool clicked = false;  // primary button, or activated
    bool double_clicked = false;
    bool middle_clicked = false;
    bool secondary_clicked = false;
    bool long_touched = false;  // held still for half a second
};

namespace widgets {

// A tree row's label: its own colour wins over the row's, and it may be struck through.
struct RowLabel {
    std::string text;
    std::optional<ui::gui::Color32> color;
    bool strikethrough = false;
};

struct RowBadge {
    std::string text;
    ui::gui::Color32 color;
};

enum FoldState : int { kClosed = 0, kOpen = 1, kLeaf = 2 };

inline constexpr float kTreeRowHeight = 21;

// The row's response and the arrow's result: 2 when the arrow was not clicked, else the new
// fold state.
std::pair<WidgetResponse, int> tree_rows(int depth, bool selected, int fold_state, const RowLabel& label,
                                         std::string_view tooltip, const std::optional<RowBadge>& badge);
std::pair<WidgetResponse, int> tree_rows(int depth, bool selected, int fold_state, const RowLabel& label);

// What a screen reader hears for a row: "  (off)" read as ", off".
std::string row_accessible_label(std::string_view label);

}  // namespace widgets

// One tab and its close button. `id_source` tells tabs with equal titles apart.
struct TabResponses {
    WidgetResponse tab;
    WidgetResponse close;
};
TabResponses tab_button(std::string_view title, bool active, bool unsaved, bool preview, std::string_view id_source);

// A label in the error colour.
void red_label(std::string_view text);
// An entry of the open menu, also for screen readers; true when it was picked.
bool menu_entry(std::string_view label, bool enabled);

// One button per option, "Delete" in red; Escape picks the last option, which cancels.
void confirm_buttons(std::span<const std::string_view> options, std::optional<std::size_t>& choice);

}  // namespace editor
