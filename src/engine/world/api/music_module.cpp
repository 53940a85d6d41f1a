#include "engine/world/api/music_module.h"

#include <fmt/format.h>

#include "engine/audio/music.h"
#include "engine/world/script_access.h"

namespace engine::world {

base::Result<rune::Module> register_music_module() {
    rune::Module module("music");
    module.function("play", [](std::string_view name) -> base::Status {
        return with_world([&](World& world) -> base::Status {
            const auto path = world.resolve_asset(name, {"ogg", "wav"});
            if (!path) return base::fail(fmt::format("no music: {}", path.error()));
            return audio::play_music(*world.mixer, *path, world.current_mod);
        });
    });
    module.function("stop", [] { with_world([](World& world) { audio::stop_music(*world.mixer); }); });
    module.function("volume", [](double level) {
        with_world([&](World& world) { audio::set_music_volume(*world.mixer, level); });
    });
    TRY_VOID(module.status());
    return module;
}

}  // namespace engine::world
