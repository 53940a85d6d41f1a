#pragma once
// A frame's GPU work on its one command buffer, which is never left open: a frame that fails
// part way cancels the buffer, or submits it once a swapchain texture is acquired (SDL refuses
// to cancel it then), so that the next frame starts on a clean device.
#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <functional>

#include "base/result.h"

struct SDL_Window;

namespace app {

enum class FrameEnd { Continue, Quit };

// The calls that end a command buffer: SDL's own, or a test's that count them on the way.
struct CommandBufferEnds {
    bool (*submit)(SDL_GPUCommandBuffer*) = SDL_SubmitGPUCommandBuffer;
    SDL_GPUFence* (*submit_with_fence)(SDL_GPUCommandBuffer*) = SDL_SubmitGPUCommandBufferAndAcquireFence;
    bool (*cancel)(SDL_GPUCommandBuffer*) = SDL_CancelGPUCommandBuffer;
};

// The frame's command buffer, ended exactly once: by submit() or submit_with_fence(), or
// else as it goes out of scope, cancelled before a swapchain texture is acquired and
// submitted after.
class FrameCommands {
public:
    explicit FrameCommands(SDL_GPUCommandBuffer* buffer, CommandBufferEnds ends = {}) : buffer_(buffer), ends_(ends) {}
    FrameCommands(const FrameCommands&) = delete;
    FrameCommands& operator=(const FrameCommands&) = delete;
    ~FrameCommands();

    // Null once the buffer is ended.
    SDL_GPUCommandBuffer* get() const { return buffer_; }
    // A swapchain texture was acquired on the buffer: from now on it is submitted, never cancelled.
    void swapchain_acquired() { swapchain_acquired_ = true; }
    bool submit();
    // Null when the submit failed (or the buffer was already ended).
    SDL_GPUFence* submit_with_fence();

private:
    SDL_GPUCommandBuffer* buffer_;
    CommandBufferEnds ends_;
    bool swapchain_acquired_ = false;
};

// The window's texture a frame draws on; null when the window is minimised or hidden.
struct SwapchainTarget {
    SDL_GPUTexture* texture = nullptr;
    uint32_t width = 0, height = 0;
};

// A frame's GPU steps, each recording into the frame's command buffer.
struct FrameSteps {
    // The uploads queued since the last frame: the World's changes, the GUI's textures.
    std::function<base::Status(SDL_GPUCommandBuffer*)> upload;
    // Draws on the acquired swapchain texture (never null here). It may end the buffer itself
    // (a screenshot submits with a fence); a buffer it leaves open is submitted after it.
    std::function<base::Result<FrameEnd>(FrameCommands&, const SwapchainTarget&)> draw;
};

// One frame on `device`: a command buffer is acquired, the uploads recorded, the window's
// swapchain texture acquired and the scene drawn on it, then the buffer submitted. Whichever
// step fails, the buffer is ended as FrameCommands ends it and the step's error returned. A
// window that shows nothing (minimised) submits the uploads only, and the frame still counts.
base::Result<FrameEnd> run_frame_commands(SDL_GPUDevice* device, SDL_Window* window, const FrameSteps& steps,
                                          CommandBufferEnds ends = {});

}  // namespace app
