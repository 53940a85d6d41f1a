#include "engine/world/api/root_module.h"
#include "engine/audio/sound.h"

namespace engine::world {

base::Status register_sound_type(rune::Module& root) { return audio::register_sound_type(root); }

}  // namespace engine::world
