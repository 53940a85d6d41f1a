#pragma once
// The World's lighting as scripts set it: the `Light` handle, the setters and presets that
// overwrite `World.lighting` (and the bloom and SSAO strengths beside it), the named point
// lights of each mod, and the reader of the 3D points that scripts pass.
//
// Every setter and preset records the running mod as the lighting's last setter in the same
// step as its writes, so that World::remove_mod can put the lighting back when that mod goes;
// the point-light functions never do, since a mod's lights leave with it anyway.
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "base/result.h"
#include "rune/value.h"

namespace engine::world {

struct World;

// The script's handle on the one lighting record: it holds nothing, so every handle acts alike.
struct Light {};

namespace light {

// A float, a signed integer, or an unsigned one up to 2^63 - 1, as the nearest 32-bit float.
std::optional<float> number_to_f32(const rune::Value& value);

// A tuple or vector of exactly three numbers. Every refusal is the one text "expected a 3D
// position like (x, y, z)", whatever was wrong with the value.
base::Result<glm::vec3> parse_position(const rune::Value& value);

// The unit vector along (x, y, z) in 32-bit arithmetic, or straight up when there is none.
glm::vec3 sun_direction(float x, float y, float z);

// The single setters. Numbers arrive as the script's 64-bit floats and are stored as 32-bit
// ones; strengths below 0 (or NaN) store 0, `ssao` is held to 0..1.5, colours are kept as given.
void set_sun(World& world, double x, double y, double z);
void set_sun_colour(World& world, double r, double g, double b, double intensity);
void set_sky(World& world, double r, double g, double b);
void set_ground(World& world, double r, double g, double b);
void set_ambient(World& world, double strength);
void set_rim(World& world, double strength);
void set_fog(World& world, double r, double g, double b, double density);
void set_bloom(World& world, double strength);
void set_ssao(World& world, double strength);
void set_env(World& world, int64_t texture);

enum class Preset { Day, GoldenHour, Studio, Night };
// `Day` is the World's initial lighting, the environment image, bloom and SSAO included; the
// others write the sun, sky, ground and fog alone. No preset touches the point lights.
void apply_preset(World& world, Preset preset);

// Every field but the point lights and the last setter back to the World's initial values.
void restore_initial_lighting(World& world);

// Places or moves the running mod's light `id`: the position is read before the colour, so a
// call wrong in both reports the position; the colour's alpha is dropped.
base::Status set_point(World& world, std::string_view id, const rune::Value& pos, const rune::Value& colour,
                       double intensity);
// Changes nothing when the running mod has no light of that name.
void set_point_radius(World& world, std::string_view id, double radius);
void remove_point(World& world, std::string_view id);
void clear_points(World& world);

}  // namespace light
}  // namespace engine::world
