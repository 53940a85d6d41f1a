/*
 * Brings up SDL, a hidden window and one GPU device for the whole test run, and offers helpers
 * that read textures back and save pixels. A failed start only leaves the device null; gpu_env()
 * reports it when a test asks.
 */
#include "gpu_env.h"

#include <stb_image_write.h>

#include <memory>

namespace {

class GpuEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!SDL_Init(SDL_INIT_VIDEO)) return;
        env_.window = SDL_CreateWindow("render tests", 64, 64, SDL_WINDOW_HIDDEN);
        if (!env_.window) return;
        auto device = render::GpuDevice::create(env_.window);
        if (!device) {
            error_ = device.error();
            return;
        }
        device_ = std::make_unique<render::GpuDevice>(std::move(*device));
        env_.device = device_.get();
    }
    void TearDown() override {
        // The device goes before the window it has claimed, and both before SDL shuts down.
        device_.reset();
        if (env_.window) SDL_DestroyWindow(env_.window);
        SDL_Quit();
    }
    GpuEnv env_;
    std::string error_;

private:
    std::unique_ptr<render::GpuDevice> device_;
};

// Registered during static initialisation, before the tests run. GoogleTest owns and deletes the
// object.
GpuEnvironment* environment = static_cast<GpuEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment));

}  // namespace

GpuEnv& gpu_env() {
    EXPECT_NE(environment->env_.device, nullptr) << "no GPU device: " << environment->error_ << SDL_GetError();
    return environment->env_;
}

std::vector<uint8_t> download(render::GpuDevice& device, const render::GpuTexture& texture) {
    render::DownloadBuffer buffer;
    run_commands(device, [&](SDL_GPUCommandBuffer* cmd) {
        auto made = device.create_download_buffer(cmd, texture);
        ASSERT_TRUE(made) << made.error();
        // The buffer outlives the callback because its pixels can be read only after the copy was
        // submitted.
        buffer = std::move(*made);
    });
    return buffer.read_pixels();
}

void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    stbi_write_png(path.string().c_str(), int(width), int(height), 4, rgba.data(), int(width * 4));
}
