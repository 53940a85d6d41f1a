#pragma once
// The widgets screens draw with: the toolkit's own, each also described for the
// accessibility tree.
#include <optional>
#include <string>
#include <string_view>

namespace ui::gui {

struct ButtonOptions {
    bool enabled = true;
    // What a screen reader says when the visible label is a symbol.
    std::optional<std::string> accessible_label = std::nullopt;
};

bool button(std::string_view label, const ButtonOptions& options = {});
void label(std::string_view text);
// The text cut to `width` in the current font, with "…" at its end, when it does not fit: for
// a place that would only clip it, such as a drop-down's shown choice.
std::string ellipsized(const std::string& text, float width);
// A single-line text field; `hint` shows while it is empty and names it for screen readers.
bool text_field(std::string_view id, std::string& text, std::string_view hint);
// A check box over `value`: whether a click changed it. `accessible_label` names it for a
// screen reader when the visible label alone does not say whose it is.
bool checkbox(std::string_view label, bool& value, bool enabled = true, std::string_view accessible_label = {});
// One choice of a group of which one is chosen: true when clicked while not `active`. Screen
// readers hear it as a check box that is checked while it is the chosen one.
bool radio_button(std::string_view label, bool active, bool enabled = true, std::string_view accessible_label = {});

}  // namespace ui::gui
