/*
 * Makes sure a frame's GPU command buffer is ended once, whichever way the frame leaves.
 * run_frame_commands acquires it, runs the upload step, waits for the swapchain texture and lets
 * the draw step record. FrameCommands owns the buffer meanwhile, and its destructor ends one that
 * nobody submitted.
 */
#include "app/frame_commands.h"

#include <SDL3/SDL.h>

#include <utility>

#include "render/gpu_device.h"

namespace app {

FrameCommands::~FrameCommands() {
    if (!buffer_) return;
    // SDL doesn't allow cancelling a buffer that has acquired a swapchain texture, so after that
    // point even a failed frame is submitted.
    if (swapchain_acquired_) ends_.submit(buffer_);
    else ends_.cancel(buffer_);
}

bool FrameCommands::submit() {
    SDL_GPUCommandBuffer* buffer = std::exchange(buffer_, nullptr);
    return buffer && ends_.submit(buffer);
}

SDL_GPUFence* FrameCommands::submit_with_fence() {
    SDL_GPUCommandBuffer* buffer = std::exchange(buffer_, nullptr);
    return buffer ? ends_.submit_with_fence(buffer) : nullptr;
}

base::Result<FrameEnd> run_frame_commands(SDL_GPUDevice* device, SDL_Window* window, const FrameSteps& steps,
                                          CommandBufferEnds ends) {
    SDL_GPUCommandBuffer* acquired = SDL_AcquireGPUCommandBuffer(device);
    if (!acquired) return render::sdl_failure("acquiring a command buffer");
    FrameCommands commands(acquired, ends);
    TRY_VOID(steps.upload(commands.get()));
    SwapchainTarget target;
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(commands.get(), window, &target.texture, &target.width, &target.height))
        return render::sdl_failure("acquiring the swapchain");
    commands.swapchain_acquired();
    if (!target.texture) return FrameEnd::Continue;  // minimised or hidden: nothing to draw
    const FrameEnd end = TRY(steps.draw(commands, target));
    // The draw step may have submitted already, which leaves get() null.
    if (commands.get()) commands.submit();
    return end;
}

}  // namespace app
