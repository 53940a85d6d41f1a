// The root function `light` and the Light type: each method borrows the World for its few
// writes to the lighting record and returns unit.
#include <string_view>

#include "engine/world/api/root_module.h"
#include "engine/world/asset_args.h"
#include "engine/world/light.h"

namespace engine::world::api {
namespace {

using rune::Value;

// A method whose whole body is one write with the World borrowed.
template <typename... Args>
auto writes(void (*write)(World&, Args...)) {
    // Args is deduced from the setter's own signature, so the returned handler takes exactly the
    // parameters that follow the World, and changing a setter's parameters changes what the script
    // method accepts. A setter declared as (World&, double, double) gives a method of two floats
    // after self. The outer lambda holds the arguments by value; the inner one may refer to them
    // because it runs before the call returns.
    return [write](const Light&, Args... args) { with_world([&](World& world) { write(world, args...); }); };
}

// `which` is captured by value, since the handler is kept by the module and runs after this call
// has returned.
auto preset(light::Preset which) {
    return [which](const Light&) { with_world([&](World& world) { light::apply_preset(world, which); }); };
}

// The texture is resolved with the World borrowed and released again, so a refused one has
// written nothing, the last setter included.
base::Status env(const Light&, const Value& texture) {
    // The result is a plain integer id, so it can be carried out of this borrow and into the next
    // one.
    const int64_t id = TRY(with_world([&](World& world) { return texture_arg(world, texture); }));
    // `clear_env` goes through the same setter, with -1 as the id.
    with_world([&](World& world) { light::set_env(world, id); });
    return {};
}

// Written out because `writes` accepts only setters that return void, while the status of
// `set_point` has to reach the script. `pos` and `colour` come through unconverted, so judging
// their form is left to `set_point`; `intensity` has already been converted to a float.
base::Status point(const Light&, std::string_view id, const Value& pos, const Value& colour, double intensity) {
    return with_world([&](World& world) { return light::set_point(world, id, pos, colour, intensity); });
}

}  // namespace

// The returned handle carries no lighting data: the methods registered below ignore the Light they
// are called on and write to the World. Values from two calls of `light()` are therefore
// interchangeable.
base::Status register_light_function(rune::Module& root) {
    const NativeFn functions[] = {
        native("light", {},
               {" The scene's lighting as a `Light`, whose methods (`sun`, `sky`, `fog`, `point`, ...) change it."},
               [] { return Light{}; })};
    return add_functions(root, functions);
}

// Works in two steps: the type is registered first, then the methods are attached to it through
// its name.
base::Status register_light_type(rune::Module& root) {
    root.type<Light>("Light");
    // Errors of the type's registration collect in root, so they are read here and end the
    // function before methods are added.
    TRY_VOID(root.status());
    // Handlers from `writes` and `preset` return nothing to report, while `env` and `point` return
    // a status, which turns a refused argument into a failed script call.
    const NativeFn methods[] = {
        native("sun", {"self", "x", "y", "z"},
               {" Sets the direction toward the sun/key light (automatically updates shadows too)."},
               writes(light::set_sun)),
        native("sun_color", {"self", "r", "g", "b", "intensity"},
               {" Sets the sun/key light color (0..1) and intensity (default ~3.6 for bright day)."},
               writes(light::set_sun_colour)),
        native("sky", {"self", "r", "g", "b"}, {" Sets the sky clear & hemisphere zenith color (0..1)."},
               writes(light::set_sky)),
        native("ground", {"self", "r", "g", "b"}, {" Sets the ground bounce color (0..1)."}, writes(light::set_ground)),
        native("ambient", {"self", "strength"}, {" Scales hemisphere & IBL ambient light brightness (default 1.0)."},
               writes(light::set_ambient)),
        native("rim", {"self", "strength"}, {" Scales Fresnel rim light strength (default 1.0)."},
               writes(light::set_rim)),
        native("fog", {"self", "r", "g", "b", "density"},
               {" Enables exponential distance fog with color (r, g, b) and density (0.0 disables)."},
               writes(light::set_fog)),
        native("bloom", {"self", "strength"}, {" Sets HDR bloom intensity (0.0 disables, default 0.24)."},
               writes(light::set_bloom)),
        native("ssao", {"self", "strength"},
               {" Sets screen-space ambient occlusion contact shadow strength (0.0 disables, default 0.65)."},
               writes(light::set_ssao)),
        native("env", {"self", "texture"},
               {" Loads an equirectangular environment image (PNG/JPEG) as the 360° skybox and IBL reflection map."},
               env),
        native("clear_env", {"self"}, {" Clears the environment image and returns to the procedural sky dome & IBL."},
               [](const Light&) { with_world([](World& world) { light::set_env(world, -1); }); }),
        native("day", {"self"}, {" Preset: bright clear daytime (preserves point lights owned by other mods)."},
               preset(light::Preset::Day)),
        native("golden_hour", {"self"}, {" Preset: warm low-angle sunset / golden hour with soft horizon haze."},
               preset(light::Preset::GoldenHour)),
        native("studio", {"self"}, {" Preset: soft neutral portrait studio lighting with crisp rim separation."},
               preset(light::Preset::Studio)),
        native("night", {"self"}, {" Preset: cool moonlit night with atmospheric blue fog."},
               preset(light::Preset::Night)),
        native("point", {"self", "id", "pos", "color", "intensity"},
               {" Places or updates a named point light owned by the calling mod:",
                " `light().point(\"lamp\", (x, y, z), \"#ffddaa\", 4.0)`. Up to 8 point lights are active."},
               point),
        native("point_radius", {"self", "id", "radius"},
               {" Sets the falloff radius (metres) of a named point light owned by this mod (default 8.0)."},
               writes(light::set_point_radius)),
        native("remove_point", {"self", "id"}, {" Removes a named point light owned by this mod."},
               writes(light::remove_point)),
        native("clear_points", {"self"}, {" Removes all point lights owned by this mod."},
               writes(light::clear_points)),
    };
    // The name must equal the one given to `root.type` above, because the type info is built from
    // its hash; another spelling would address another type.
    return add_methods(root, root_type_info("Light"), methods);
}

}  // namespace engine::world::api
