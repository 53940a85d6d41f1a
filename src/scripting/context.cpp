/*
 * Assembles the script context from an ordered list of installers, each a function that adds one
 * module to a context builder and returns a status. A build creates a builder, gives it the
 * standard library and the output buffer, then runs the installers one after another until one
 * fails. The public functions turn the filled builder into a finished context, the test variant
 * adding one more module first. Nothing is cached here, so each build starts from a new builder
 * and newly made modules, sharing only the output buffer its caller passes in.
 */
#include "scripting/context.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/world/draw_module.h"
#include "engine/world/api/object_types.h"
#include "engine/world/api/spawn.h"
#include "engine/world/music_module.h"
#include "engine/world/sound_functions.h"
#include "mod_runtime/math_module.h"
#include "mod_runtime/table_module.h"
#include "rune/module.h"
#include "scripting/code_module.h"
#include "scripting/test_module.h"

namespace scripting {
namespace {

using Installer = std::function<base::Status(rune::ContextBuilder&)>;

// Adapts a maker that returns a plain module, and so has no error to pass on. A maker that returns
// a result needs its own lambda with TRY, as the music and draw entries below have.
Installer module(std::function<rune::Module()> make) {
    // The maker is stored and runs at install time, so building the list creates no module yet.
    return [make = std::move(make)](rune::ContextBuilder& context) { return context.install(make()); };
}

// A module whose functions belong to a part of the app that has none yet: the path is
// reserved now so the order and the name checks are those of the full set.
Installer reserved(std::string path) {
    // The path is copied out of the capture, not moved, so the installer stays usable if it is
    // called again.
    return module([path = std::move(path)] { return rune::Module(path); });
}

// The position in this list is the install order. Moving an entry changes which module holds a
// name first, and so which one is refused when two clash.
std::vector<Installer> app_modules() {
    return {
        [](rune::ContextBuilder& context) -> base::Status {
            // Until the root module registers every row, these are the rows that exist.
            rune::Module m;
            using namespace engine::world;
            m.function("spawn", spawn)
                .args({"what"})
                .docs({" Puts a model in the world and returns its `Actor`. Takes a glTF/GLB file name (looked",
                       " up in the mod's folder, then in mods/) or a `Mesh`."});
            m.function("instances", instances)
                .args({"what"})
                .docs({" Creates an empty instance set (many copies drawn at once) of a model file or `Mesh`."});
            m.function("despawn", despawn)
                .args({"handle"})
                .docs({" Removes an actor or instance set from the world. Returns false if it wasn't there."});
            m.function("actors", actors).docs({" Every actor in the world, from all mods. Filter with `actor.tag`."});
            m.function("find", find).args({"tag"}).docs({" The first actor (from any mod) with this tag."});
            m.function("follow", follow).args({"actor"}).docs({" Makes the camera follow an actor."});
            m.function("texture", texture)
                .args({"what"})
                .docs({" Loads a PNG/JPEG file, or takes a `Texture` painted in script, and returns a texture",
                       " id for `actor.texture` / `set.texture`."});
            m.function("shader", shader)
                .args({"vert", "frag"})
                .docs({" Loads GLSL vertex/fragment shaders and returns a shader id to assign to",
                       " `actor.shader` / `set.shader`. Pass \"\" to keep the default for a stage.",
                       " Compile errors are printed and the default shader is used instead."});
            // The registrations from here on add to the same module object, so they have to come
            // before the install below, which moves it away.
            register_actor_fields(m);
            TRY_VOID(register_instances_fields(m));
            TRY_VOID(register_mesh(m));
            TRY_VOID(register_texture(m));
            m.function("sound", engine::world::sound)
                .args({"name"})
                .docs({" A sound file next to the script (or in mods/): `sound(\"hit\")` finds hit.wav or",
                       " hit.ogg. Then `.play()`, `.repeat()`, `.stop()`; see `Sound` for its settings."});
            m.function("tone", engine::world::tone)
                .args({"notes"})
                .docs({" A synthesised Sound from notes: `tone(\"C5\")`, `tone(\"C5 E5 G5:2 - C6\")` (\":2\" holds",
                       " for two beats, \"-\" rests) or a frequency, `tone(440)`. Set `wave` and `beat` to taste."});
            TRY_VOID(engine::audio::register_sound_type(m));
            // Reached only if none of the TRY_VOID steps above failed; otherwise the lambda has
            // already returned the error and the builder gets none of these functions.
            return context.install(std::move(m));
        },  // the World's root functions
        mod_runtime::install_math_module,
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(engine::world::register_music_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(engine::world::register_draw_module()));
        },
        reserved("pointer"),
        reserved("rooms"),
        mod_runtime::install_table_module,
        reserved("ui"),
        reserved("app"),
        reserved("guide"),
        module(code_module),
        reserved("editor"),
        reserved("ai"),
    };
}

// Shared by both public builds, so the test context has the same app modules in the same order as
// the normal one.
base::Result<rune::ContextBuilder> filled_builder(std::shared_ptr<OutputCapture> output) {
    rune::ContextBuilder context;
    context.install_std();
    // The builder takes over this shared pointer; a caller that wants to read the output
    // afterwards keeps its own copy.
    context.output(std::move(output));
    // The first failing installer ends the loop and its error is returned. The partly filled
    // builder is dropped, so callers never see a context with some modules left out.
    for (const Installer& install : app_modules()) TRY_VOID(install(context));
    return context;
}

}  // namespace

base::Result<ScriptContext> build_context(std::shared_ptr<OutputCapture> output) {
    rune::ContextBuilder context = TRY(filled_builder(std::move(output)));
    return context.build();
}

base::Result<ScriptContext> build_test_context(std::shared_ptr<OutputCapture> output) {
    rune::ContextBuilder context = TRY(filled_builder(std::move(output)));
    // Installed after the app modules, so a name clash shows up as a failure here and not in an
    // app module.
    TRY_VOID(context.install(test_module()));
    return context.build();
}

}  // namespace scripting
