#pragma once
// The toolkit's choice controls as the cloud screens use them: each may be disabled and each
// is its own node of the accessibility tree, named by what it shows.
#include <functional>
#include <string>
#include <string_view>

#include "ui/gui/rows.h"

namespace cloud::ui {

// A drop-down under `id` whose button shows `shown`; `entries` draws the open list. `width`
// in points, or 0 to fit what it shows.
void drop_down(std::string_view id, const std::string& shown, bool enabled, const std::function<void()>& entries,
               float width = 0);
// A selectable label as wide as its text, drawn selected while `selected`; `description`
// is what a screen reader adds to it. True when clicked.
bool selectable_label(const std::string& text, bool selected, std::string_view description = {});
// A collapsible section's heading, closed at first, its open state kept under `id`: whether
// it is open.
bool section_header(std::string_view heading, std::string_view id);
// What `body` draws, in the toolkit's group frame with 6 points of inner margin, as wide as
// the area.
void group_frame(const std::function<void()>& body);
// How soon a window asks to be drawn again while one of its jobs runs, to show its answer.
inline constexpr double kJobRepaintSeconds = 0.1;
// A row under `id` that wraps its items onto further lines, spaced as the style's items.
::ui::gui::Row wrapping_row(std::string_view id);
// The same row handed to `draw`, which places the items with `row.item(...)`.
template <typename Draw>
void wrapping_row(std::string_view id, Draw&& draw) {
    ::ui::gui::Row row = wrapping_row(id);
    draw(row);
}

}  // namespace cloud::ui
