#pragma once
// A hidden window, its GPU device and a fresh Gui per test; frames are drawn into an offscreen
// target of the window's size and read back as RGBA pixels.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "png_image.h"
#include "render/gpu_device.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/gui.h"
#include "ui/gui/widgets.h"

inline constexpr std::uint32_t kWidth = 480, kHeight = 320;

class GuiPassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window_ = SDL_CreateWindow("gui tests", kWidth, kHeight, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        auto device = render::GpuDevice::create(window_);
        ASSERT_TRUE(device) << device.error();
        device_ = new render::GpuDevice(std::move(*device));
    }
    static void TearDownTestSuite() {
        delete device_;
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_NE(device_, nullptr);
        auto gui = ui::gui::Gui::create(*device_, ui::components::gui_theme());
        ASSERT_TRUE(gui) << gui.error();
        gui_ = std::move(*gui);
    }

    template <typename F>
    void submit(F&& record) {
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_->handle());
        ASSERT_NE(cmd, nullptr);
        ASSERT_TRUE(device_->flush_uploads(cmd));
        record(cmd);
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        SDL_WaitForGPUFences(device_->handle(), true, &fence, 1);
        SDL_ReleaseGPUFence(device_->handle(), fence);
    }

    // Clears the target to a green "scene".
    static void clear_green(SDL_GPUCommandBuffer* cmd, const render::GpuTexture& target) {
        SDL_GPUColorTargetInfo clear{};
        clear.texture = target.handle();
        clear.clear_color = {0.0f, 0.5f, 0.0f, 1.0f};
        clear.load_op = SDL_GPU_LOADOP_CLEAR;
        clear.store_op = SDL_GPU_STOREOP_STORE;
        SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &clear, 1, nullptr));
    }

    // Draws the scene, then the GUI over it; returns RGBA pixels.
    std::vector<std::uint8_t> draw(
        const render::GpuTexture& target,
        const std::function<void(SDL_GPUCommandBuffer*, const render::GpuTexture&)>& scene = clear_green) {
        render::DownloadBuffer readback;
        submit([&](SDL_GPUCommandBuffer* cmd) {
            scene(cmd, target);
            gui_->render_pass(cmd, target.handle(), kWidth, kHeight);
            auto made = device_->create_download_buffer(cmd, target);
            ASSERT_TRUE(made) << made.error();
            readback = std::move(*made);
        });
        std::vector<std::uint8_t> pixels = readback.read_pixels();
        if (device_->swapchain_format().kind == render::TextureFormat::Bgra8)
            for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        return pixels;
    }

    render::GpuTexture target() {
        auto made = device_->create_texture(kWidth, kHeight, device_->swapchain_format(),
                                            render::kUsageSampler | render::kUsageColorTarget, false, false);
        EXPECT_TRUE(made) << made.error();
        return std::move(*made);
    }

    static inline SDL_Window* window_ = nullptr;
    static inline render::GpuDevice* device_ = nullptr;
    std::unique_ptr<ui::gui::Gui> gui_;
};

inline std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) {
    const size_t i = (size_t(y) * kWidth + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Writes a drawn frame as `name` in the working folder, to be looked at, and compares it with
// the reference image `fixture` under tests/fixtures. The references were drawn by this code on
// lavapipe and looked at; the tolerance allows for rasteriser and font-hinting differences
// between driver versions.
inline void expect_reference_image(const std::vector<std::uint8_t>& pixels, const std::string& name,
                                   const std::string& fixture) {
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    stbi_write_png(name.c_str(), kWidth, kHeight, 4, pixels.data(), kWidth * 4);
    const auto reference = load_png(std::string(MORVIC_TEST_FIXTURES "/") + fixture);
    ASSERT_TRUE(reference) << "missing reference image " << fixture;
    ASSERT_EQ(reference->width, int(kWidth));
    ASSERT_EQ(reference->height, int(kHeight));
    const ImageDifference d = image_difference(Image{int(kWidth), int(kHeight), pixels}, *reference);
    EXPECT_LT(d.mean, 1.5) << "mean channel difference";
    EXPECT_LT(d.far_off, pixels.size() / 200) << "channels more than 32 apart";
}

// A small window whose first line shows fallback-font glyphs.
inline void glyph_window() {
    ImGui::SetNextWindowPos({20, 20});
    ImGui::SetNextWindowSize({300, 160});
    ImGui::Begin("Morvic GUI");
    ui::gui::label("Play \u25B6  Pause \u23F8  Love \u2665  More \u22EF  Close \u00D7");
    ui::gui::button("A\u2212");
    ImGui::SameLine();
    ui::gui::button("A+");
    ImGui::End();
}

