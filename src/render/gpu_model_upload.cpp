// Uploads of a loaded model's images and primitives through the device's staging area.
#include "engine/core/model.h"
#include "render/gpu_device.h"

namespace render {

namespace {

// Views the list's own storage without copying, so the span holds only while the list lives and is
// not resized. The length is in bytes: three 32-bit indices give 12.
template <typename T>
std::span<const uint8_t> as_bytes(const std::vector<T>& list) {
    return {reinterpret_cast<const uint8_t*>(list.data()), list.size() * sizeof(T)};
}

}  // namespace

base::Result<std::vector<GpuTexture>> GpuDevice::upload_model_images(std::span<const engine::core::ModelImage> images) {
    std::vector<GpuTexture> textures;
    // One texture is appended per image, in order, so image 2 becomes textures[2]; primitives
    // refer to textures by that position.
    for (const engine::core::ModelImage& image : images) {
        auto texture = create_texture(image.width, image.height, {TextureFormat::Rgba8}, kUsageSampler, true, false);
        if (!texture) return base::fail(std::move(texture).error());
        // The rectangle comes from the texture, whose sides are at least 1, not from the image.
        // The bytes go into the staging area and reach the GPU only at a later flush.
        TRY_VOID(queue_texture_upload(*texture, {0, 0, texture->width, texture->height}, image.pixels, false));
        // Moving hands over the same SDL handle, so the upload just queued still names the right
        // texture.
        textures.push_back(std::move(*texture));
    }
    return textures;
}

base::Result<std::vector<GpuPrimitive>> GpuDevice::upload_model_meshes(std::span<const engine::core::ModelPrimitive> primitives) {
    std::vector<GpuPrimitive> result;
    for (const engine::core::ModelPrimitive& primitive : primitives) {
        auto vertices = create_buffer_with_data(BufferUsage::Vertex, as_bytes(primitive.vertices));
        if (!vertices) return base::fail(std::move(vertices).error());
        auto indices = create_buffer_with_data(BufferUsage::Index, as_bytes(primitive.indices));
        // Returning here destroys `vertices` and the earlier primitives in `result`; releasing
        // each buffer also drops its queued upload.
        if (!indices) return base::fail(std::move(indices).error());
        GpuPrimitive gpu;
        gpu.vertex_buffer = std::move(*vertices);
        gpu.index_buffer = std::move(*indices);
        // Counts indices, not bytes.
        gpu.index_count = static_cast<uint32_t>(primitive.indices.size());
        gpu.base_texture = primitive.base_color_texture;
        gpu.normal_texture = primitive.normal_texture;
        gpu.metallic_roughness_texture = primitive.metallic_roughness_texture;
        gpu.occlusion_texture = primitive.occlusion_texture;
        gpu.emissive_texture = primitive.emissive_texture;
        gpu.node = primitive.node;
        gpu.color = primitive.base_color_factor;
        gpu.pbr = {primitive.metallic, primitive.roughness, primitive.normal_scale, primitive.occlusion_strength};
        gpu.emissive = glm::vec4(primitive.emissive_factor, primitive.alpha_cutoff);
        gpu.skinned = primitive.skinned;
        gpu.double_sided = primitive.double_sided;
        gpu.alpha_blend = primitive.alpha_blend;
        result.push_back(std::move(gpu));
    }
    return result;
}

}  // namespace render
