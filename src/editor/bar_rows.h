#pragma once
// The right-hand rows of the editor's and the app's bars, each drawn flush right through
// `right_aligned` under its row id after the bar's left-hand part. A row only reads what its
// bar lends it and changes flags and fields; it never runs script code or waits.
#include <string>
#include <string_view>

namespace engine::world {
struct World;
}

namespace editor {

class Editor;

// The editor bar of the side-by-side layout: a toggle per tool panel that is neither a fill
// page nor a modal, the Account button ("Account" while `narrow`), the state tab, the tests
// toggle and the layout button, standing `keep_right` short of the bar's end...
void editor_bar_row(engine::world::World& world, bool narrow, editor::Editor& editor, float keep_right);
// ...where the actions menu and the close button stand, whatever the bar's width: the bar cuts
// what comes before them short of their last width (right_aligned_width of this row).
inline constexpr std::string_view kEditorBarEnd = "editor_bar_end";
void editor_bar_end_row(editor::Editor& editor);
// The tab bar of the tabbed layout: the actions menu and the close button.
void tab_bar_row(editor::Editor& editor);

// The code panel's status: the language, then " · Wrap" and " · RO" when they apply.
std::string code_status_text(std::string_view language, bool wrap, bool read_only);
void code_status_row(std::string_view language, bool wrap, bool read_only);

// The mods file tree's header: the "Focus on edited files" toggle and "+ New".
void tree_header_row(editor::Editor& editor);

}  // namespace editor
