#pragma once
// Test models and a World filled natively with them, the way spawning leaves it: model slots,
// actors and instance sets as script objects, mod shaders and textures as World entries.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/model.h"
#include "engine/world/actor.h"
#include "engine/world/world.h"
#include "rune/value.h"

// A box of the given size around `centre`, flat-shaded, one primitive with this base colour.
engine::core::Model box_model(glm::vec3 size, glm::vec3 centre, glm::vec4 srgb_colour);

// A skinned column 0.4 wide and 2 high on the joints "Hips" (origin) and "Head" (y = 1), the
// top half bound to "Head", loaded from a generated glTF file. Clip 0 "left" turns the head
// from upright to 90 degrees about +Z over one second, clip 1 "right" the other way.
engine::core::Model rig_model();

// A clip of the column rig: for each node (1 "Hips", 2 "Head") two rotation keys, x y z w
// at 0 and at 1 second.
struct RigClip {
    std::string name;
    std::vector<std::pair<int, std::vector<float>>> rotations;
};

// The column of `rig_model` with these clips, written as the GLB file `file` into `folder`.
std::filesystem::path write_column_rig(const std::filesystem::path& folder, const std::vector<RigClip>& clips,
                                       const std::string& file);

// The same written into the test folder and loaded.
engine::core::Model column_rig(const std::vector<RigClip>& clips, const std::string& file);

// A figure of boxes skinned rigidly to a skeleton with the names reaching and looking use:
// Hips (0.9 up), Spine, neck, head (with a nose toward +Z), LeftArm, LeftForeArm, LeftHand
// and the right arm (hanging down at x = +-0.2), and two legs. Orange body, blue hands, a red
// nose. Clip 0 "walk" swings the legs and the right arm over one second.
engine::core::Model figure_model();

// A model whose skin has `joints` joints in a chain (identity bind), one skinned primitive.
engine::core::Model chain_model(size_t joints);

uint64_t add_model(engine::world::World& world, engine::core::Model model, engine::world::ModIndex owner = 0);
// A texture listed in the World as a mod's painted Texture lists it (RGBA8 pixels, first
// version), with its id.
uint64_t add_texture(engine::world::World& world, std::vector<uint8_t> pixels, uint32_t width, uint32_t height,
                     engine::world::ModIndex owner = 0);

// A new actor of the model slot listed in the World, with its handle.
rune::Value add_actor(engine::world::World& world, uint64_t model, glm::vec3 position, double scale = 1.0,
                      engine::world::ModIndex owner = 0);

// A new instance set of `count` instances along a row, listed in the World.
rune::Value add_instances(engine::world::World& world, uint64_t model, size_t count,
                          engine::world::ModIndex owner = 0);

template <typename T>
T& object(const rune::Value& value) {
    return *rune::Shared<T>::from(value)->try_write().value();
}
