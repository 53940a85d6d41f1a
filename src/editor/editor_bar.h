#pragma once
// The bar along the top of the editor panel: the "Mods" toggle of a narrow editor, the title,
// the status line for its first few seconds, then the mod UI's right-hand row.
#include "editor/editor.h"

namespace editor {

// The status line shows while its age in whole seconds is at most 3; it stays set afterwards.
bool status_visible(const StatusLine& status, Clock::time_point now);
// The status text as a label, red for an error and green otherwise, while it is visible;
// whether it was drawn.
bool status_label(const Editor& editor, Clock::time_point now);

// The bar's contents in one horizontal row; `narrow` below 520 units of editor width.
void editor_bar(Editor& editor, bool narrow, engine::world::World& world);

}  // namespace editor
