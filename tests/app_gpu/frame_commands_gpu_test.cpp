// Frames that fail on a real device and window (Xvfb, Mesa's software Vulkan driver): whichever
// step fails, the frame's command buffer is ended exactly once, with SDL's own calls counted on
// the way, and the next frames upload, draw, present and read back as if none had failed. The
// counts are what fails when a buffer is left open: this driver goes on drawing after a leaked
// buffer (it only leaks it and the swapchain image it holds).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/frame_commands.h"
#include "render/gpu_device.h"
#include "render/render_pass.h"

namespace {

struct EndCounts {
    int submits = 0, fenced_submits = 0, cancels = 0;
    bool operator==(const EndCounts&) const = default;
};

std::string counts_text(const EndCounts& c);
void PrintTo(const EndCounts& c, std::ostream* out) { *out << counts_text(c); }

EndCounts g_counts;

// SDL's calls, counted.
app::CommandBufferEnds counted_sdl_ends() {
    app::CommandBufferEnds ends;
    ends.submit = [](SDL_GPUCommandBuffer* b) { return ++g_counts.submits, SDL_SubmitGPUCommandBuffer(b); };
    ends.submit_with_fence = [](SDL_GPUCommandBuffer* b) {
        return ++g_counts.fenced_submits, SDL_SubmitGPUCommandBufferAndAcquireFence(b);
    };
    ends.cancel = [](SDL_GPUCommandBuffer* b) { return ++g_counts.cancels, SDL_CancelGPUCommandBuffer(b); };
    return ends;
}

std::string counts_text(const EndCounts& c) {
    return std::to_string(c.submits) + " submits, " + std::to_string(c.fenced_submits) + " with a fence, " +
           std::to_string(c.cancels) + " cancels";
}

class FailedFrames : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window_ = SDL_CreateWindow("failed frames", 64, 64, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        auto device = render::GpuDevice::create(window_);
        ASSERT_TRUE(device) << device.error();
        device_ = std::make_unique<render::GpuDevice>(std::move(*device));
        auto texture = device_->create_texture(4, 4, render::TextureFormat{render::TextureFormat::Rgba8},
                                               render::kUsageSampler, false, false);
        ASSERT_TRUE(texture) << texture.error();
        texture_ = std::make_unique<render::GpuTexture>(std::move(*texture));
    }
    void TearDown() override {
        texture_.reset();
        device_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // Fills the small texture with one colour through the device's staging area.
    void queue_fill(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
        ASSERT_TRUE(device_->queue_texture_upload(*texture_, {0, 0, 4, 4}, pixels, false));
    }

    // The queued uploads into the frame's copy pass; they are all the app's, so no mod's are refused.
    base::Status flush(SDL_GPUCommandBuffer* cmd) {
        auto flushed = device_->flush_uploads(cmd);
        if (!flushed) return base::fail(flushed.error());
        return {};
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<render::GpuDevice> device_;
    std::unique_ptr<render::GpuTexture> texture_;
};

}  // namespace

TEST_F(FailedFrames, EndTheirBufferOnceAndLeaveTheNextFrameClean) {
    app::FrameSteps uploads_fail;
    uploads_fail.upload = [&](SDL_GPUCommandBuffer* cmd) -> base::Status {
        queue_fill(255, 0, 0);
        if (auto flushed = flush(cmd); !flushed) return flushed;
        return base::fail("the World's sync failed");
    };
    uploads_fail.draw = [](app::FrameCommands&, const app::SwapchainTarget&) -> base::Result<app::FrameEnd> {
        ADD_FAILURE() << "drawn after a failed upload";
        return app::FrameEnd::Continue;
    };
    app::FrameSteps drawing_fails;
    drawing_fails.upload = [&](SDL_GPUCommandBuffer* cmd) {
        queue_fill(0, 0, 255);
        return flush(cmd);
    };
    bool drawn = false;
    drawing_fails.draw = [&](app::FrameCommands& commands, const app::SwapchainTarget& target) -> base::Result<app::FrameEnd> {
        drawn = true;
        TRY_VOID(render::clear_pass(commands.get(), target.texture));
        return base::fail("a texture of the frame could not be made");
    };

    // More failures after the swapchain than it has images (two or three).
    for (int round = 0; round < 5; ++round) {
        g_counts = {};
        auto end = app::run_frame_commands(device_->handle(), window_, uploads_fail, counted_sdl_ends());
        ASSERT_FALSE(end);
        EXPECT_EQ(end.error(), "the World's sync failed");
        ASSERT_EQ(g_counts, (EndCounts{0, 0, 1})) << "round " << round << ", failed upload: " << counts_text(g_counts);

        g_counts = {};
        drawn = false;
        end = app::run_frame_commands(device_->handle(), window_, drawing_fails, counted_sdl_ends());
        ASSERT_TRUE(drawn) << "no swapchain texture for the window";
        ASSERT_FALSE(end);
        EXPECT_EQ(end.error(), "a texture of the frame could not be made");
        ASSERT_EQ(g_counts, (EndCounts{1, 0, 0})) << "round " << round << ", failed drawing: " << counts_text(g_counts);
    }

    // The next frame uploads, draws and presents, and its own copy pass reads back its colour.
    app::FrameSteps clean;
    clean.upload = [&](SDL_GPUCommandBuffer* cmd) {
        queue_fill(0, 200, 0);
        return flush(cmd);
    };
    std::vector<uint8_t> pixels;
    clean.draw = [&](app::FrameCommands& commands, const app::SwapchainTarget& target) -> base::Result<app::FrameEnd> {
        render::DownloadBuffer download = TRY(device_->create_download_buffer(commands.get(), *texture_));
        TRY_VOID(render::clear_pass(commands.get(), target.texture));
        SDL_GPUFence* fence = commands.submit_with_fence();
        if (!fence) return render::sdl_failure("submitting the frame");
        SDL_WaitForGPUFences(device_->handle(), true, &fence, 1);
        SDL_ReleaseGPUFence(device_->handle(), fence);
        pixels = download.read_pixels();
        return app::FrameEnd::Quit;
    };
    for (int frame = 0; frame < 3; ++frame) {
        g_counts = {};
        pixels.clear();
        auto end = app::run_frame_commands(device_->handle(), window_, clean, counted_sdl_ends());
        ASSERT_TRUE(end) << end.error();
        EXPECT_EQ(*end, app::FrameEnd::Quit);
        EXPECT_EQ(g_counts, (EndCounts{0, 1, 0})) << "clean frame " << frame << ": " << counts_text(g_counts);
        ASSERT_EQ(pixels.size(), 64u);
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_EQ((std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4)),
                      (std::vector<uint8_t>{0, 200, 0, 255}))
                << "pixel " << i / 4;
    }

    // A frame whose drawing leaves the buffer open is submitted after it.
    app::FrameSteps plain = clean;
    plain.draw = [&](app::FrameCommands& commands, const app::SwapchainTarget& target) -> base::Result<app::FrameEnd> {
        TRY_VOID(render::clear_pass(commands.get(), target.texture));
        return app::FrameEnd::Continue;
    };
    g_counts = {};
    auto end = app::run_frame_commands(device_->handle(), window_, plain, counted_sdl_ends());
    ASSERT_TRUE(end) << end.error();
    EXPECT_EQ(*end, app::FrameEnd::Continue);
    EXPECT_EQ(g_counts, (EndCounts{1, 0, 0})) << counts_text(g_counts);
    SDL_WaitForGPUIdle(device_->handle());
}
