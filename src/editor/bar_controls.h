#pragma once
// The editor's own controls that the right-hand rows of its bars call.
namespace editor {

class Editor;

namespace state_panel {
// The state panel's tab: selected while the panel is open, "State ⏸" in amber while the game
// is paused; a click opens or closes the panel. The row goes on after it.
void state_tab(Editor& editor);
}  // namespace state_panel

namespace tests_panel {
// "Tests" with the active mod's badge, selected while the tests panel is open; a click opens
// or closes it.
void tests_toggle(Editor& editor);
}  // namespace tests_panel

// The "⋯" menu of the editor's actions and view settings; `tabbed` asks for the tab bar's.
void actions_menu(Editor& editor, bool tabbed);

namespace tree {
// The "Focus on edited files" toggle, drawn selected with a filled dot while `on` and as a
// ring while off; true when it was clicked.
bool focus_toggle(bool on);
}  // namespace tree

}  // namespace editor
