#pragma once
// The script values that name a model, a shader or a texture, turned into ids of World
// entries. Files are read once per mod and remembered under a cache key of that mod; a Mesh or
// a Texture remembers the entry made from it. Each runs with the World borrowed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/world/world.h"
#include "rune/memory.h"
#include "rune/value.h"

namespace engine::world {

// A model name ("fox", .glb then .gltf), a file ("Fox.glb") or a Mesh -> a model id.
base::Result<uint64_t> model_arg(World& world, const rune::Value& what);
// An integer id, () for the default shader (-1), or a name with name.vert / name.frag.
base::Result<int64_t> shader_arg(World& world, const rune::Value& what);
// An integer id, () for none (-1), an image name (.png, .jpg, .jpeg) or a Texture.
base::Result<int64_t> texture_arg(World& world, const rune::Value& what);
// A stage of `shader(vert, frag)`: none for "", else the UTF-8 text of the asset file.
base::Result<std::optional<std::string>> read_shader_file(const World& world, std::string_view path);

// The body of the root function `shader`: one entry per pair of files for each mod.
base::Result<int64_t> add_shader(World& world, std::string_view vert, std::string_view frag);

// An RGBA8 image decoded from PNG or JPEG bytes, chosen by their content.
struct DecodedImage {
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    rune::memory::Charge charge;  // the pixels, in the running mod's budget
};
// Refuses an image whose header claims more than 8192 pixels a side, or pixels past the
// running mod's memory budget, before decoding it; the error is the decoder's reason alone.
base::Result<DecodedImage> decode_image(std::string_view bytes);

}  // namespace engine::world
