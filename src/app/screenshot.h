#pragma once
// Photographing the window: the frame drawn into a texture is downloaded, waited for and
// written as an image file.
#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "render/gpu_device.h"

namespace app {

// Downloaded pixels in R, G, B, A order and fully opaque.
void to_opaque_rgba(std::vector<uint8_t>& pixels, render::TextureFormat format);

// An 8-bit RGBA image in the format the extension names (only ".png"), folders created.
base::Status write_image(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& rgba);

// Waits for the frame's fence, reads the download and writes the file.
base::Status finish_screenshot(render::GpuDevice& device, SDL_GPUFence* fence, render::DownloadBuffer& download,
                               const std::filesystem::path& path);

}  // namespace app
