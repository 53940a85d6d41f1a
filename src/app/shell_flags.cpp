/*
 * Copies the shell's flags into the World and back, and works out from the difference whether a
 * script opened or closed the editor in between.
 */
#include "app/shell_flags.h"

namespace app {

void give_flags(engine::world::World& world, const ShellFlags& flags) {
    world.app_flags.editor_shown = flags.editor_shown;
    world.app_flags.log_shown = flags.log_shown;
    world.app_flags.keyboard_shown = flags.keyboard_shown;
    world.app_flags.touch_screen = flags.touch_mode;
}

EditorChange take_flags_back(const engine::world::World& world, ShellFlags& flags) {
    const engine::world::AppFlags& from = world.app_flags;
    // Compared before the assignments below overwrite the shell's value: shown in the World but
    // not in `flags` is Opened, the reverse is Closed.
    const EditorChange change = from.editor_shown == flags.editor_shown ? EditorChange::None
                                : from.editor_shown                     ? EditorChange::Opened
                                                                        : EditorChange::Closed;
    flags.editor_shown = from.editor_shown;
    flags.log_shown = from.log_shown;
    flags.keyboard_shown = from.keyboard_shown;
    return change;
}

}  // namespace app
