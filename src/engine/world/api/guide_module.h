#pragma once
// The `guide` script module, the interface of the built-in guide mod: finding the guide files
// of every mod, listing and spotlighting the parts of the interface, and synthetic input. All
// six functions are reserved to built-in mods and take positional arguments.
#include "base/result.h"
#include "rune/module.h"

namespace engine::world::api {

base::Result<rune::Module> register_guide_module();

}  // namespace engine::world::api
