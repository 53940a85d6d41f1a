#pragma once
// The mod manager over a temporary folder's "mods" and "saves", with the default experience
// started on `world`, as the app starts it.
#include "base/result.h"
#include "engine/world/world.h"
#include "scripting/mods.h"
#include "temp_folder.h"

inline base::Result<scripting::ModRunner> start_mods(const TempFolder& root, engine::world::World& world) {
    world.folders.mods = root / "mods";
    world.folders.saves = root / "saves";
    auto runner = scripting::ModRunner::create(root / "mods");
    if (!runner) return base::fail(runner.error());
    runner->start_default_experience(world, root / "saves");
    return runner;
}
