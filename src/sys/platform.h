#pragma once
// The frame UI body: everything the shell draws inside one GUI frame, in a fixed order, and
// the one place that turns requests scripts left in the World into shell actions.
#include <optional>
#include <string_view>

#include "app/frame.h"
#include "sys/rect.h"

namespace sys {

// The game view cut to the safe area; a safe-area side that is not a number leaves the
// game view's side.
Rect view_rect(const Rect& game_view, const Rect& safe);

// The guide spotlight's outline around a target at a World time: 4 points of padding, pulsing
// by 2.5 points.
Rect spotlight_outline(const Rect& target, double time);

// What the game view says after a click on it while the keys go elsewhere: the editor
// and the tool panels keep every key but F1 to F24 from the game. None while the game gets
// its keys, while the app menu is in front, or while a page covers the game.
std::optional<std::string_view> keys_elsewhere_hint(bool editor_shown, bool panel_open, bool menu_open,
                                                    bool game_covered);

void draw_frame_ui(app::FrameContext& frame);

}  // namespace sys
