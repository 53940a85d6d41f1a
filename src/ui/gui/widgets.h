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
// A single-line text field; `hint` shows while it is empty and names it for screen readers.
bool text_field(std::string_view id, std::string& text, std::string_view hint);
// A disabled box shows its value and changes nothing.
bool checkbox(std::string_view label, bool& value, bool enabled = true);
// One choice of a group of which one is picked; true when clicked. Screen readers hear it as
// a check box that is checked while it is the one picked.
bool radio_button(std::string_view label, bool selected);

}  // namespace ui::gui
