#pragma once
// The toolkit's framing and choice controls as the cloud screens use them: each choice may be
// disabled and is its own node of the accessibility tree, named by what it shows.
#include <functional>
#include <string>
#include <string_view>

#include "ui/gui/rows.h"

namespace cloud::ui {

// A drop-down under `id` whose button shows `shown`; `entries` draws the open list. `width`
// in points, or 0 to fit what it shows.
void drop_down(std::string_view id, const std::string& shown, bool enabled, const std::function<void()>& entries,
               float width = 0);
// What `body` draws, in the toolkit's group frame with 6 points of inner margin, as wide as
// the area.
void group_frame(const std::function<void()>& body);
// A row under `id` that wraps its items onto further lines, spaced as the style's items.
::ui::gui::Row wrapping_row(std::string_view id);

}  // namespace cloud::ui
