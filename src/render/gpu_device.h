#pragma once
// The SDL GPU device on the window: driver and device-code choice, the formats the renderer
// uses, creation of every GPU object, and the per-frame staging area that all uploads go
// through so that one copy pass at the start of the frame carries them all. Each upload knows
// whose it is (a mod's or the app's), so that a driver that refuses the transfer buffer for
// the whole frame costs only the owner whose own bytes it refuses too.
#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/world/records.h"
#include "render/gpu_model.h"
#include "render/gpu_object.h"
#include "render/shader_backend.h"

struct SDL_Window;

namespace engine::core {
struct ModelImage;
struct ModelPrimitive;
}

namespace render {

namespace shader {
struct CompiledStage;
}

struct TextureFormat {
    enum Kind : uint8_t { Rgba8, Bgra8, Rgba8Srgb, Bgra8Srgb, Rgba16Float, Rgba32Float, Depth32Float, Depth24, Depth16, Raw };
    Kind kind = Rgba8;
    SDL_GPUTextureFormat raw = SDL_GPU_TEXTUREFORMAT_INVALID;  // only for Raw

    static TextureFormat from_sdl(SDL_GPUTextureFormat format);
    SDL_GPUTextureFormat sdl() const;
    friend bool operator==(const TextureFormat&, const TextureFormat&) = default;
};

// "Msl", "Dxbc" or "Spirv", as the start-up log writes it.
std::string_view backend_name(ShaderBackend backend);
ShaderBackend backend_for_driver(std::string_view driver_name);
SDL_GPUShaderFormat shader_format(ShaderBackend backend);

// SDL's texture usage flags, as create_texture takes them.
inline constexpr uint8_t kUsageSampler = 1;
inline constexpr uint8_t kUsageColorTarget = 2;
inline constexpr uint8_t kUsageDepthTarget = 4;

enum class BufferUsage : uint8_t { Vertex = 0, Index = 1 };

enum class VertexElement : uint8_t { Float2, Float3, Float4, UByte4Norm };
enum class BlendMode : uint8_t { Opaque, Premultiplied, AlphaBlend };

struct VertexBufferLayout {
    uint32_t pitch = 0;
    bool per_instance = false;
};

struct VertexAttribute {
    uint32_t location = 0;
    uint32_t buffer_slot = 0;
    VertexElement element = VertexElement::Float4;
    uint32_t offset = 0;
};

struct PipelineDesc {
    std::optional<TextureFormat> color_format;  // none: depth only
    const GpuShader* vertex_shader = nullptr;
    const GpuShader* fragment_shader = nullptr;
    std::vector<VertexBufferLayout> vertex_buffers;  // index = buffer slot
    std::vector<VertexAttribute> vertex_attributes;
    bool depth_test = false;
    bool depth_target = false;  // renders with a depth target without testing it
    bool depth_write = false;
    bool msaa = false;
    bool depth_bias = false;
    BlendMode blend = BlendMode::Opaque;
};

// A rectangle of a texture or of the window's drawable, in whole pixels from the top-left.
struct PixelRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Whose bytes an upload carries: a mod's, or the app's own (none).
using UploadOwner = std::optional<engine::world::ModIndex>;

struct BufferUpload {
    bool cycle = false;
    uint32_t dest_offset = 0;
    uint32_t size = 0;
    uint64_t staging_offset = 0;  // a multiple of kBufferAlignment
    SDL_GPUBuffer* buffer = nullptr;
    UploadOwner owner;
};

struct TextureUpload {
    bool cycle = false;
    uint64_t staging_offset = 0;  // a multiple of kTextureAlignment
    uint64_t size = 0;            // the bytes staged
    SDL_GPUTexture* texture = nullptr;
    PixelRect rect;  // the staged pixels are tightly packed rows of rect.width
    UploadOwner owner;
};

using PendingUpload = std::variant<BufferUpload, TextureUpload>;

inline constexpr uint64_t kBufferAlignment = 16;
inline constexpr uint64_t kTextureAlignment = 512;

// The longest side of a 2D texture that every SDL GPU back end accepts: the limit when the
// device cannot tell its own, and the most a device's own may raise it to.
inline constexpr uint32_t kMaxTextureSide = 16384;

// Mip levels of a texture: 1, or the full chain down to 1x1.
uint32_t mip_level_count(uint32_t width, uint32_t height, bool mipmapped);

// A texture read back to the CPU: width x height x 4 bytes once the GPU has run the copy.
struct DownloadBuffer {
    GpuTransferBuffer transfer;
    uint32_t width = 0;
    uint32_t height = 0;

