#pragma once
// The GPU copy of a loaded model: one record per primitive with its buffers and material, and
// the model's images as textures.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec4.hpp>

#include "render/gpu_object.h"

namespace render {

struct GpuPrimitive {
    GpuBuffer vertex_buffer;  // 80-byte vertices
    GpuBuffer index_buffer;   // 32-bit indices
    uint32_t index_count = 0;
    // Indices into the textures of the same GpuModel.
    std::optional<uint32_t> base_texture, normal_texture, metallic_roughness_texture, occlusion_texture,
        emissive_texture;
    uint32_t node = 0;
    glm::vec4 color{1};
    glm::vec4 pbr{1, 1, 1, 1};  // metallic, roughness, normal scale, occlusion strength
    glm::vec4 emissive{0};      // rgb, alpha cutoff
    bool skinned = false;
    bool double_sided = false;
    bool alpha_blend = false;
};

struct GpuModel {
    std::vector<GpuPrimitive> primitives;
    std::vector<GpuTexture> textures;
};

}  // namespace render
