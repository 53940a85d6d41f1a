// A real GUI frame on the software Vulkan driver: built, tessellated, uploaded and drawn over
// a "scene" in an offscreen target that is read back and written as gui-frame.png.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <memory>

#include "render/gpu_device.h"
#include "ui/gui/gui.h"
#include "ui/gui/widgets.h"

using namespace ui;

namespace {

constexpr std::uint32_t kWidth = 480, kHeight = 320;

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
        auto gui = Gui::create(*device_);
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

    // Clears the target to the scene colour, then draws the GUI over it; returns RGBA pixels.
    std::vector<std::uint8_t> draw(const render::GpuTexture& target) {
        render::DownloadBuffer readback;
        submit([&](SDL_GPUCommandBuffer* cmd) {
            SDL_GPUColorTargetInfo clear{};
            clear.texture = target.handle();
            clear.clear_color = {0.0f, 0.5f, 0.0f, 1.0f};
            clear.load_op = SDL_GPU_LOADOP_CLEAR;
            clear.store_op = SDL_GPU_STOREOP_STORE;
            SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &clear, 1, nullptr));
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
    std::unique_ptr<Gui> gui_;
};

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) {
    const size_t i = (size_t(y) * kWidth + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace

TEST_F(GuiPassTest, WindowWithFallbackGlyphsIsDrawnOverTheScene) {
    auto body = [] {
        ImGui::SetNextWindowPos({20, 20});
        ImGui::SetNextWindowSize({300, 160});
        ImGui::Begin("Morvic GUI");
        gui::label("Play \u25B6  Pause \u23F8  Love \u2665  More \u22EF  Close \u00D7");
        gui::button("A\u2212");
        ImGui::SameLine();
        gui::button("A+");
        ImGui::End();
    };
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    ASSERT_FALSE(gui_->draws().empty());
    const render::GpuTexture frame_target = target();
    const std::vector<std::uint8_t> pixels = draw(frame_target);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    stbi_write_png("gui-frame.png", kWidth, kHeight, 4, pixels.data(), kWidth * 4);

    const auto scene = pixel(pixels, 400, 300);
    EXPECT_LT(scene[0], 10);
    EXPECT_GT(scene[1], 100);
    EXPECT_LT(scene[2], 10);
    const auto window_body = pixel(pixels, 300, 150);
    EXPECT_NEAR(window_body[0], 31, 6) << "the theme's surface colour";  // 0.12 x 255
    EXPECT_LT(window_body[1], 60);

    // Text: bright pixels inside the window's first line (the glyphs render, fallbacks too).
    int bright = 0, bright_symbols = 0;
    for (std::uint32_t y = 40; y < 62; ++y)
        for (std::uint32_t x = 24; x < 316; ++x) {
            const auto p = pixel(pixels, x, y);
            if (p[0] > 180 && p[1] > 180 && p[2] > 180) {
                ++bright;
                if (x > 60 && x < 78) ++bright_symbols;  // where the play symbol sits
            }
        }
    EXPECT_GT(bright, 150);
    EXPECT_GT(bright_symbols, 5);
}

TEST_F(GuiPassTest, BuffersGrowToPowersOfTwoAndNeverShrink) {
    // One 10 x 10 quad of rectangles per call: 4 vertices (80 bytes) and 6 indices each.
    auto rects = [](int count) {
        return [count] {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            for (int i = 0; i < count; ++i) list->AddRectFilled({float(i % 40) * 10, float(i / 40) * 10},
                                                                {float(i % 40) * 10 + 8, float(i / 40) * 10 + 8}, 0xFFFFFFFF);
        };
    };
    ASSERT_TRUE(gui_->run_frame(window_, *device_, rects(12)));  // 960 bytes
    EXPECT_EQ(gui_->vertex_capacity(), 1024u);
    ASSERT_TRUE(gui_->run_frame(window_, *device_, rects(13)));  // 1040 bytes
    EXPECT_EQ(gui_->vertex_capacity(), 2048u);
    ASSERT_TRUE(gui_->run_frame(window_, *device_, rects(2)));
    EXPECT_EQ(gui_->vertex_capacity(), 2048u);
    EXPECT_EQ(gui_->index_capacity(), 1024u);
}

TEST_F(GuiPassTest, NoDrawsLeavesTheSceneAndGameViewIsAtLeastOnePixel) {
    ASSERT_TRUE(gui_->run_frame(window_, *device_, [] {}));
    EXPECT_TRUE(gui_->draws().empty());
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    EXPECT_GT(pixel(pixels, 10, 10)[1], 100);

    auto view = gui_->game_view_texture(*device_, 5, 0, 0);
    ASSERT_TRUE(view) << view.error();
    const GuiTexture* texture = gui_->texture(TextureId::user(5));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture.width, 1u);
    auto same = gui_->game_view_texture(*device_, 5, 1, 1);
    EXPECT_EQ(*same, *view);
}

TEST_F(GuiPassTest, FreedTextureLivesUntilAfterThePass) {
    ImageDelta image{2, 2, std::vector<std::uint8_t>(16, 255), TextureFilter::Nearest, std::nullopt};
    TextureId id;
    ASSERT_TRUE(gui_->run_frame(window_, *device_, [&] { id = gui_->context().add_image(image); }));
    ASSERT_NE(gui_->texture(id), nullptr);
    EXPECT_EQ(gui_->texture(id)->sampler, TextureFilter::Nearest);
    ASSERT_TRUE(gui_->run_frame(window_, *device_, [&] {
        ImGui::GetForegroundDrawList()->AddImage(id.to_imgui(), {0, 0}, {50, 50});
        gui_->context().free_image(id);
    }));
    EXPECT_NE(gui_->texture(id), nullptr) << "still bound by this frame's pass";
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    EXPECT_EQ(pixel(pixels, 10, 10)[0], 255) << "the white image was drawn";
    EXPECT_EQ(gui_->texture(id), nullptr);
}