    // Maps and copies the bytes, then releases the transfer buffer; zero bytes when it cannot
    // be mapped. Call only after the command buffer that recorded the download has finished.
    std::vector<uint8_t> read_pixels();
};

// The calls that make and map the transfer buffers a flush copies the staged bytes from: SDL's
// own, or a test's that refuse some of them on the way.
struct TransferBufferCalls {
    SDL_GPUTransferBuffer* (*create)(SDL_GPUDevice*, const SDL_GPUTransferBufferCreateInfo*) =
        SDL_CreateGPUTransferBuffer;
    void* (*map)(SDL_GPUDevice*, SDL_GPUTransferBuffer*, bool cycle) = SDL_MapGPUTransferBuffer;
};

// The mods whose uploads a flush dropped, each with why, as World::mod_failures takes them.
using RefusedUploads = std::vector<std::pair<engine::world::ModIndex, std::string>>;

// Textures and buffers made and released on a device since it was created, and the transfer
// buffers it made for uploads and downloads.
struct GpuObjectCounts {
    uint64_t textures_made = 0, textures_released = 0;
    uint64_t buffers_made = 0, buffers_released = 0;
    uint64_t transfer_buffers_made = 0;
    friend bool operator==(const GpuObjectCounts&, const GpuObjectCounts&) = default;
};

class GpuDevice {
public:
    static base::Result<GpuDevice> create(SDL_Window* window);
    GpuDevice(GpuDevice&& other) noexcept;
    GpuDevice& operator=(GpuDevice&&) = delete;
    GpuDevice(const GpuDevice&) = delete;
    ~GpuDevice();

    base::Result<GpuTexture> create_texture(uint32_t width, uint32_t height, TextureFormat format, uint8_t usage,
                                            bool mipmapped, bool multisampled);
    base::Result<GpuTexture> create_texture_with_pixels(uint32_t width, uint32_t height,
                                                        std::span<const uint8_t> pixels, bool mipmapped);
    base::Result<GpuBuffer> create_buffer(BufferUsage usage, uint64_t size);
    base::Result<GpuBuffer> create_buffer_with_data(BufferUsage usage, std::span<const uint8_t> bytes);
    // The uploads' bytes are copied into the staging area. When it cannot grow to hold them, the
    // upload is not queued and the error says so; whose upload it was decides what that costs.
    [[nodiscard]] base::Status queue_buffer_upload(const GpuBuffer& buffer, std::span<const uint8_t> bytes, bool cycle);
    [[nodiscard]] base::Status queue_texture_upload(const GpuTexture& texture, PixelRect rect,
                                                    std::span<const uint8_t> bytes, bool cycle);
    // Queues an upload of `size` bytes into `texture` at `rect` and hands back its place in the
    // staging area, for the caller to fill before the flush: data computed per frame is then
    // written once, straight where the copy pass reads it. The bytes start undefined.
    [[nodiscard]] base::Result<std::span<uint8_t>> stage_texture_upload(const GpuTexture& texture, PixelRect rect,
                                                                        size_t size, bool cycle);
    // Records every queued upload into one copy pass. The frame's bytes go from one transfer
    // buffer, the kept one; when the driver refuses that one (made or mapped), each owner's go
    // from one of their own, and an owner whose own is refused too has its uploads dropped: a
    // mod's are listed in the result, the app's fail the flush with nothing recorded.
    base::Result<RefusedUploads> flush_uploads(SDL_GPUCommandBuffer* command_buffer,
                                               const TransferBufferCalls& calls = {});

    base::Result<GpuShader> create_shader(const shader::CompiledStage& stage, bool is_vertex);
    base::Result<GpuSampler> create_sampler(bool nearest, bool mipmaps, bool repeat);
    base::Result<GpuPipeline> create_pipeline(const PipelineDesc& desc);
    base::Result<DownloadBuffer> create_download_buffer(SDL_GPUCommandBuffer* command_buffer,
                                                        const GpuTexture& texture);

    // One mipmapped texture per image, or one vertex and index buffer pair per primitive, in
    // order; on failure everything made so far is released.
    base::Result<std::vector<GpuTexture>> upload_model_images(std::span<const engine::core::ModelImage> images);
    base::Result<std::vector<GpuPrimitive>> upload_model_meshes(std::span<const engine::core::ModelPrimitive> primitives);

