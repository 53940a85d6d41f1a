#pragma once
// The editor's own controls that the right-hand rows of its bars call. The tests toggle and
// the actions menu belong to the editor window's panels and draw nothing until those panels
// exist.
namespace editor {

class Editor;

namespace state_panel {
// The state panel's tab: selected while the panel is open, "State ⏸" in amber while the game
// is paused; a click opens or closes the panel. The row goes on after it.
void state_tab(Editor& editor);
}  // namespace state_panel

namespace tests_panel {
inline void tests_toggle(Editor&) {}
}  // namespace tests_panel

// The "⋯" menu of the editor's actions and view settings; `tabbed` asks for the tab bar's.
inline void actions_menu(Editor&, bool /*tabbed*/) {}

namespace tree {
// The "Focus on edited files" toggle, drawn selected with a filled dot while `on` and as a
// ring while off; true when it was clicked.
bool focus_toggle(bool on);
}  // namespace tree

}  // namespace editor
