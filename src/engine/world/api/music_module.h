#pragma once
// The `music` script module: play, stop and volume over the Mixer's music tracks.
#include "base/result.h"
#include "rune/module.h"

namespace engine::world::api {

// play (a name found as .ogg, then .wav), stop and volume, without documentation lines.
base::Result<rune::Module> register_music_module();

}  // namespace engine::world::api
