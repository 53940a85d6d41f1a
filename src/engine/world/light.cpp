/*
 * Turns script values into the World's lighting. The setters and the presets go through one helper
 * that marks the running mod as last setter, then overwrite parts of the shared record; colours
 * there carry a strength in their fourth component, so some setters write three components and
 * others only the fourth. Point lights take another path: they are found by owner and name
 * together, so a mod reaches only its own. Script values are parsed in full before a light is
 * touched.
 */
#include "engine/world/light.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/draw_args.h"
#include "engine/world/world.h"
#include "rune/value_helpers.h"

namespace engine::world::light {
namespace {

constexpr const char* kPositionError = "expected a 3D position like (x, y, z)";
// Given to a light when it is first placed; placing it again leaves its radius alone.
constexpr float kNewRadius = 8.0f;
constexpr float kLeastRadius = 0.1f;
constexpr float kMostSsao = 1.5f;

// max(value, 0) as the 32-bit float stored, with NaN counted as 0 (std::max would keep it).
float strength(double value) {
    // The test comes after the conversion, so a positive double too small for a 32-bit float also
    // ends as 0.
    const float f = float(value);
    return f > 0 ? f : 0.0f;
}

glm::vec3 colour(double r, double g, double b) { return {float(r), float(g), float(b)}; }

// The common first step of every setter and preset.
Lighting& set_by_running_mod(World& world) {
    // Bloom and SSAO lie outside the lighting record but are marked here too, so that they are put
    // back together with it when the mod goes.
    world.lighting.last_setter = world.current_mod;
    return world.lighting;
}

// Keeps the fourth component, so a new sky or ground colour does not undo the strength that
// `set_ambient` or `set_rim` stored there.
void set_rgb(glm::vec4& packed, glm::vec3 rgb) { packed = glm::vec4(rgb, packed.a); }

// The sun, sky, ground and fog that a preset writes; the fourth component of each colour is
// its strength, as the lighting record packs them.
struct PresetLook {
    // Each preset fills all five fields, so going from one of these looks to another leaves
    // nothing of the first in them.
    glm::vec4 sun_colour, sky_colour, ground_colour, fog;
    glm::vec3 sun_dir;
};

// The sun directions are what `sun_direction` gives for (0.85, 0.34, 0.4), (1.1, 1.5, 1.3) and
// (-0.9, 1.5, 1.0), to the bit; they are stored without normalising again. To seven digits
// they read (0.8508087, 0.3403235, 0.4003806), (0.4847179, 0.6609790, 0.5728484) and
// (-0.4466625, 0.7444376, 0.4962917).
constexpr PresetLook kGoldenHour{{1.0f, 0.72f, 0.44f, 4.2f},
                                 {0.68f, 0.56f, 0.58f, 0.85f},
                                 {0.3f, 0.2f, 0.16f, 1.35f},
                                 {0.78f, 0.6f, 0.5f, 0.025f},
                                 {0x1.b39d34p-1f, 0x1.5c7dc2p-2f, 0x1.99fd5ep-2f}};
// The rows follow the field order of PresetLook. In the first, 3.2 is the sun's strength; in the
// fog row, 0.02 is the density.
constexpr PresetLook kStudio{{1.0f, 0.98f, 0.96f, 3.2f},
                             {0.16f, 0.18f, 0.22f, 0.95f},
                             {0.14f, 0.14f, 0.16f, 1.6f},
                             {0.16f, 0.18f, 0.22f, 0.02f},
                             {0x1.f059e6p-2f, 0x1.526bd8p-1f, 0x1.254c64p-1f}};
// The negative x puts this sun on the other side from the two looks above; its y is still
// positive, so the light comes from above the horizon.
constexpr PresetLook kNight{{0.55f, 0.72f, 1.0f, 1.8f},
                            {0.06f, 0.09f, 0.16f, 0.45f},
                            {0.06f, 0.07f, 0.1f, 1.8f},
                            {0.06f, 0.09f, 0.16f, 0.035f},
                            {-0x1.c961e6p-2f, 0x1.7d26ecp-1f, 0x1.fc33e4p-2f}};

// The running mod's light called `id`, or null.
PointLight* own_light(World& world, std::string_view id) {
    // Names are unique per mod only, so both parts must match. The pointer holds until
    // point_lights next grows or shrinks.
    for (PointLight& light : world.lighting.point_lights)
        if (light.owner_mod == world.current_mod && light.name == id) return &light;
    return nullptr;
}

}  // namespace

std::optional<float> number_to_f32(const rune::Value& value) {
    switch (value.tag()) {
        case rune::Tag::F64: return float(value.as_f64());
        // Whole numbers beyond 2^24 may be rounded: 16777217 becomes 16777216.
        case rune::Tag::I64: return float(double(value.as_i64()));
        case rune::Tag::U64:
            if (value.as_u64() > uint64_t(INT64_MAX)) return std::nullopt;
            return float(double(value.as_u64()));
        default: return std::nullopt;
    }
}

// position -> (number, number, number) | [number, number, number]
base::Result<glm::vec3> parse_position(const rune::Value& value) {
    // A list that a script holds for writing cannot be read, and is refused like any other.
    std::span<const rune::Value> items;
    if (value.is(rune::Kind::Tuple)) {
        const auto tuple = rune::read_tuple(value);
        if (!tuple) return base::fail(kPositionError);
        items = *tuple;
    } else if (value.is(rune::Kind::Vec)) {
        const auto vec = rune::read_items(value);
        if (!vec) return base::fail(kPositionError);
        items = *vec;
    } else {
        return base::fail(kPositionError);
    }
    if (items.size() != 3) return base::fail(kPositionError);
    // The three kinds of number may be mixed: (1, 2.5, 3) gives x 1, y 2.5 and z 3.
    const auto x = number_to_f32(items[0]), y = number_to_f32(items[1]), z = number_to_f32(items[2]);
    if (!x || !y || !z) return base::fail(kPositionError);
    return glm::vec3(*x, *y, *z);
}

// All in 32-bit floats, so a preset's stored constant and `sun` of its source vector agree.
glm::vec3 sun_direction(float x, float y, float z) {
    // For (3, 0, 4) the squares sum to 25, r is 0.2 and the result is (0.6, 0, 0.8). A zero vector
    // makes r infinite, a NaN makes it NaN, and squares that overflow make it 0; the next line
    // turns all three into straight up.
    const float r = 1.0f / std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(r) || !(r > 0)) return {0.0f, 1.0f, 0.0f};
    return {x * r, y * r, z * r};
}

