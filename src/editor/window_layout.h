#pragma once
// The editor window's geometry, apart from drawing: which of the four layouts a window shape
// gets, the sizes and ranges of its resizable panels, and where the floating game window
// starts and is kept.
#include "editor/editor.h"

namespace editor {

enum class WindowLayout { Tabbed, Fill, Portrait, Side };

// Tabbed wins, then fill; a window narrower than 900 that is not much wider than tall is
// portrait, every other shape side.
WindowLayout choose_layout(float width, float height, bool tabbed, bool fill);

// A resizable panel's size along its one free axis, with the range a drag may move it in.
struct PanelExtent {
    float initial = 0, min = 0, max = 0;
    float clamp(float size) const;
};

// The least sizes that the side and portrait layouts keep: the editor panel's and the game
// view's beside it.
inline constexpr float kEditorLeastWidth = 320, kGameLeastWidth = 200;
inline constexpr float kEditorLeastHeight = 180, kGameLeastHeight = 120;

// The editor panel: its height in the portrait layout, its width in the side layout.
PanelExtent editor_panel_extent(WindowLayout layout, float width, float height);

// What a window of that shape keeps beside the dock bars along each axis for the game view
// and, while it is shown, the editor, whose panel is `editor_size` along its free axis now:
// the room they have now (the game view's least and the editor's current size) and their least.
struct RoomBeside {
    float width = 0, height = 0;
    float least_width = 0, least_height = 0;
};
RoomBeside room_beside_docks(float window_width, float window_height, bool editor_shown, bool tabbed, bool fill,
                             float editor_size);
// The file tree: a drawer's height in a narrow editor, a left panel's width otherwise.
PanelExtent tree_drawer_extent(float height);
PanelExtent tree_panel_extent(float width);
// Below this width the editor shows its tree as a drawer over the code.
inline constexpr float kNarrowEditorWidth = 520;

// The game window's rectangle while the GUI remembers no place for it: the saved one, else a
// 16:9 window in the bottom-right corner of the bounds, 24 from their edges.
sys::Rect game_window_initial_rect(const std::optional<sys::Rect>& saved, const sys::Rect& bounds);
// The tabbed layout keeps the game window below the bar of views, yet at least 90 high.
sys::Rect tabbed_game_window_bounds(const sys::Rect& area, float bar_bottom);

}  // namespace editor
