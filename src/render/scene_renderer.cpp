/*
 * Builds the GPU objects that last as long as the renderer, and remakes the render targets that
 * follow the view's size. `create` fills a renderer one object at a time and returns it by value;
 * the first failure leaves through TRY, and the partly filled renderer is destroyed.
 * `update_targets` compares each target with the requested size and keeps those that already
 * match.
 */
#include "render/scene_renderer.h"

#include "render/builtin_shaders.h"

namespace render {

namespace {

constexpr uint8_t kWhitePixel[4] = {255, 255, 255, 255};
constexpr uint8_t kFlatNormalPixel[4] = {128, 128, 255, 255};
constexpr uint8_t kZeroInstance[kInstancePitch] = {};

// An absent texture counts as differing, so the first call makes it. That test must come first,
// because the other two dereference the optional.
bool size_differs(const std::optional<GpuTexture>& texture, uint32_t width, uint32_t height) {
    return !texture || texture->width != width || texture->height != height;
}

}  // namespace

// 1080 gives 540 and 5 gives 2; both 1 and 0 give 1.
uint32_t bloom_size(uint32_t size) { return std::max(1u, size / 2); }

base::Result<SceneRenderer> SceneRenderer::create(GpuDevice& device) {
    namespace src = builtin_shaders;
    SceneRenderer r;
    r.surface_program = TRY(create_surface_pipeline(device, src::default_vertex(), src::pbr_fragment(),
                                                    device.color_format(), device.msaa(), false));
    // No colour format and no multisampling, to match `shadow_map` below, which is a
    // single-sampled depth texture.
    r.shadow_program =
        TRY(create_surface_pipeline(device, src::default_vertex(), src::shadow_fragment(), std::nullopt, false, true));
    // The sky is drawn inside the scene pass, which has a depth target.
    r.sky_program = TRY(create_fullscreen_pipeline(device, src::sky_vertex(), src::sky_fragment(),
                                                   device.color_format(), device.msaa(), true));
    r.bloom_program = TRY(create_fullscreen_pipeline(device, src::post_vertex(), src::bloom_fragment(),
                                                     device.color_format(), false, false));
    // Built for the swapchain's format, where the sky, surface and bloom programs use the device's
    // colour format.
    r.composite_program = TRY(create_fullscreen_pipeline(device, src::post_vertex(), src::composite_fragment(),
                                                         device.swapchain_format(), false, false));
    r.shadow_map = TRY(device.create_texture(kShadowMapSize, kShadowMapSize, device.depth_format(),
                                             kUsageSampler | kUsageDepthTarget, false, false));
    r.white_texture = TRY(device.create_texture_with_pixels(1, 1, kWhitePixel, false));
    r.flat_normal_texture = TRY(device.create_texture_with_pixels(1, 1, kFlatNormalPixel, false));
    r.default_instance_buffer = TRY(device.create_buffer_with_data(BufferUsage::Vertex, kZeroInstance));
    r.repeat_sampler = TRY(device.create_sampler(false, true, true));
    r.clamp_sampler = TRY(device.create_sampler(false, false, false));
    r.nearest_sampler = TRY(device.create_sampler(true, false, false));
    return r;
}

base::Status SceneRenderer::update_targets(GpuDevice& device, uint32_t width, uint32_t height) {
    // Each replaced target is released only once its successor exists.
    if (size_differs(depth, width, height))
        depth = TRY(device.create_texture(width, height, device.depth_format(), kUsageDepthTarget, false,
                                          device.msaa()));
    // This target lacks sampler usage, so shaders cannot read it; `scene_colour` is the
    // single-sampled texture they can.
    if (device.msaa() && size_differs(multisampled_colour, width, height))
        multisampled_colour =
            TRY(device.create_texture(width, height, device.color_format(), kUsageColorTarget, false, true));
    if (size_differs(scene_colour, width, height))
        scene_colour = TRY(device.create_texture(width, height, device.color_format(),
                                                 kUsageSampler | kUsageColorTarget, false, false));
    const uint32_t hw = bloom_size(width), hh = bloom_size(height);
    // Testing `bloom_a` alone is enough because both are made as locals first and then moved in
    // together. If the second creation fails, neither member has changed and the next call tries
    // both again.
    if (size_differs(bloom_a, hw, hh)) {
        GpuTexture a = TRY(device.create_texture(hw, hh, device.color_format(), kUsageSampler | kUsageColorTarget,
                                                 false, false));
        GpuTexture b = TRY(device.create_texture(hw, hh, device.color_format(), kUsageSampler | kUsageColorTarget,
                                                 false, false));
        bloom_a = std::move(a);
        bloom_b = std::move(b);
    }
    return {};
}

}  // namespace render
