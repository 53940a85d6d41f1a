#pragma once
// One owner per GPU object: each record keeps the device that made it beside the SDL handle and
// releases the handle through that device when it is dropped or replaced. Owners must drop their
// objects before the device is destroyed.
#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <utility>

namespace render {

// Textures and buffers may still have uploads queued on their device when they are released;
// these drop them first, so the next copy pass never touches a released object.
void release_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture);
void release_buffer(SDL_GPUDevice* device, SDL_GPUBuffer* buffer);

template <typename T, void (*Release)(SDL_GPUDevice*, T*)>
class GpuObject {
public:
    GpuObject() = default;
    GpuObject(SDL_GPUDevice* device, T* handle) : device_(device), handle_(handle) {}
    GpuObject(GpuObject&& other) noexcept
        : device_(other.device_), handle_(std::exchange(other.handle_, nullptr)) {}
    GpuObject& operator=(GpuObject&& other) noexcept {
        if (this != &other) {
            reset();
            device_ = other.device_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    GpuObject(const GpuObject&) = delete;
    GpuObject& operator=(const GpuObject&) = delete;
    ~GpuObject() { reset(); }

    void reset() {
        if (handle_) Release(device_, std::exchange(handle_, nullptr));
    }
    T* handle() const { return handle_; }
    SDL_GPUDevice* device() const { return device_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SDL_GPUDevice* device_ = nullptr;
    T* handle_ = nullptr;
};

struct GpuTexture : GpuObject<SDL_GPUTexture, &release_texture> {
    using GpuObject::GpuObject;
    uint32_t width = 0;   // of the created texture, at least 1
    uint32_t height = 0;
    bool mipmapped = false;
};

struct GpuBuffer : GpuObject<SDL_GPUBuffer, &release_buffer> {
    using GpuObject::GpuObject;
    uint64_t size = 0;  // at least 4
};

using GpuShader = GpuObject<SDL_GPUShader, &SDL_ReleaseGPUShader>;
using GpuSampler = GpuObject<SDL_GPUSampler, &SDL_ReleaseGPUSampler>;
using GpuPipeline = GpuObject<SDL_GPUGraphicsPipeline, &SDL_ReleaseGPUGraphicsPipeline>;
using GpuTransferBuffer = GpuObject<SDL_GPUTransferBuffer, &SDL_ReleaseGPUTransferBuffer>;

}  // namespace render
