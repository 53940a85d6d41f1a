#pragma once
// The code panel's own commands while a file shows: the chords it reads before the text edit
// (find, replace, format, next and previous match, word wrap), the menu's find and format
// requests, the cursor-count row, the "Editor shortcuts" window, opening the find bar and Format.
#include "ui/gui/text_edit.h"

namespace ui::gui {
class GuiContext;
}

namespace editor {
class Editor;
struct EditorTab;

namespace code_panel {

// Runs after the tests and errors strips, before the find bar. `code_id` is the tab's text
// edit. Returns the step the chords asked of the find bar: -1, 0 or +1.
int panel_commands(Editor& editor, EditorTab& tab, bool is_script, ui::gui::GuiContext& gui, ui::gui::WidgetId code_id);

}  // namespace code_panel
}  // namespace editor