    SDL_GPUDevice* handle() const { return device_; }
    SDL_Window* window() const { return window_; }
    const std::string& driver_name() const { return driver_name_; }
    // The longest texture side this device takes: its driver's limit within kMaxTextureSide.
    uint32_t max_texture_side() const { return max_texture_side_; }
    ShaderBackend backend() const { return backend_; }
    TextureFormat swapchain_format() const { return swapchain_format_; }
    TextureFormat color_format() const { return color_format_; }
    TextureFormat depth_format() const { return depth_format_; }
    bool msaa() const { return msaa_; }

    // The bytes queued since the last flush.
    std::span<const uint8_t> staging() const { return {staging_.data(), staging_used_}; }
    const std::vector<PendingUpload>& pending_uploads() const { return pending_; }
    const std::vector<SDL_GPUTexture*>& mipmap_list() const { return mipmaps_; }

    // Drops the uploads queued for an object that is released before the next flush.
    void discard_uploads(const void* handle);
    // Called as a texture or buffer of this device is released.
    void note_released(SDL_GPUTexture* texture);
    void note_released(SDL_GPUBuffer* buffer);
    const GpuObjectCounts& object_counts() const { return counts_; }

private:
    friend class UploadOwnerScope;
    // One owner's uploads, copied from a transfer buffer of their own at these offsets.
    struct OwnerBatch {
        GpuTransferBuffer transfer;
        std::vector<std::pair<const PendingUpload*, uint64_t>> uploads;
    };

    GpuDevice(SDL_GPUDevice* device, SDL_Window* window);
    base::Result<uint64_t> stage(std::span<const uint8_t> bytes, uint64_t alignment);
    base::Result<uint64_t> reserve_staging(size_t size, uint64_t alignment);
    base::Result<SDL_GPUTransferBuffer*> create_transfer_buffer(SDL_GPUTransferBufferUsage usage, uint64_t size,
                                                                std::string_view action,
                                                                const TransferBufferCalls& calls = {});
    base::Status fit_upload_buffer(uint64_t size, const TransferBufferCalls& calls);
    base::Status copy_to_upload_buffer(const TransferBufferCalls& calls);
    base::Result<OwnerBatch> copy_owner_batch(UploadOwner owner, const TransferBufferCalls& calls);
    base::Result<RefusedUploads> flush_by_owner(SDL_GPUCommandBuffer* command_buffer,
                                                const TransferBufferCalls& calls);
    void note_mipmaps(const GpuTexture& texture);

    std::string driver_name_;
    uint32_t max_texture_side_ = kMaxTextureSide;
    // Kept at the largest size a frame needed, so that later frames' uploads reuse its bytes
    // without initialising them again; the first `staging_used_` are this frame's.
    std::vector<uint8_t> staging_;
    size_t staging_used_ = 0;
    std::vector<PendingUpload> pending_;
    std::vector<SDL_GPUTexture*> mipmaps_;
    UploadOwner upload_owner_;  // whose the uploads queued now are
    // What the copy pass reads the staged bytes from: kept between frames, grown only when a
    // frame stages more than it holds, and cycled as it is mapped, so that SDL hands out a
    // free copy while the GPU still reads an earlier frame's bytes.
    GpuTransferBuffer upload_buffer_;
    uint64_t upload_buffer_size_ = 0;
    GpuObjectCounts counts_;
    TextureFormat swapchain_format_;
    TextureFormat color_format_;
    TextureFormat depth_format_;
    SDL_GPUDevice* device_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool msaa_ = false;
    ShaderBackend backend_ = ShaderBackend::Spirv;
};

// While it lives, the uploads queued on `device` are `mod`'s; those queued outside any scope
// are the app's.
class UploadOwnerScope {
public:
    UploadOwnerScope(GpuDevice& device, engine::world::ModIndex mod)
        : device_(device), previous_(std::exchange(device.upload_owner_, mod)) {}
    UploadOwnerScope(const UploadOwnerScope&) = delete;
    UploadOwnerScope& operator=(const UploadOwnerScope&) = delete;
    ~UploadOwnerScope() { device_.upload_owner_ = previous_; }

private:
    GpuDevice& device_;
    UploadOwner previous_;
};

// SDL's current error text, with bytes that are not UTF-8 replaced.
std::string sdl_error();

// "{action}: {SDL error}" for an SDL call that gave nothing.
inline std::unexpected<std::string> sdl_failure(std::string_view action) {
    return base::fail(std::string(action) + ": " + sdl_error());
}

template <typename T>
base::Result<T*> sdl_check(T* handle, std::string_view action) {
    if (!handle) return sdl_failure(action);
    return handle;
}

}  // namespace render
