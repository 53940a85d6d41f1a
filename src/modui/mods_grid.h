#pragma once
// The rows of the Mods page's grid: a header, then one row per known mod whose entry script
// exists, with its "Here" switch (runs in this experience) and its "Always" switch (runs in
// every experience). In workspace mode only trusted, running and the experience's own mods
// are listed, and only trusted ones can be made always-on.
namespace engine::world {
struct World;
}
namespace scripting {
class ModRunner;
}

namespace modui {

// Inside a three-column grid (a toolkit table).
void mods_grid_rows(scripting::ModRunner& mods, bool workspace_mode, engine::world::World& world);

}  // namespace modui
