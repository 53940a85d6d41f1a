/*
 * Builds the `music` script module, whose handlers borrow the World and pass the request to its
 * mixer. Starting music first resolves the name to a file, and either failure, in resolving or in
 * playing, becomes the reason of the script's error. Stopping and setting the volume report
 * nothing back.
 */
#include "engine/world/api/music_module.h"

#include <fmt/format.h>

#include "engine/audio/music.h"
#include "engine/world/api/native_fn.h"
#include "engine/world/script_access.h"

namespace engine::world::api {

base::Result<rune::Module> register_music_module() {
    const NativeFn functions[] = {
        native("play", {"name"},
               {" Plays background music, replacing what plays: `music::play(\"theme\")` finds theme.ogg or",
                " theme.wav next to the script (or in mods/). Fails when there is no such file. Returns ()."},
               [](std::string_view name) -> base::Status {
                   return with_world([&](World& world) -> base::Status {
                       const auto path = world.resolve_asset(name, {"ogg", "wav"});
                       // Leaves before the mixer is touched, so a name that is not found does not
                       // interrupt the music already playing.
                       if (!path) return base::fail(fmt::format("no music: {}", path.error()));
                       // The running mod is handed over with the path; the stop and volume calls
                       // below pass no mod.
                       return audio::play_music(*world.mixer, *path, world.current_mod);
                   });
               }),
        native("stop", {}, {" Stops the background music. Returns ()."},
               [] { with_world([](World& world) { audio::stop_music(*world.mixer); }); }),
        native("volume", {"level"}, {" Sets the music's volume, a float from 0.0 (silent) to 1.0 (full). Returns ()."},
               [](double level) { with_world([&](World& world) { audio::set_music_volume(*world.mixer, level); }); }),
    };
    rune::Module module("music");
    // A failed registration returns here, so a caller gets either the module with its functions
    // added or the error.
    TRY_VOID(add_functions(module, functions));
    return module;
}

}  // namespace engine::world::api
