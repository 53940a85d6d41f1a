/*
 * Translates the renderer's colour and depth target descriptions into SDL's structures and begins
 * a render pass on a command buffer. Either target may be absent. The caller must end the pass it
 * receives before beginning another on the same command buffer; clear_pass does both itself.
 */
#include "render/render_pass.h"

#include <fmt/format.h>

#include "render/gpu_device.h"

namespace render {

SDL_GPUStoreOp sdl_store_op(StoreAction action) {
    switch (action) {
        case StoreAction::Store: return SDL_GPU_STOREOP_STORE;
        case StoreAction::Resolve: return SDL_GPU_STOREOP_RESOLVE;
        case StoreAction::DontCare: return SDL_GPU_STOREOP_DONT_CARE;
    }
    // Reached only by a value outside the enumeration.
    return SDL_GPU_STOREOP_STORE;
}

base::Result<SDL_GPURenderPass*> begin_render_pass(SDL_GPUCommandBuffer* command_buffer,
                                                   const std::optional<ColourTarget>& colour,
                                                   const std::optional<DepthTarget>& depth) {
    SDL_GPUColorTargetInfo colour_info{};
    if (colour) {
        colour_info.texture = colour->texture;
        colour_info.resolve_texture = colour->resolve_texture;
        colour_info.clear_color = {colour->clear_colour[0], colour->clear_colour[1], colour->clear_colour[2],
                                   colour->clear_colour[3]};
        colour_info.load_op = colour->load;
        colour_info.store_op = sdl_store_op(colour->store);
        colour_info.cycle = colour->cycle;
        // The resolve texture is cycled along with the colour texture, and only when there is one.
        colour_info.cycle_resolve_texture = colour->cycle && colour->resolve_texture;
    }
    SDL_GPUDepthStencilTargetInfo depth_info{};
    if (depth) {
        depth_info.texture = depth->texture;
        depth_info.clear_depth = depth->clear_depth;
        depth_info.load_op = depth->load;
        depth_info.store_op = sdl_store_op(depth->store);
        // Stencil contents are neither loaded nor kept.
        depth_info.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
        depth_info.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
        depth_info.cycle = depth->cycle;
        depth_info.clear_stencil = 0;
    }
    // An absent target is passed as null, with a colour count of 0, which allows depth-only
    // passes.
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, colour ? &colour_info : nullptr, colour ? 1 : 0,
                                                     depth ? &depth_info : nullptr);
    if (!pass) return base::fail(fmt::format("starting render pass: {}", sdl_error()));
    return pass;
}

base::Status clear_pass(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* texture) {
    ColourTarget target;
    target.texture = texture;
    target.clear_colour[0] = 0.08f;
    target.clear_colour[1] = 0.09f;
    target.clear_colour[2] = 0.11f;
    target.clear_colour[3] = 1.0f;
    // Beginning and ending the pass is enough: the target's default load operation clears and its
    // default store operation keeps the result.
    SDL_EndGPURenderPass(TRY(begin_render_pass(command_buffer, target, std::nullopt)));
    return {};
}

}  // namespace render
