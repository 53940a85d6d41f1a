/*
 * Carries a submitted frame from the GPU to a PNG file: finish_screenshot waits for the fence,
 * reads the pixels, fixes their byte order and alpha, and hands them to write_image.
 */
#include "app/screenshot.h"

#include <fmt/format.h>
#include <stb_image_write.h>

#include <string>
#include <utility>

#include "base/files.h"
#include "base/text.h"

namespace app {

void to_opaque_rgba(std::vector<uint8_t>& pixels, render::TextureFormat format) {
    // Both B8G8R8A8 forms hold the same byte order; only the colour space differs.
    const bool bgra = format.kind == render::TextureFormat::Bgra8 || format.kind == render::TextureFormat::Bgra8Srgb;
    // The bound i + 3 leaves an incomplete last pixel alone: of 10 bytes, only the first 8 are
    // changed.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (bgra) std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }
}

base::Status write_image(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& rgba) {
    // Lowercasing lets ".PNG" pass as well.
    const std::string extension = base::to_lower_ascii(base::path_to_utf8(path.extension()));
    if (extension != ".png") return base::fail(fmt::format("unsupported image format: {}", base::path_to_utf8(path)));
    std::string encoded;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    // Rows must be packed without padding, width * 4 bytes apart, so 3200 for 800 pixels. Encoding
    // goes to memory first, so a failure here writes no file.
    if (!stbi_write_png_to_func(append, &encoded, int(width), int(height), 4, rgba.data(), int(width * 4)))
        return base::fail(fmt::format("encoding {}", base::path_to_utf8(path)));
    return base::write_file_creating_folders(path, encoded);
}

base::Status finish_screenshot(render::GpuDevice& device, SDL_GPUFence* fence, render::DownloadBuffer& download,
                               const std::filesystem::path& path) {
    if (!fence) return render::sdl_failure("submitting");
    // The copy into the download buffer is complete only once the fence signals, so the wait must
    // come before read_pixels.
    SDL_WaitForGPUFences(device.handle(), true, &fence, 1);
    SDL_ReleaseGPUFence(device.handle(), fence);
    std::vector<uint8_t> pixels = download.read_pixels();
    to_opaque_rgba(pixels, device.swapchain_format());
    return write_image(path, download.width, download.height, pixels);
}

}  // namespace app
