#pragma once
// The frame UI: everything the shell draws inside one GUI frame. Its screens (menus, editor,
// mod panels, overlays) come with their own parts; so far it paints the draw list of the mods.
#include "app/frame.h"

namespace sys {

void draw_frame_ui(app::FrameContext& frame);

}  // namespace sys
