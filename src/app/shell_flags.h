#pragma once
// The shell's four flags that scripts see through `app` (editor shown, log overlay, on-screen
// keyboard, touch mode): copied into the World before every mod update and, except the touch
// mode, adopted back right after it, so a script's change lands before the GUI frame draws
// and the user's own change in that GUI frame is what the next update reads.
#include "engine/world/world.h"

namespace app {

struct ShellFlags {
    bool editor_shown = false;
    bool log_shown = false;
    bool keyboard_shown = false;
    bool touch_mode = false;
};

void give_flags(engine::world::World& world, const ShellFlags& flags);

// What a script did to the editor in the update.
enum class EditorChange { None, Opened, Closed };

// Takes the World's values back into `flags`; the touch mode is never read back.
EditorChange take_flags_back(const engine::world::World& world, ShellFlags& flags);

}  // namespace app
