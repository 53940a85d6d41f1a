#pragma once
// Beginning render passes on the frame's command buffer, and the plain clearing pass.
#include <SDL3/SDL_gpu.h>

#include <optional>

#include "base/result.h"

namespace render {

enum class StoreAction { Store, Resolve, DontCare };

struct ColourTarget {
    SDL_GPUTexture* texture = nullptr;
    SDL_GPUTexture* resolve_texture = nullptr;
    float clear_colour[4] = {0, 0, 0, 1};
    bool cycle = false;
    SDL_GPULoadOp load = SDL_GPU_LOADOP_CLEAR;
    StoreAction store = StoreAction::Store;
};

struct DepthTarget {
    SDL_GPUTexture* texture = nullptr;
    float clear_depth = 1.0f;
    SDL_GPULoadOp load = SDL_GPU_LOADOP_CLEAR;
    StoreAction store = StoreAction::Store;
    bool cycle = false;
};

SDL_GPUStoreOp sdl_store_op(StoreAction action);

base::Result<SDL_GPURenderPass*> begin_render_pass(SDL_GPUCommandBuffer* command_buffer,
                                                   const std::optional<ColourTarget>& colour,
                                                   const std::optional<DepthTarget>& depth);

// Clears the texture to the window's background colour behind the GUI.
base::Status clear_pass(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* texture);

}  // namespace render