void set_sun(World& world, double x, double y, double z) {
    set_by_running_mod(world).sun_direction = sun_direction(float(x), float(y), float(z));
}

void set_sun_colour(World& world, double r, double g, double b, double intensity) {
    // Replaces the colour and the strength together, unlike the sky and ground, which have a
    // separate setter for each.
    set_by_running_mod(world).sun_color = glm::vec4(colour(r, g, b), strength(intensity));
}

void set_sky(World& world, double r, double g, double b) { set_rgb(set_by_running_mod(world).sky_color, colour(r, g, b)); }

void set_ground(World& world, double r, double g, double b) {
    set_rgb(set_by_running_mod(world).ground_color, colour(r, g, b));
}

// The ambient strength is the fourth component of the sky colour, so the colour itself stays.
void set_ambient(World& world, double value) { set_by_running_mod(world).sky_color.a = strength(value); }

// The rim strength sits in the same place of the ground colour.
void set_rim(World& world, double value) { set_by_running_mod(world).ground_color.a = strength(value); }

void set_fog(World& world, double r, double g, double b, double density) {
    set_by_running_mod(world).fog = glm::vec4(colour(r, g, b), strength(density));
}

void set_bloom(World& world, double value) {
    set_by_running_mod(world);
    world.bloom_strength = strength(value);
}

