#pragma once
// The part of the World that the renderer reads. The World core owns these values, their
// defaults and their setters; this header holds only what drawing a frame needs so far.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::world {

struct PointLight {
    std::string name;
    uint32_t owner_mod = 0;
    float x = 0, y = 0, z = 0, radius = 0;
    float r = 0, g = 0, b = 0, intensity = 0;
};

struct Lighting {
    glm::vec4 sun_color{0};     // linear rgb, a: intensity
    glm::vec4 sky_color{0};     // sRGB rgb, a: ambient strength
    glm::vec4 ground_color{0};  // sRGB rgb, a: rim strength
    glm::vec4 fog{0};           // sRGB rgb, a: density (0 = none)
    int64_t environment_texture = -1;  // index into the World's textures; negative: procedural sky
    glm::vec3 sun_direction{0};        // towards the sun, any length
    std::vector<PointLight> point_lights;
};

// One named shader value of an actor: 1 to 4 floats, or a flat list for a vec4 array.
struct UniformValue {
    std::string name;
    std::vector<float> values;
};

struct Actor {
    uint64_t id = 0;
    uint64_t model = 0;
    int64_t shader = -1;   // index into the World's shaders; invalid: the default surface
    int64_t texture = -1;  // index into the World's textures; invalid: the model's own
    std::vector<UniformValue> uniforms;
};

struct World {
    Lighting lighting;
    float bloom_strength = 0;
    float ssao_strength = 0;
    double time = 0;
    std::vector<Actor> actors;
};

}  // namespace engine::world
