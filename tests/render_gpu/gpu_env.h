#pragma once
// One hidden window and GPU device for the whole test program: creating a device on the
// software driver takes a noticeable fraction of a second.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "render/gpu_device.h"

struct GpuEnv {
    SDL_Window* window = nullptr;
    render::GpuDevice* device = nullptr;
};

// The shared device; fails the calling test when there is none.
GpuEnv& gpu_env();

// Records `record` into a fresh command buffer (after the device's pending uploads), submits it
// and waits for the GPU.
template <typename F>
void run_commands(render::GpuDevice& device, F&& record) {
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device.handle());
    ASSERT_NE(cmd, nullptr) << SDL_GetError();
    ASSERT_TRUE(device.flush_uploads(cmd));
    record(cmd);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    ASSERT_NE(fence, nullptr) << SDL_GetError();
    SDL_WaitForGPUFences(device.handle(), true, &fence, 1);
    SDL_ReleaseGPUFence(device.handle(), fence);
}

// The texture's RGBA8 (or BGRA8) pixels, read back through a download buffer.
std::vector<uint8_t> download(render::GpuDevice& device, const render::GpuTexture& texture);

// Writes pixels as a PNG in the test's working folder, for looking at by eye.
void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(gpu_env().device, nullptr); }
    render::GpuDevice& device() { return *gpu_env().device; }
};
