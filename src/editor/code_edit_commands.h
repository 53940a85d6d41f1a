#pragma once
// The code editor's line and cursor commands, offered every key press before the input pass's
// multi-cursor stage.
#include <optional>
#include <string>
#include <string_view>

#include "editor/code_edit.h"
#include "editor/code_edit_state.h"
#include "ui/gui/input.h"

namespace editor::code_edit {

struct CommandTarget {
    std::string& text;
    Cursors& cursors;
    CodeEditState& state;
    std::optional<std::string_view> comment_prefix;
    bool read_only = false;
    bool changed = false;  // set when a command changed the text
};

// True when the key press is a command and was handled; false when it is refused.
bool line_command(CommandTarget& target, ImGuiKey key, const ui::gui::Modifiers& modifiers);

// Exactly these modifiers: Ctrl stands for the command modifier.
bool modifiers_are(const ui::gui::Modifiers& m, bool command, bool alt, bool shift);

}  // namespace editor::code_edit
