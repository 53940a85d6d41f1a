// The rendering half of a frame: the World brought onto the GPU, one command buffer with the
// frame's uploads, the scene, the GUI on top, then the present, or the photograph of the frame
// when one is pending.
#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "app/camera_control.h"
#include "app/frame_commands.h"
#include "app/screenshot.h"
#include "app/shell.h"
#include "base/files.h"
#include "render/render_pass.h"
#include "sys/log.h"

namespace app {
namespace {

constexpr uint64_t kGameViewTexture = 1;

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
    SDL_GPUFence* fence = commands.submit_with_fence();
    const std::filesystem::path path = *s.pending_screenshot;
    if (base::Status saved = finish_screenshot(*s.gpu, fence, download, path); saved)
        sys::log_info(fmt::format("screenshot saved to {}", base::path_to_utf8(path)));
    else
        sys::log_problem("screenshot", saved.error());
    if (s.screenshot_target) return FrameEnd::Quit;
    s.pending_screenshot.reset();
    return FrameEnd::Continue;
}

// The scene and the GUI on the swapchain texture, or on a texture photographed and then
// copied onto it when a screenshot is pending.
base::Result<FrameEnd> draw_frame(Shell& s, const FrameCamera& camera, FrameCommands& commands,
                                  const SwapchainTarget& swapchain) {
    SDL_GPUCommandBuffer* command_buffer = commands.get();
    const uint32_t width = swapchain.width, height = swapchain.height;
    const render::PixelRect view = game_view_pixels(s.game_view(), s.gui->context().pixels_per_point(), width, height);
    std::optional<render::GpuTexture> shot;
    if (s.pending_screenshot)
        shot = TRY(s.gpu->create_texture(width, height, s.gpu->swapchain_format(),
                                         render::kUsageSampler | render::kUsageColorTarget, false, false));
    SDL_GPUTexture* target = shot ? shot->handle() : swapchain.texture;

    const render::SceneView scene_view{camera.view_projection, camera.eye, camera.target};
    if (s.editor->game_view_layer && view.width > 0 && view.height > 0) {
        SDL_GPUTexture* game =
            TRY(s.gui->game_view_texture(*s.gpu, kGameViewTexture, view.width, view.height));
        TRY_VOID(s.scene->render(*s.gpu, command_buffer, game, view.width, view.height,
                                 {0, 0, view.width, view.height}, *s.world, scene_view));
        TRY_VOID(render::clear_pass(command_buffer, target));
    } else {
        TRY_VOID(s.scene->render(*s.gpu, command_buffer, target, width, height,
                                 view, *s.world, scene_view));
    }
    s.gui->render_pass(command_buffer, target, width, height);
    s.view_width = view.width;
    s.view_height = view.height;

    if (shot) return present_screenshot(s, commands, *shot, swapchain.texture, width, height);
    return FrameEnd::Continue;
}

}  // namespace

base::Result<FrameEnd> render_frame(Shell& s, const FrameCamera& camera) {
    // The World's changes reach the GPU through the uploads that this frame's copy pass flushes.
    s.scene->owner_names.clear();
    if (s.mods)
        for (const scripting::RunningMod& mod : s.mods->mods) s.scene->owner_names.push_back(mod.name);
    TRY_VOID(s.scene->sync_world(*s.gpu, *s.world));
    FrameSteps steps;
    steps.upload = [&](SDL_GPUCommandBuffer* command_buffer) {
        return s.scene->flush_uploads(*s.gpu, *s.world, command_buffer);
    };
    steps.draw = [&](FrameCommands& commands, const SwapchainTarget& swapchain) {
        return draw_frame(s, camera, commands, swapchain);
    };
    return run_frame_commands(s.gpu->handle(), s.win(), steps);
}

}  // namespace app
