// One frame of the 3D view: sun shadows, sky and surfaces into the HDR target, bloom at half
// size, then the tone-mapped composite into the frame's target.
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "render/render_pass.h"
#include "render/scene_renderer.h"
#include "render/uniform_bytes.h"

namespace render {

namespace {

constexpr glm::vec3 kDefaultSun{0.32444286f, 0.81110716f, 0.48666432f};  // normalize(0.4, 1.0, 0.6)

// Binds the program with its block and textures and draws the fullscreen triangle.
void draw_fullscreen(SDL_GPURenderPass* pass, SDL_GPUCommandBuffer* command_buffer, const ProgramPipelines& program,
                     const UniformBytes& uniforms, std::span<const SDL_GPUTextureSamplerBinding> textures) {
    // The uniforms are pushed before the draw that reads them. The caller must have opened the
    // pass and set its viewport.
    push_fragment_uniforms(command_buffer, uniforms);
    SDL_BindGPUGraphicsPipeline(pass, program.main.handle());
    if (!textures.empty()) SDL_BindGPUFragmentSamplers(pass, 0, textures.data(), Uint32(textures.size()));
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
}

void set_viewport(SDL_GPURenderPass* pass, float x, float y, float w, float h) {
    const SDL_GPUViewport viewport{x, y, w, h, 0.0f, 1.0f};
    SDL_SetGPUViewport(pass, &viewport);
}

// Normalises the direction and falls back where that is impossible. A zero vector gives an
// infinite inverse and a NaN stays NaN, both caught by the finite test; an overflowing length
// gives an inverse of 0, caught by the second test. The fallback matches the one in the shaders'
// sun_direction().
glm::vec3 sun_or_default(glm::vec3 direction) {
    const float inverse_length = 1.0f / std::sqrt(glm::dot(direction, direction));
    if (!std::isfinite(inverse_length) || !(inverse_length > 0)) return kDefaultSun;
    return direction * inverse_length;
}

}  // namespace

// Fits an orthographic box around the look-at point, sized by the camera's distance. At distance 5
// the half-width e is 8, the light stands 16 away and the far plane is at 32, so the look-at point
// lies at about the middle of the depth range. The half-width stays between 4.5 and 32, which
// trades shadow detail for coverage as the camera moves away. NaN is tested separately because
// std::max would let it through.
SunShadowView sun_shadow_view(glm::vec3 sun_direction, glm::vec3 eye, glm::vec3 look_at) {
    const glm::vec3 s = sun_or_default(sun_direction);
    const float distance = glm::length(eye - look_at);
    const float e = std::isnan(distance) ? 4.5f : std::min(std::max(1.6f * distance, 4.5f), 32.0f);
    const glm::vec3 light = look_at + s * (2.0f * e);
    // A nearly vertical sun is almost parallel to the Y axis, and lookAt cannot build a frame from
    // parallel vectors, so Z serves as up there.
    const glm::vec3 up = std::abs(s.y) > 0.98f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    SunShadowView result;
    result.extent = e;
    result.view = glm::lookAtRH(light, look_at, up);
    result.projection = glm::orthoRH_ZO(-e, e, -e, e, 0.1f, 4.0f * e);
    // Moving the camera slides the light's frame; keeping the world origin on a texel corner
    // makes the shadow map's contents move by whole texels, so shadow edges do not shimmer.
    const float texel = 2.0f * e / float(kShadowMapSize);
    // The view's translation column is where the world origin lands in the light's frame. With a
    // texel of 0.01, an origin at 0.023 rounds to 2 texels, 0.02, and the frame shifts by -0.003.
    // Only view_proj carries this shift; result.view does not.
    const glm::vec2 origin(result.view[3][0], result.view[3][1]);
    const glm::vec2 snapped = glm::vec2(std::round(origin.x / texel), std::round(origin.y / texel)) * texel;
    const glm::mat4 snap = glm::translate(glm::mat4(1), glm::vec3(snapped - origin, 0.0f));
    result.view_proj = result.projection * snap * result.view;
    return result;
}

void sky_pass(SceneRenderer& renderer, SDL_GPURenderPass* pass, SDL_GPUCommandBuffer* command_buffer,
              const engine::world::Lighting& lighting, const SceneView& camera, const GpuTexture* environment) {
    const ProgramPipelines& program = renderer.sky_program;
    UniformBytes uniforms(program.fragment_uniforms);
    uniforms.set("u_inv_view_proj", glm::inverse(camera.view_proj));
    uniforms.set("u_camera_pos", camera.eye);
    uniforms.set("u_sun_dir", lighting.sun_direction);
    uniforms.set("u_sun_color", lighting.sun_color);
    uniforms.set("u_sky_color", lighting.sky_color);
    uniforms.set("u_ground_color", lighting.ground_color);
    uniforms.set("u_fog", lighting.fog);
    uniforms.set("u_has_env_tex", environment != nullptr);
    std::vector<SDL_GPUTextureSamplerBinding> textures;
    // The shader samples the map before selecting by u_has_env_tex, so the slot needs a texture
    // even without an environment; white stands in and its colour is discarded.
    if (!program.fragment_samplers.empty())
        textures.push_back({(environment ? *environment : renderer.white_texture).handle(),
                            renderer.repeat_sampler.handle()});
    draw_fullscreen(pass, command_buffer, program, uniforms, textures);
}

// With dir at zero the shader does the bright pass, otherwise dir is the blur step in texture
// coordinates. The old contents are not loaded, which is fine because the triangle covers the
// whole destination. Source and destination must differ, as a pass cannot sample the texture it
// renders to.
base::Status bloom_pass(SceneRenderer& renderer, SDL_GPUCommandBuffer* command_buffer, const GpuTexture& source,
                        const GpuTexture& destination, glm::vec2 dir) {
    ColourTarget target;
    target.texture = destination.handle();
    target.load = SDL_GPU_LOADOP_DONT_CARE;
    target.cycle = true;
    SDL_GPURenderPass* pass = TRY(begin_render_pass(command_buffer, target, std::nullopt));
    set_viewport(pass, 0, 0, float(destination.width), float(destination.height));
    UniformBytes uniforms(renderer.bloom_program.fragment_uniforms);
    uniforms.set("u_dir", dir);
    const SDL_GPUTextureSamplerBinding texture{source.handle(), renderer.clamp_sampler.handle()};
    draw_fullscreen(pass, command_buffer, renderer.bloom_program, uniforms, std::span(&texture, 1));
    SDL_EndGPURenderPass(pass);
    return {};
}

base::Status composite_pass(SceneRenderer& renderer, SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target,
                            uint32_t width, uint32_t height, float bloom_strength, float ssao_strength) {
    ColourTarget colour;
    colour.texture = target;
    colour.load = SDL_GPU_LOADOP_DONT_CARE;
    SDL_GPURenderPass* pass = TRY(begin_render_pass(command_buffer, colour, std::nullopt));
    set_viewport(pass, 0, 0, float(width), float(height));
    const ProgramPipelines& program = renderer.composite_program;
    UniformBytes uniforms(program.fragment_uniforms);
    uniforms.set("u_bloom_strength", bloom_strength);
    uniforms.set("u_ssao_strength", ssao_strength);
    // The shader turns its occlusion radius from pixels into texture coordinates with this; the
    // lower bound of 1 avoids dividing by zero.
    uniforms.set("u_texel_size", glm::vec2(1.0f / float(std::max(width, 1u)), 1.0f / float(std::max(height, 1u))));
    std::vector<SDL_GPUTextureSamplerBinding> textures;
    // Bindings follow the program's own sampler order, so slots stay right if that order changes.
    // A name other than u_bloom gets the scene colour.
    for (const std::string& name : program.fragment_samplers)
        textures.push_back({(name == "u_bloom" ? *renderer.bloom_a : *renderer.scene_colour).handle(),
                            renderer.clamp_sampler.handle()});
    draw_fullscreen(pass, command_buffer, program, uniforms, textures);
    SDL_EndGPURenderPass(pass);
    return {};
}

const GpuTexture* SceneRenderer::environment_texture(const engine::world::Lighting& lighting) const {
    return world_texture(lighting.environment_texture);
}

// Records the passes in dependency order: each one samples what an earlier one wrote. The targets
// are updated first because the code below dereferences them. A failing pass returns at once, with
// the earlier passes already recorded in the command buffer.
base::Status SceneRenderer::render(GpuDevice& device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target,
                                   uint32_t width, uint32_t height, PixelRect view,
                                   const engine::world::World& world, const SceneView& camera) {
    TRY_VOID(update_targets(device, width, height));
    const SunShadowView sun = sun_shadow_view(world.lighting.sun_direction, camera.eye, camera.look_at);
    // An empty view skips the shadows, sky and surfaces, but the scene pass still opens and the
    // bloom and composite still run, so the frame's target is written either way.
    const bool draw = view.width > 0 && view.height > 0;
    const float time = float(world.time);

    if (draw) {
        DepthTarget shadow_depth;
        shadow_depth.texture = shadow_map.handle();
        shadow_depth.cycle = true;
        SDL_GPURenderPass* pass = TRY(begin_render_pass(command_buffer, std::nullopt, shadow_depth));
        set_viewport(pass, 0, 0, float(kShadowMapSize), float(kShadowMapSize));
        DrawContext context{sun.view_proj, sun.view_proj, camera.eye, &world.lighting, time, this, pass,
                            command_buffer, nullptr, true};
        draw_pass(context, world);
        SDL_EndGPURenderPass(pass);
    }

    ColourTarget colour;
    // With multisampling the surfaces go to a separate texture that is resolved into scene_colour
    // at the end of the pass, so the bloom and composite read the same single-sample texture in
    // both cases.
    if (device.msaa()) {
        colour.texture = multisampled_colour->handle();
        colour.resolve_texture = scene_colour->handle();
        colour.store = StoreAction::Resolve;
    } else {
        colour.texture = scene_colour->handle();
    }
    colour.cycle = true;
    DepthTarget scene_depth;
    scene_depth.texture = depth->handle();
    // The depth buffer is not needed after this pass: the composite takes its distances from the
    // colour's alpha.
    scene_depth.store = StoreAction::DontCare;
    scene_depth.cycle = true;
    SDL_GPURenderPass* pass = TRY(begin_render_pass(command_buffer, colour, scene_depth));
    if (draw) {
        set_viewport(pass, float(view.x), float(view.y), float(view.width), float(view.height));
        sky_pass(*this, pass, command_buffer, world.lighting, camera, environment_texture(world.lighting));
        DrawContext context{camera.view_proj, sun.view_proj, camera.eye, &world.lighting, time, this, pass,
                            command_buffer, nullptr, false};
        draw_pass(context, world);
    }
    SDL_EndGPURenderPass(pass);

    const float hw = float(bloom_a->width), hh = float(bloom_a->height);
    // The bright parts go from the scene to bloom_a, are blurred across into bloom_b and then down
    // back into bloom_a, the texture that composite_pass binds as u_bloom. Each blur step is one
    // texel of the bloom size, so a width of 960 gives 1/960.
    TRY_VOID(bloom_pass(*this, command_buffer, *scene_colour, *bloom_a, {0, 0}));
    TRY_VOID(bloom_pass(*this, command_buffer, *bloom_a, *bloom_b, {1 / hw, 0}));
    TRY_VOID(bloom_pass(*this, command_buffer, *bloom_b, *bloom_a, {0, 1 / hh}));
    return composite_pass(*this, command_buffer, target, width, height, world.bloom_strength, world.ssao_strength);
}

}  // namespace render