void set_ssao(World& world, double value) {
    set_by_running_mod(world);
    // The floor is applied before the cap: -1 stores 0, 0.7 stays and 2 stores 1.5.
    world.ssao_strength = std::min(strength(value), kMostSsao);
}

void set_env(World& world, int64_t texture) { set_by_running_mod(world).environment_texture = texture; }

void restore_initial_lighting(World& world) {
    Lighting& lighting = world.lighting;
    // The lights and the setter are taken out first because assigning a fresh Lighting would wipe
    // them. Keeping the setter leaves that choice to the caller: World::remove_mod clears it,
    // while the Day preset has just set it.
    std::vector<PointLight> lights = std::move(lighting.point_lights);
    const std::optional<ModIndex> setter = lighting.last_setter;
    lighting = Lighting{};
    lighting.point_lights = std::move(lights);
    lighting.last_setter = setter;
    world.bloom_strength = kInitialBloom;
    world.ssao_strength = kInitialSsao;
}

void apply_preset(World& world, Preset preset) {
    const PresetLook* look = nullptr;
    switch (preset) {
        case Preset::Day:
            // Day has no PresetLook of its own. Marking the mod before the restore works because
            // the restore carries last_setter over.
            set_by_running_mod(world);
            restore_initial_lighting(world);
            return;
        case Preset::GoldenHour: look = &kGoldenHour; break;
        case Preset::Studio: look = &kStudio; break;
        case Preset::Night: look = &kNight; break;
    }
    // Bloom, SSAO and the environment texture are not written here, so they stay as an earlier
    // call left them.
    Lighting& lighting = set_by_running_mod(world);
    lighting.sun_color = look->sun_colour;
    lighting.sky_color = look->sky_colour;
    lighting.ground_color = look->ground_colour;
    lighting.fog = look->fog;
    lighting.sun_direction = look->sun_dir;
}

base::Status set_point(World& world, std::string_view id, const rune::Value& pos, const rune::Value& colour_value,
                       double intensity) {
    // Both values are parsed before anything changes, so a refused call neither adds a light nor
    // moves an existing one.
    const glm::vec3 at = TRY(parse_position(pos));
    const DrawColour rgba = TRY(parse_colour(colour_value));
    const float bright = strength(intensity);
    PointLight* light = own_light(world, id);
    if (!light) {
        world.lighting.point_lights.push_back({std::string(id), world.current_mod});
        // The pointer is taken after the push, since growing the vector may move its elements.
        light = &world.lighting.point_lights.back();
        // Set only on this branch, so moving a light keeps the radius that `set_point_radius` gave
        // it.
        light->radius = kNewRadius;
    }
    light->x = at.x, light->y = at.y, light->z = at.z;
    light->r = rgba.r, light->g = rgba.g, light->b = rgba.b;
    light->intensity = bright;
    return {};
}

void set_point_radius(World& world, std::string_view id, double radius) {
    PointLight* light = own_light(world, id);
    if (!light) return;
    // Written so that NaN, which fails every comparison, also gives the least radius.
    const float r = float(radius);
    // A radius of 0.05 or -3 stores 0.1, while 12 stays 12.
    light->radius = r > kLeastRadius ? r : kLeastRadius;
}

void remove_point(World& world, std::string_view id) {
    // A light of the same name that belongs to another mod stays, and an unknown name changes
    // nothing.
    std::erase_if(world.lighting.point_lights, [&](const PointLight& light) {
        return light.owner_mod == world.current_mod && light.name == id;
    });
}

void clear_points(World& world) {
    // Unlike `restore_initial_lighting`, this touches only the running mod's point lights and
    // leaves the sun, sky, ground and fog as they are.
    std::erase_if(world.lighting.point_lights,
                  [&](const PointLight& light) { return light.owner_mod == world.current_mod; });
}

}  // namespace engine::world::light
