#pragma once
// The floating "Game" window over the editor: the rendered game picture (the GUI's user
// texture 1) in a movable, resizable window that stays inside the given bounds.
#include "editor/editor.h"

namespace editor {

// Draws the window while `pip_open` is set and records where the picture went this frame.
void game_window(Editor& editor, const sys::Rect& bounds);

}  // namespace editor
