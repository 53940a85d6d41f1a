// The rendering half of a frame: the World brought onto the GPU, one command buffer with the
// frame's uploads, the scene, the GUI on top, then the present, or the photograph of the frame
// when one is pending.
#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <utility>

#include "app/camera_control.h"
#include "app/screenshot.h"
#include "app/shell.h"
#include "base/files.h"
#include "render/render_pass.h"
#include "sys/log.h"

namespace app {
namespace {

constexpr uint64_t kGameViewTexture = 1;

// The frame's command buffer, never left open: a frame that ends early on an error cancels it,
// or submits it once a swapchain texture is acquired (SDL refuses to cancel it then), so that
// the next frame starts on a clean device.
class FrameCommands {
public:
    explicit FrameCommands(SDL_GPUCommandBuffer* buffer) : buffer_(buffer) {}
    FrameCommands(const FrameCommands&) = delete;
    FrameCommands& operator=(const FrameCommands&) = delete;
    ~FrameCommands() {
        if (!buffer_) return;
        if (swapchain_acquired_) SDL_SubmitGPUCommandBuffer(buffer_);
        else SDL_CancelGPUCommandBuffer(buffer_);
    }

    SDL_GPUCommandBuffer* get() const { return buffer_; }
    void swapchain_acquired() { swapchain_acquired_ = true; }
    // For the one call that submits it.
    SDL_GPUCommandBuffer* release() { return std::exchange(buffer_, nullptr); }

private:
    SDL_GPUCommandBuffer* buffer_;
    bool swapchain_acquired_ = false;
};

// Copies the photographed frame onto the swapchain image, so the window shows it too.
void blit_to(SDL_GPUCommandBuffer* command_buffer, const render::GpuTexture& source, SDL_GPUTexture* target,
             uint32_t width, uint32_t height) {
    SDL_GPUBlitInfo blit{};
    blit.source.texture = source.handle();
    blit.source.w = width;
    blit.source.h = height;
    blit.destination.texture = target;
    blit.destination.w = width;
    blit.destination.h = height;
    blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
    blit.flip_mode = SDL_FLIP_NONE;
    blit.filter = SDL_GPU_FILTER_NEAREST;
    blit.cycle = false;
    SDL_BlitGPUTexture(command_buffer, &blit);
}

base::Result<FrameEnd> present_screenshot(Shell& s, FrameCommands& commands, const render::GpuTexture& shot,
                                          SDL_GPUTexture* swapchain, uint32_t width, uint32_t height) {
    render::DownloadBuffer download = TRY(s.gpu->create_download_buffer(commands.get(), shot));
    blit_to(commands.get(), shot, swapchain, width, height);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands.release());
    const std::filesystem::path path = *s.pending_screenshot;
    if (base::Status saved = finish_screenshot(*s.gpu, fence, download, path); saved)
        sys::log_info(fmt::format("screenshot saved to {}", base::path_to_utf8(path)));
    else
        sys::log_problem("screenshot", saved.error());
    if (s.screenshot_target) return FrameEnd::Quit;
    s.pending_screenshot.reset();
    return FrameEnd::Continue;
}

}  // namespace

base::Result<FrameEnd> render_frame(Shell& s, const FrameCamera& camera) {
    // The World's changes reach the GPU through the uploads that this frame's copy pass flushes.
    s.scene->owner_names.clear();
    if (s.mods)
        for (const scripting::RunningMod& mod : s.mods->mods) s.scene->owner_names.push_back(mod.name);
    TRY_VOID(s.scene->sync_world(*s.gpu, *s.world));
    SDL_GPUCommandBuffer* acquired = SDL_AcquireGPUCommandBuffer(s.gpu->handle());
    if (!acquired) return render::sdl_failure("acquiring a command buffer");
    FrameCommands commands(acquired);
    SDL_GPUCommandBuffer* command_buffer = commands.get();
    TRY_VOID(s.gpu->flush_uploads(command_buffer));
    SDL_GPUTexture* swapchain = nullptr;
    uint32_t width = 0, height = 0;
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(command_buffer, s.win(), &swapchain, &width, &height))
        return render::sdl_failure("acquiring the swapchain");
    commands.swapchain_acquired();
    if (!swapchain) return FrameEnd::Continue;  // minimised or hidden: nothing to draw, the frame still counts

    const PixelView view = game_view_pixels(s.game_view(), s.gui->context().pixels_per_point(), width, height);
    std::optional<render::GpuTexture> shot;
    if (s.pending_screenshot)
        shot = TRY(s.gpu->create_texture(width, height, s.gpu->swapchain_format(),
                                         render::kUsageSampler | render::kUsageColorTarget, false, false));
    SDL_GPUTexture* target = shot ? shot->handle() : swapchain;

    const render::SceneView scene_view{camera.view_projection, camera.eye, camera.target};
    if (s.editor->game_view_layer && view.width > 0 && view.height > 0) {
        SDL_GPUTexture* game =
            TRY(s.gui->game_view_texture(*s.gpu, kGameViewTexture, view.width, view.height));
        TRY_VOID(s.scene->render(*s.gpu, command_buffer, game, view.width, view.height,
                                 {0, 0, view.width, view.height}, *s.world, scene_view));
        TRY_VOID(render::clear_pass(command_buffer, target));
    } else {
        TRY_VOID(s.scene->render(*s.gpu, command_buffer, target, width, height,
                                 {view.left, view.top, view.width, view.height}, *s.world, scene_view));
    }
    s.gui->render_pass(command_buffer, target, width, height);
    s.view_width = view.width;
    s.view_height = view.height;

    if (shot) return present_screenshot(s, commands, *shot, swapchain, width, height);
    SDL_SubmitGPUCommandBuffer(commands.release());
    return FrameEnd::Continue;
}

}  // namespace app
