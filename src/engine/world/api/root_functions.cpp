/*
 * Builds the table of plain functions that scripts call without a module path, each row joining a
 * script name, its argument names, its help lines and the C++ callable behind it. Building the
 * table reads nothing of the World; the callables do that later, when a script calls them. Rows
 * naming a function pass the call straight to spawning, ray queries, mod state, input or sound
 * code. Rows with a lambda mostly read one World value through `with_world` and convert it to a
 * type scripts can take, while three of them wrap desktop actions in a result type.
 */
#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/world/api/built_in.h"
#include "engine/world/api/input.h"
#include "engine/world/api/mod_state.h"
#include "engine/world/api/ray_queries.h"
#include "engine/world/api/root_module.h"
#include "engine/world/api/spawn.h"
#include "engine/world/solid_queries.h"
#include "engine/world/sound_functions.h"

namespace engine::world::api {
namespace {

// Scripts get sizes as a two-part tuple, so the vector is split here: a view of 1280 by 720
// becomes (1280.0, 720.0), width first. `screen` and `char_size` both use it, which keeps their
// order the same.
std::pair<double, double> pair_of(glm::dvec2 v) { return {v.x, v.y}; }

}  // namespace

// The argument names are what a script passes, not the full C++ parameter list: `spawn` and
// `instances` also take the running Vm first, and their rows name only `what`. When a callable's
// script parameters change, its name list and help lines have to change with it, as they are
// separate literals.
std::vector<NativeFn> root_functions() {
    // Some rows have limits their help leaves out. `ground_at` looks 250 below the asked height: y
    // = 2 with max_step = 0.5 starts the ray at 2.5 with length 250.5, so a surface under -248
    // gives None. `heading` and `camera_yaw` measure different things: with the camera at yaw 0,
    // forward (0, 1) gives a heading of π, toward -Z, and right (1, 0) gives π/2, toward +X.
    // `raycast` returns an error for an origin or direction that does not parse, and None only for
    // a ray that hits nothing.
    return {
        native("spawn", {"what"},
               {" Puts a model in the world and returns its `Actor`. Takes a glTF/GLB file name (looked",
                " up in the mod's folder, then in mods/) or a `Mesh`."},
               spawn),
        native("instances", {"what"},
               {" Creates an empty instance set (many copies drawn at once) of a model file or `Mesh`."}, instances),
        native("despawn", {"handle"},
               {" Removes an actor or instance set from the world. Returns false if it wasn't there."}, despawn),
        native("actors", {}, {" Every actor in the world, from all mods. Filter with `actor.tag`."}, actors),
        native("find", {"tag"}, {" The first actor (from any mod) with this tag."}, find),
        native("follow", {"actor"}, {" Makes the camera follow an actor."}, follow),
        native("raycast", {"origin", "dir", "max_dist"},
               {" Casts a 3D ray from `origin = (x, y, z)` along `dir = (dx, dy, dz)` up to `max_dist` metres",
                " against every `solid` actor and instance set. Returns `Some(#{ pos, normal, dist, tag })` or `None`."},
               raycast),
        native("ground_at", {"x", "y", "z", "max_step"},
               {" Queries the highest walkable solid surface at `(x, z)` at or below `y + max_step`.",
                " Returns `Some(#{ y, normal, tag })` or `None`."},
               ground_at),
        native("resolve_solid", {"pos", "radius", "height", "max_step"},
               {" Pushes foot position `pos = (x, y, z)` horizontally out of `solid` obstacles taller than",
                " `max_step` (using a vertical capsule of `radius` and `height`), returning `(x, y, z)`."},
               resolve_solid_script),
        native("texture", {"what"},
               {" Loads a PNG/JPEG file, or takes a `Texture` painted in script, and returns a texture",
                " id for `actor.texture` / `set.texture`."},
               texture),
        native("shader", {"vert", "frag"},
               {" Loads GLSL vertex/fragment shaders and returns a shader id to assign to",
                " `actor.shader` / `set.shader`. Pass \"\" to keep the default for a stage.",
                " Compile errors are printed and the default shader is used instead."},
               shader),
        native("share", {"key", "value"},
               {" Publishes a value (number, string, object, actor, ...) for other mods to read with",
                " `shared`. Cleared when the publishing mod reloads."},
               share),
        native("shared", {"key"}, {" Reads a value published by any mod with `share`."}, shared),
        native("emit", {"name", "data"}, {" Sends an event to every mod that defines `on_<name>`."}, emit),
        native("random", {}, {" Uniform random number in [0, 1)."}, random),
        native("range", {"lo", "hi"}, {" Uniform random number in [lo, hi)."}, range),
        native("time", {}, {" Seconds since the game started."},
               [] { return with_world([](const World& world) { return world.time; }); }),
        native("held", {"key"}, {" True while the key is down."}, held),
        native("pressed", {"key"}, {" True only on the frame the key went down."}, pressed),
        native("camera_yaw", {},
               {" Camera orbit yaw in radians (`0` sits at `+Z` looking toward `-Z`, `+X` right)."},
               [] { return double(with_world([](const World& world) { return world.camera.yaw; })); }),
        native("heading", {"x", "y"},
               {" World yaw (`Actor::yaw` convention, `0` = `+Z`) for a camera-relative direction:",
                " `y` forward, `x` right (e.g. from WASD). Feed it to `actor.turn_toward()`."},
               heading),
        native("screen", {}, {" Game view size in logical points (CSS px): `(width, height)`."},
               [] { return pair_of(with_world([](const World& world) { return world.screen_size; })); }),
        native("char_size", {},
               {" Size of one UI text character in logical points (CSS px): `(width, height)`. The font is "
                "monospace."},
               [] { return pair_of(with_world([](const World& world) { return world.char_size; })); }),
        native("dpi_scale", {}, {" Physical pixels per logical point (CSS px), including display DPI and text zoom."},
               [] { return with_world([](const World& world) { return world.dpi_scale; }); }),
        native("safe_area", {}, {" Safe-area insets in logical points (CSS px): `(top, right, bottom, left)`."},
               [] {
                   // The inner lambda returns by value, so the insets are copied out during the
                   // World access and the tuple is built after it has ended. The other one-value
                   // rows follow the same pattern.
                   const auto a = with_world([](const World& world) { return world.safe_area; });
                   // The order is part of what scripts rely on: index 0 is top, then clockwise.
                   // Insets of 47 at the top and 34 at the bottom arrive as (47, 0, 34, 0).
                   return std::tuple(a[0], a[1], a[2], a[3]);
               }),
        native("mods", {}, {" Names of the mods that are currently loaded."},
               [] { return with_world([](const World& world) { return world.mod_names; }); }),
        native("error_count", {}, {" How many errors (mod scripts or shaders) are currently shown on screen."},
               [] { return int64_t(with_world([](const World& world) { return world.error_count; })); }),
        native_built_in("create_mod", "create_mod", {"name", "contents"},
               {" Creates the one-file mod `mods/<name>.rn` with `contents` if no mod has that name yet.",
                " If a `mods/<name>/` folder is already there without a script, the script goes in it.",
                " Never overwrites anything. Names may use letters, digits, `_` and `-`."},
               [](std::string_view name, std::string_view contents) -> base::Result<bool> {
                   // The declared `Result<bool>` keeps two outcomes apart for the script: a plain
                   // true or false answer, and an error with its message.
                   return create_mod(name, contents);
               }),
        native_built_in("open_folder", "open_folder", {"name"},
               {" Opens the folder a mod lives in (the mods folder itself for \"\" or a one-file mod)",
                " in the file explorer."},
               [](std::string_view name) -> base::Result<bool> {
                   // The name goes on as the script gave it; choosing the mods folder for a
                   // one-file mod is left to `open_folder`.
                   return open_folder(name);
               }),
        native_built_in("copy_text", "copy_text", {"text"},
               {" Puts text on the system clipboard (e.g. a code snippet to paste into an editor)."},
               [](std::string_view text) -> base::Status {
                   // The view is only borrowed from the caller, so it is used within this call and
                   // not kept by the lambda.
                   copy_text(text);
                   // An empty Status means success, so the script sees the call succeed with no
                   // value to read.
                   return {};
               }),
        native("save", {"key", "value"},
               {" Saves a string under `key` for the running mod; survives restarts and reloads."}, save),
        native("saved", {"key"}, {" Reads a string saved by this mod with `save`."}, saved),
        native("save_data", {"key", "value"},
               {" Saves plain script data without requiring mods to invent a text format."}, save_data),
        native("saved_data", {"key"},
               {" Invalid or missing saved data is absent, so a mod can keep its startup state."}, saved_data),
        native("sound", {"name"},
               {" A sound file next to the script (or in mods/): `sound(\"hit\")` finds hit.wav or",
                " hit.ogg. Then `.play()`, `.repeat()`, `.stop()`; see `Sound` for its settings."},
               sound),
        native("tone", {"notes"},
               {" A synthesised Sound from notes: `tone(\"C5\")`, `tone(\"C5 E5 G5:2 - C6\")` (\":2\" holds",
                " for two beats, \"-\" rests) or a frequency, `tone(440)`. Set `wave` and `beat` to taste."},
               tone),
    };
}

}  // namespace engine::world::api
