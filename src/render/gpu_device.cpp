/*
 * Wraps one SDL GPU device and makes its textures, buffers, shaders, samplers and pipelines. Pixel
 * and vertex data does not go to the GPU at once: the queue and stage methods append bytes to one
 * CPU staging area and note an upload, and flush_uploads later copies the area into a transfer
 * buffer, records the copies in the caller's command buffer and empties the queue. Releasing a
 * texture or buffer first drops its queued uploads, found through a registry of live devices. So
 * data queued for a draw must be flushed before that draw is recorded.
 */
#include "render/gpu_device.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <fmt/format.h>

#include "base/text.h"
#include "render/shader.h"
#include "render/texture_limit.h"

namespace render {

namespace {

struct FormatEntry {
    TextureFormat::Kind kind;
    SDL_GPUTextureFormat sdl;
};

// Searched in both directions, by kind and by SDL format, with the first match winning. Each kind
// and each SDL format must therefore appear once, or a conversion there and back would change the
// format.
constexpr FormatEntry kFormats[] = {
    {TextureFormat::Rgba8, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM},
    {TextureFormat::Bgra8, SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM},
    {TextureFormat::Rgba8Srgb, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB},
    {TextureFormat::Bgra8Srgb, SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB},
    {TextureFormat::Rgba16Float, SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT},
    {TextureFormat::Rgba32Float, SDL_GPU_TEXTUREFORMAT_R32G32B32A32_FLOAT},
    {TextureFormat::Depth32Float, SDL_GPU_TEXTUREFORMAT_D32_FLOAT},
    {TextureFormat::Depth24, SDL_GPU_TEXTUREFORMAT_D24_UNORM},
    {TextureFormat::Depth16, SDL_GPU_TEXTUREFORMAT_D16_UNORM},
};

constexpr const char* kNoGpu = "no supported GPU (needs Metal, Direct3D 12 or Vulkan)";

SDL_GPUVertexElementFormat sdl_element(VertexElement element) {
    switch (element) {
        case VertexElement::Float2: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2;
        case VertexElement::Float3: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3;
        case VertexElement::Float4: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4;
        case VertexElement::UByte4Norm: return SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM;
    }
    // Reached only by a value that has no case above.
    return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4;
}

SDL_GPUColorTargetBlendState blend_state(BlendMode mode) {
    SDL_GPUColorTargetBlendState state{};
    state.color_blend_op = SDL_GPU_BLENDOP_ADD;
    state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
    if (mode == BlendMode::AlphaBlend) {
        // Keeps the destination alpha: opaque surfaces store the camera distance there.
        state.src_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_ALPHA;
        // Source colour is scaled by its own alpha here. A source of 0.8 at alpha 0.25 over 0.4
        // gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
        state.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        state.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ZERO;
        state.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
    } else {
        // These factors expect a source colour already multiplied by its alpha. The same 0.8 at
        // alpha 0.25 arrives as 0.2, and 0.2 + 0.4 * 0.75 again gives 0.5. Unlike the branch
        // above, the destination alpha changes too, to 0.25 plus three quarters of what it was.
        state.src_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
        state.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        state.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
        state.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    }
    // Opaque takes the else branch as well, but with blending off its factors have no effect and
    // the source replaces the destination.
    state.enable_blend = mode != BlendMode::Opaque;
    return state;
}

// The live devices by SDL handle, so that a released texture or buffer finds its staging area.
// Main thread only, like the devices themselves.
std::vector<std::pair<SDL_GPUDevice*, GpuDevice*>>& live_devices() {
    static std::vector<std::pair<SDL_GPUDevice*, GpuDevice*>> devices;
    return devices;
}

// Null when no live GpuDevice holds this handle. The release functions then skip the bookkeeping
// and still release the object.
GpuDevice* owner_of(SDL_GPUDevice* device) {
    for (auto [sdl, owner] : live_devices())
        if (sdl == device) return owner;
    return nullptr;
}

bool supports(SDL_GPUDevice* device, SDL_GPUTextureFormat format, SDL_GPUTextureUsageFlags usage) {
    return SDL_GPUTextureSupportsFormat(device, format, SDL_GPU_TEXTURETYPE_2D, usage);
}

// Rounds up to the next multiple and leaves exact multiples alone: with alignment 4, 10 becomes 12
// and 12 stays 12. The alignment must not be zero, but it need not be a power of two.
uint64_t align_up(uint64_t offset, uint64_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

// The reference points into the upload itself, so it lasts only as long as that element of the
// queue stays in place.
const UploadOwner& upload_owner(const PendingUpload& upload) {
    return std::visit([](const auto& u) -> const UploadOwner& { return u.owner; }, upload);
}

// An upload's bytes in the staging area, and the alignment SDL wants where it copies them from.
struct StagedBytes {
    uint64_t offset = 0, size = 0, alignment = 0;
};

StagedBytes staged_bytes(const PendingUpload& upload) {
    if (const auto* t = std::get_if<TextureUpload>(&upload)) return {t->staging_offset, t->size, kTextureAlignment};
    const auto& b = std::get<BufferUpload>(upload);
    return {b.staging_offset, b.size, kBufferAlignment};
}

// One upload, copied into its object from `offset` in `transfer`.
void record_upload(SDL_GPUCopyPass* pass, SDL_GPUTransferBuffer* transfer, uint64_t offset,
                   const PendingUpload& upload) {
    if (const auto* t = std::get_if<TextureUpload>(&upload)) {
        SDL_GPUTextureTransferInfo source{};
        source.transfer_buffer = transfer;
        // The cast loses nothing: the offset lies inside a transfer buffer, and
        // create_transfer_buffer refuses sizes that do not fit in 32 bits.
        source.offset = static_cast<Uint32>(offset);
        // Rows are tightly packed, so the staged bytes must hold rect.width pixels per row with no
        // padding between rows.
        source.pixels_per_row = t->rect.width;
        source.rows_per_layer = t->rect.height;
        SDL_GPUTextureRegion region{};
        region.texture = t->texture;
        region.x = t->rect.x;
        region.y = t->rect.y;
        region.w = t->rect.width;
        region.h = t->rect.height;
        region.d = 1;
        // With cycle set, SDL may give the texture fresh storage if the GPU still uses the old
        // one. That avoids waiting, but the texels outside the region are then undefined, so it
        // suits uploads that replace the whole content.
        SDL_UploadToGPUTexture(pass, &source, &region, t->cycle);
    } else {
        const auto& b = std::get<BufferUpload>(upload);
        SDL_GPUTransferBufferLocation source{transfer, static_cast<Uint32>(offset)};
        SDL_GPUBufferRegion region{b.buffer, b.dest_offset, b.size};
        SDL_UploadToGPUBuffer(pass, &source, &region, b.cycle);
    }
}

}  // namespace

// A format outside the table is kept as Raw together with its SDL value, so that sdl() gives the
// same value back. For table formats the raw field is unused and holds INVALID.
TextureFormat TextureFormat::from_sdl(SDL_GPUTextureFormat format) {
    for (const auto& entry : kFormats)
        if (entry.sdl == format) return {entry.kind, SDL_GPU_TEXTUREFORMAT_INVALID};
    return {Raw, format};
}

SDL_GPUTextureFormat TextureFormat::sdl() const {
    for (const auto& entry : kFormats)
        if (entry.kind == kind) return entry.sdl;
    // Raw matches no table entry and ends here.
    return raw;
}

std::string_view backend_name(ShaderBackend backend) {
    switch (backend) {
        case ShaderBackend::Msl: return "Msl";
        case ShaderBackend::Dxbc: return "Dxbc";
        case ShaderBackend::Spirv: return "Spirv";
    }
    return "Spirv";
}

// The names are those SDL reports for its drivers. The result decides which shader code
// create_shader hands over, so it must agree with a format the driver accepts; a name not listed
// here is treated as taking SPIR-V.
ShaderBackend backend_for_driver(std::string_view driver_name) {
    if (driver_name == "metal") return ShaderBackend::Msl;
    if (driver_name == "direct3d12") return ShaderBackend::Dxbc;
    return ShaderBackend::Spirv;
}

SDL_GPUShaderFormat shader_format(ShaderBackend backend) {
    switch (backend) {
        case ShaderBackend::Msl: return SDL_GPU_SHADERFORMAT_MSL;
        case ShaderBackend::Dxbc: return SDL_GPU_SHADERFORMAT_DXBC;
        case ShaderBackend::Spirv: return SDL_GPU_SHADERFORMAT_SPIRV;
    }
    return SDL_GPU_SHADERFORMAT_SPIRV;
}

uint32_t mip_level_count(uint32_t width, uint32_t height, bool mipmapped) {
    if (!mipmapped) return 1;
    // Counts the levels down to 1x1 along the longer side: 1024x512 gives 11, 300x200 gives 9. The
    // 1 in the list makes an empty size count as one level.
    return std::bit_width(std::max({width, height, 1u}));
}

// The bookkeeping comes before the release, because a queued upload that still named the texture
// would make the next flush copy into a released object.
void release_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture) {
    if (GpuDevice* owner = owner_of(device)) owner->note_released(texture);
    SDL_ReleaseGPUTexture(device, texture);
}

void release_buffer(SDL_GPUDevice* device, SDL_GPUBuffer* buffer) {
    if (GpuDevice* owner = owner_of(device)) owner->note_released(buffer);
    SDL_ReleaseGPUBuffer(device, buffer);
}

// Copies the message out of SDL's own storage, where a later failing call may overwrite it, so
// call this right after the failure.
std::string sdl_error() { return base::to_valid_utf8(SDL_GetError()); }

// Gives four bytes per pixel. The command buffer that recorded the download must have finished on
// the GPU first, since mapping does not wait for it. The transfer buffer is dropped afterwards, so
// this works once: a second call, like a failed mapping, returns zeros of the full size.
std::vector<uint8_t> DownloadBuffer::read_pixels() {
    // Widening the width first makes the product 64-bit on 64-bit platforms, where a 32-bit
    // product could wrap for large images.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    if (!transfer) return pixels;
    if (void* mapped = SDL_MapGPUTransferBuffer(transfer.device(), transfer.handle(), false)) {
        std::memcpy(pixels.data(), mapped, pixels.size());
        SDL_UnmapGPUTransferBuffer(transfer.device(), transfer.handle());
    }
    transfer.reset();
    return pixels;
}

base::Result<GpuDevice> GpuDevice::create(SDL_Window* window) {
    SDL_PropertiesID props = SDL_CreateProperties();
    // These tell SDL which shader formats the program can supply, and SDL passes over drivers that
    // accept none of them. They match the three formats shader_format can return.
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN, true);
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXBC_BOOLEAN, true);
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
    // The prefix of the vertex input semantics that the HLSL writer gives its inputs.
    SDL_SetStringProperty(props, SDL_PROP_GPU_DEVICE_CREATE_D3D12_SEMANTIC_NAME_STRING, "LOC");
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
    SDL_SetBooleanProperty(props, "SDL.gpu.device.create.verbose", true);
    SDL_GPUDevice* handle = nullptr;
    // SDL reads its own copy of the environment, so ask SDL, as its driver choice will.
    if (SDL_getenv("SDL_GPU_DRIVER") == nullptr) {
        // Direct3D 12 is tried first by name. Where it is not available the creation fails, and
        // the name is cleared so that the second attempt leaves the choice to SDL.
        SDL_SetStringProperty(props, SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING, "direct3d12");
        handle = SDL_CreateGPUDeviceWithProperties(props);
        if (!handle) {
            SDL_ClearProperty(props, SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING);
            handle = SDL_CreateGPUDeviceWithProperties(props);
        }
    } else {
        handle = SDL_CreateGPUDeviceWithProperties(props);
    }
    SDL_DestroyProperties(props);
    if (!handle) return sdl_failure(kNoGpu);

    // The window stays null until it has been claimed. If claiming fails, the destructor then
    // destroys the device without releasing a window it never held.
    GpuDevice device(handle, nullptr);
    if (!SDL_ClaimWindowForGPUDevice(handle, window))
        return base::fail(fmt::format("claiming the window for the GPU: {}", sdl_error()));
    device.window_ = window;
    device.driver_name_ = SDL_GetGPUDeviceDriver(handle);
    device.backend_ = backend_for_driver(device.driver_name_);
    // A driver without a known limit falls back to kMaxTextureSide, which also caps the drivers
    // that allow more.
    device.max_texture_side_ = std::min(driver_texture_side(device.driver_name_).value_or(kMaxTextureSide), kMaxTextureSide);
    device.swapchain_format_ = TextureFormat::from_sdl(SDL_GetGPUSwapchainTextureFormat(handle, window));

    // The colour target is both drawn into and sampled later, so the format must support the two
    // uses together. Without half-float support the swapchain's own format takes its place.
    const auto sampled_target = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    device.color_format_ = supports(handle, SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT, sampled_target)
                               ? TextureFormat{TextureFormat::Rgba16Float}
                               : device.swapchain_format_;
    const auto sampled_depth = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET;
    if (supports(handle, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, sampled_depth))
        device.depth_format_ = {TextureFormat::Depth32Float};
    else if (supports(handle, SDL_GPU_TEXTUREFORMAT_D24_UNORM, sampled_depth))
        device.depth_format_ = {TextureFormat::Depth24};
    else
        device.depth_format_ = {TextureFormat::Depth16};
    // Colour and depth attachments of one render pass must have the same sample count, so
    // multisampling counts as available only if both chosen formats support four samples. The
    // formats must be settled before this test.
    device.msaa_ = SDL_GPUTextureSupportsSampleCount(handle, device.color_format_.sdl(), SDL_GPU_SAMPLECOUNT_4) &&
                   SDL_GPUTextureSupportsSampleCount(handle, device.depth_format_.sdl(), SDL_GPU_SAMPLECOUNT_4);
    // Returning moves the object into the result, and the move constructor repoints its registry
    // entry to the new address.
    return device;
}

// The registry stores the address of this object, so a device that changes its address must update
// its entry, as the move constructor does.
GpuDevice::GpuDevice(SDL_GPUDevice* device, SDL_Window* window) : device_(device), window_(window) {
    live_devices().emplace_back(device_, this);
}

// Taking device_ and leaving null behind is what passes on ownership: the destructor of the
// moved-from object sees null and does nothing. The counters for used bytes and buffer size are
// zeroed so that they agree with the emptied containers.
GpuDevice::GpuDevice(GpuDevice&& other) noexcept
    : driver_name_(std::move(other.driver_name_)),
      staging_(std::move(other.staging_)),
      staging_used_(std::exchange(other.staging_used_, 0)),
      pending_(std::move(other.pending_)),
      mipmaps_(std::move(other.mipmaps_)),
      upload_owner_(other.upload_owner_),
      upload_buffer_(std::move(other.upload_buffer_)),
      upload_buffer_size_(std::exchange(other.upload_buffer_size_, 0)),
      counts_(other.counts_),
      swapchain_format_(other.swapchain_format_),
      color_format_(other.color_format_),
      depth_format_(other.depth_format_),
      device_(std::exchange(other.device_, nullptr)),
      window_(std::exchange(other.window_, nullptr)),
      msaa_(other.msaa_),
      backend_(other.backend_) {
    // Without this, owner_of would return the moved-from object and releases would clear the wrong
    // queue.
    for (auto& entry : live_devices())
        if (entry.second == &other) entry.second = this;
}

GpuDevice::~GpuDevice() {
    if (!device_) return;
    std::erase_if(live_devices(), [this](const auto& entry) { return entry.second == this; });
    // The GPU may still be reading resources of submitted frames, so wait before tearing anything
    // down.
    SDL_WaitForGPUIdle(device_);
    // Members are destroyed after this body, when the device is already gone, so the transfer
    // buffer has to be released by hand here. The window also needs the live device, hence its
    // place before the destroy call.
    upload_buffer_.reset();
    if (window_) SDL_ReleaseWindowFromGPUDevice(device_, window_);
    SDL_DestroyGPUDevice(device_);
}

base::Result<GpuTexture> GpuDevice::create_texture(uint32_t width, uint32_t height, TextureFormat format,
                                                   uint8_t usage, bool mipmapped, bool multisampled) {
    // A zero side becomes 1, because SDL does not create empty textures. The result carries the
    // adjusted size, not the requested one.
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    // Drivers do not all refuse an oversized texture (the software driver hands one out and
    // fails later, and SDL's failing path is not safe), so the device's own limit is checked first.
    if (width > max_texture_side_ || height > max_texture_side_)
        return base::fail(fmt::format("creating a texture: {}x{} pixels is more than the GPU allows ({} on a side)",
                                      width, height, max_texture_side_));
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = format.sdl();
    // Keeps the three lowest bits, which in SDL are sampler, colour target and depth-stencil
    // target.
    info.usage = usage & 7;
    // SDL renders each level from the one above when it generates mipmaps.
    if (mipmapped) info.usage |= SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    info.width = width;
    info.height = height;
    info.layer_count_or_depth = 1;
    info.num_levels = mip_level_count(width, height, mipmapped);
    info.sample_count = multisampled ? SDL_GPU_SAMPLECOUNT_4 : SDL_GPU_SAMPLECOUNT_1;
    SDL_GPUTexture* texture = TRY(sdl_check(SDL_CreateGPUTexture(device_, &info), "creating a texture"));
    // Counted only after SDL succeeded, so failed attempts do not appear in the counts.
    ++counts_.textures_made;
    GpuTexture result(device_, texture);
    result.width = width;
    result.height = height;
    result.mipmapped = mipmapped;
    return result;
}

// The pixels are RGBA with four bytes each, and their number is not checked against the size. They
// are copied into staging here, so the caller's memory may go away at once, but the texture has no
// content until the next flush.
base::Result<GpuTexture> GpuDevice::create_texture_with_pixels(uint32_t width, uint32_t height,
                                                               std::span<const uint8_t> pixels, bool mipmapped) {
    GpuTexture texture =
        TRY(create_texture(width, height, {TextureFormat::Rgba8}, kUsageSampler, mipmapped, false));
    TRY_VOID(queue_texture_upload(texture, {0, 0, width, height}, pixels, false));
    return texture;
}

base::Result<GpuBuffer> GpuDevice::create_buffer(BufferUsage usage, uint64_t size) {
    // An empty request still gets a real buffer of 4 bytes, so callers need no special case for
    // having no data.
    size = std::max<uint64_t>(size, 4);
    SDL_GPUBufferCreateInfo info{};
    info.usage = usage == BufferUsage::Index ? SDL_GPU_BUFFERUSAGE_INDEX : SDL_GPU_BUFFERUSAGE_VERTEX;
    info.size = static_cast<Uint32>(size);
    // The comparison detects a size cut down by the cast: 4294967304 bytes would become 8 and no
    // longer equal the request.
    if (info.size != size) return base::fail("creating a buffer: the buffer is larger than 4 GiB");
    SDL_GPUBuffer* buffer = TRY(sdl_check(SDL_CreateGPUBuffer(device_, &info), "creating a buffer"));
    ++counts_.buffers_made;
    GpuBuffer result(device_, buffer);
    result.size = size;
    return result;
}

base::Result<GpuBuffer> GpuDevice::create_buffer_with_data(BufferUsage usage, std::span<const uint8_t> bytes) {
    GpuBuffer buffer = TRY(create_buffer(usage, bytes.size()));
    TRY_VOID(queue_buffer_upload(buffer, bytes, false));
    return buffer;
}

// Appends room at the end of the staging area and returns its offset. With 10 bytes used, an
// alignment of 4 and a size of 6, the offset is 12 and 18 bytes are used afterwards. The reserved
// bytes themselves are not cleared and may hold data of an earlier frame. On failure staging_used_
// is unchanged, so uploads already queued stay valid.
base::Result<uint64_t> GpuDevice::reserve_staging(size_t size, uint64_t alignment) {
    const uint64_t offset = align_up(staging_used_, alignment);
    try {
        // The area grows but is not shrunk here, so later frames reuse its memory. Growing can
        // move it, which is why uploads store offsets and not pointers.
        if (staging_.size() < offset + size) staging_.resize(offset + size);
        // The list of uploads grows here too, so that queueing one cannot fail after this.
        pending_.reserve(pending_.size() + 1);
    } catch (const std::bad_alloc&) {
        return base::fail(fmt::format("the upload's {} bytes do not fit in memory", size));
    }
    std::memset(staging_.data() + staging_used_, 0, offset - staging_used_);  // padding reads 0
    staging_used_ = offset + size;
    return offset;
}

base::Result<uint64_t> GpuDevice::stage(std::span<const uint8_t> bytes, uint64_t alignment) {
    const uint64_t offset = TRY(reserve_staging(bytes.size(), alignment));
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(staging_.data() + offset, bytes.data(), bytes.size());
    return offset;
}

// Writes from the start of the buffer. Bytes that do not fit are dropped and the call still
// succeeds.
base::Status GpuDevice::queue_buffer_upload(const GpuBuffer& buffer, std::span<const uint8_t> bytes, bool cycle) {
    if (bytes.empty()) return {};
    // Bytes past the buffer's end would make SDL reject the whole copy pass.
    bytes = bytes.first(std::min<size_t>(bytes.size(), buffer.size));
    const uint64_t offset = TRY(stage(bytes, kBufferAlignment));
    // The size fits in 32 bits because it was cut to the buffer's size, which create_buffer
    // limits. The upload is tagged with the current owner, so that a refused transfer buffer can
    // be charged to whoever queued it.
    pending_.push_back(
        BufferUpload{cycle, 0, static_cast<uint32_t>(bytes.size()), offset, buffer.handle(), upload_owner_});
    return {};
}

base::Status GpuDevice::queue_texture_upload(const GpuTexture& texture, PixelRect rect, std::span<const uint8_t> bytes,
                                             bool cycle) {
    if (bytes.empty()) return {};
    const uint64_t offset = TRY(stage(bytes, kTextureAlignment));
    pending_.push_back(TextureUpload{cycle, offset, bytes.size(), texture.handle(), rect, upload_owner_});
    note_mipmaps(texture);
    return {};
}

// Lets the caller write pixels straight into staging instead of copying them from memory of its
// own. The upload is already queued on return, so the whole span must be filled before the flush.
// The span is invalid as soon as anything else is staged, since that can move the area. A size of
// zero gives an empty span and queues nothing.
base::Result<std::span<uint8_t>> GpuDevice::stage_texture_upload(const GpuTexture& texture, PixelRect rect,
                                                                 size_t size, bool cycle) {
    if (size == 0) return std::span<uint8_t>();
    const uint64_t offset = TRY(reserve_staging(size, kTextureAlignment));
    pending_.push_back(TextureUpload{cycle, offset, size, texture.handle(), rect, upload_owner_});
    note_mipmaps(texture);
    return std::span<uint8_t>(staging_.data() + offset, size);
}

// A mipmapped texture's chain is made again once after the copy pass, however many uploads it has.
void GpuDevice::note_mipmaps(const GpuTexture& texture) {
    // The search keeps each handle in the list once, so ten uploads to one texture still lead to a
    // single regeneration.
    if (texture.mipmapped && std::find(mipmaps_.begin(), mipmaps_.end(), texture.handle()) == mipmaps_.end())
        mipmaps_.push_back(texture.handle());
}

void GpuDevice::note_released(SDL_GPUTexture* texture) {
    ++counts_.textures_released;
    discard_uploads(texture);
}

void GpuDevice::note_released(SDL_GPUBuffer* buffer) {
    ++counts_.buffers_released;
    discard_uploads(buffer);
}

// Removes what is queued for a texture or buffer that is about to be released. The staged bytes of
// the dropped uploads stay behind as a gap, because closing it would shift the offsets of the
// remaining ones.
void GpuDevice::discard_uploads(const void* handle) {
    // A handle enters the mipmap list only along with an upload, so an empty queue means there is
    // nothing to remove from that list either.
    if (pending_.empty()) return;
    std::erase_if(pending_, [handle](const PendingUpload& upload) {
        return std::visit(
            [handle](const auto& u) {
                if constexpr (std::is_same_v<std::decay_t<decltype(u)>, BufferUpload>) return u.buffer == handle;
                else return u.texture == handle;
            },
            upload);
    });
    // For a buffer handle this finds nothing: the cast pointer is only compared, and is not used
    // as a texture.
    std::erase(mipmaps_, static_cast<SDL_GPUTexture*>(const_cast<void*>(handle)));
    // With no upload left, no offset points into the area and it can be filled from the start
    // again.
    if (pending_.empty()) staging_used_ = 0;
}

// The creation goes through `calls` so that a caller can replace it, for instance to have a buffer
// refused. The action text becomes the start of the error message.
base::Result<SDL_GPUTransferBuffer*> GpuDevice::create_transfer_buffer(SDL_GPUTransferBufferUsage usage,
                                                                       uint64_t size, std::string_view action,
                                                                       const TransferBufferCalls& calls) {
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = usage;
    info.size = static_cast<Uint32>(size);
    if (info.size != size) return base::fail(fmt::format("{}: more than 4 GiB", action));
    SDL_GPUTransferBuffer* buffer = TRY(sdl_check(calls.create(device_, &info), action));
    ++counts_.transfer_buffers_made;
    return buffer;
}

base::Status GpuDevice::fit_upload_buffer(uint64_t size, const TransferBufferCalls& calls) {
    if (upload_buffer_ && upload_buffer_size_ >= size) return {};
    // Powers of two, so that a frame staging a little more each time does not make one each time.
    const uint64_t grown = std::max<uint64_t>(std::bit_ceil(size), 64 * 1024);
    // Above 2 GiB the next power of two is 4 GiB, one more than 32 bits can hold, so the exact
    // size is used instead.
    const uint64_t capacity = grown <= std::numeric_limits<Uint32>::max() ? grown : size;
    // A refused creation returns before the assignment, so the old buffer and its recorded size
    // stay in place and still match.
    upload_buffer_ = GpuTransferBuffer(device_, TRY(create_transfer_buffer(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, capacity,
                                                                           "creating a transfer buffer", calls)));
    upload_buffer_size_ = capacity;
    return {};
}

// The whole frame's staged bytes into the kept transfer buffer, grown first if they do not fit.
base::Status GpuDevice::copy_to_upload_buffer(const TransferBufferCalls& calls) {
    TRY_VOID(fit_upload_buffer(staging_used_, calls));
    // The buffer is kept from frame to frame, so the GPU may still be reading the last contents.
    // Cycling lets SDL supply other storage in that case instead of overwriting them.
    void* mapped = calls.map(device_, upload_buffer_.handle(), true);
    if (!mapped) return sdl_failure("mapping a transfer buffer");
    // The area is copied from its start as one block, so the staging offset of each upload is also
    // its offset in the transfer buffer.
    std::memcpy(mapped, staging_.data(), staging_used_);
    SDL_UnmapGPUTransferBuffer(device_, upload_buffer_.handle());
    return {};
}

// One owner's uploads packed one after another, each at its alignment, into a transfer buffer
// made for them alone; the error is the driver's refusal of it.
base::Result<GpuDevice::OwnerBatch> GpuDevice::copy_owner_batch(UploadOwner owner, const TransferBufferCalls& calls) {
    OwnerBatch batch;
    uint64_t size = 0;
    // The first pass only fixes offsets and the total size, which must be known before the buffer
    // can be made. Staging offsets cannot be reused, as other owners' bytes lie in between:
    // uploads of 10 and 6 bytes at alignment 4 land at 0 and 12, for 18 bytes in total.
    for (const PendingUpload& upload : pending_) {
        if (upload_owner(upload) != owner) continue;
        const StagedBytes bytes = staged_bytes(upload);
        const uint64_t offset = align_up(size, bytes.alignment);
        // This points into pending_, which must not change until the batch has been recorded.
        batch.uploads.emplace_back(&upload, offset);
        size = offset + bytes.size;
    }
    batch.transfer = GpuTransferBuffer(device_, TRY(create_transfer_buffer(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size,
                                                                           "creating a transfer buffer", calls)));
    // No cycling is needed, because the buffer is new and the GPU has not used it.
    auto* mapped = static_cast<uint8_t*>(calls.map(device_, batch.transfer.handle(), false));
    if (!mapped) return sdl_failure("mapping a transfer buffer");
    for (const auto& [upload, offset] : batch.uploads) {
        const StagedBytes bytes = staged_bytes(*upload);
        std::memcpy(mapped + offset, staging_.data() + bytes.offset, bytes.size);
    }
    SDL_UnmapGPUTransferBuffer(device_, batch.transfer.handle());
    return batch;
}

// When the driver refuses the frame's transfer buffer: owner by owner, the app's uploads first,
// so that a refusal of theirs fails the flush before anything is recorded, then each mod's in
// index order. A mod refused its own loses this frame's uploads; the others' go in the same
// copy pass.
base::Result<RefusedUploads> GpuDevice::flush_by_owner(SDL_GPUCommandBuffer* command_buffer,
                                                       const TransferBufferCalls& calls) {
    std::vector<UploadOwner> owners;
    for (const PendingUpload& upload : pending_)
        if (std::ranges::find(owners, upload_owner(upload)) == owners.end()) owners.push_back(upload_owner(upload));
    std::ranges::sort(owners);  // the app (no mod) sorts first
    std::vector<OwnerBatch> batches;
    RefusedUploads refused;
    for (const UploadOwner& owner : owners) {
        auto batch = copy_owner_batch(owner, calls);
        if (batch) batches.push_back(std::move(*batch));
        else if (owner) refused.emplace_back(*owner, "uploads: " + batch.error());
        else return std::unexpected(std::move(batch).error());
    }
    // The pass begins only once all batches are staged, so an error from the app's batch leaves
    // the command buffer untouched.
    SDL_GPUCopyPass* pass = TRY(sdl_check(SDL_BeginGPUCopyPass(command_buffer), "starting copy pass"));
    for (const OwnerBatch& batch : batches)
        for (const auto& [upload, offset] : batch.uploads) record_upload(pass, batch.transfer.handle(), offset, *upload);
    SDL_EndGPUCopyPass(pass);
    // The batches' transfer buffers are released on return: SDL frees them once the GPU has read them.
    return refused;
}

// Records the queued uploads into the command buffer, in the order they were queued, and returns
// the mods whose uploads were refused. An early error return keeps the queue and the staging area,
// so those uploads are still there for a later call. The caller submits the command buffer.
base::Result<RefusedUploads> GpuDevice::flush_uploads(SDL_GPUCommandBuffer* command_buffer,
                                                      const TransferBufferCalls& calls) {
    if (pending_.empty()) return RefusedUploads{};
    RefusedUploads refused;
    // Any failure to make or map the shared buffer leads to the fallback, which needs only smaller
    // buffers and can tell which owner's data is too much.
    if (copy_to_upload_buffer(calls)) {
        SDL_GPUCopyPass* pass = TRY(sdl_check(SDL_BeginGPUCopyPass(command_buffer), "starting copy pass"));
        for (const PendingUpload& upload : pending_)
            record_upload(pass, upload_buffer_.handle(), staged_bytes(upload).offset, upload);
        SDL_EndGPUCopyPass(pass);
    } else {
        refused = TRY(flush_by_owner(command_buffer, calls));
    }
    pending_.clear();  // keeps its capacity for the next frame
    // SDL generates mipmaps with passes of its own, so this must come after the copy pass has
    // ended, and it needs the new top level to have been recorded by then.
    for (SDL_GPUTexture* texture : std::exchange(mipmaps_, {})) SDL_GenerateMipmapsForGPUTexture(command_buffer, texture);
    staging_used_ = 0;
    return refused;
}

// The stage must have been compiled for this device's backend, since its code is passed on under
// that backend's format. The sampler and uniform counts have to match what the code declares, as
// SDL binds resources by them.
base::Result<GpuShader> GpuDevice::create_shader(const shader::CompiledStage& stage, bool is_vertex) {
    const std::string entry = stage.entry;  // zero-terminated for SDL
    SDL_GPUShaderCreateInfo info{};
    info.code_size = stage.code.size();
    info.code = stage.code.data();
    info.entrypoint = entry.c_str();
    info.format = shader_format(backend_);
    info.stage = is_vertex ? SDL_GPU_SHADERSTAGE_VERTEX : SDL_GPU_SHADERSTAGE_FRAGMENT;
    info.num_samplers = static_cast<Uint32>(stage.samplers.size());
    info.num_uniform_buffers = stage.block_size > 0 ? 1 : 0;
    return GpuShader(device_, TRY(sdl_check(SDL_CreateGPUShader(device_, &info), "creating a shader")));
}

base::Result<GpuSampler> GpuDevice::create_sampler(bool nearest, bool mipmaps, bool repeat) {
    SDL_GPUSamplerCreateInfo info{};
    info.min_filter = info.mag_filter = nearest ? SDL_GPU_FILTER_NEAREST : SDL_GPU_FILTER_LINEAR;
    info.mipmap_mode = nearest ? SDL_GPU_SAMPLERMIPMAPMODE_NEAREST : SDL_GPU_SAMPLERMIPMAPMODE_LINEAR;
    info.address_mode_u = info.address_mode_v = info.address_mode_w =
        repeat ? SDL_GPU_SAMPLERADDRESSMODE_REPEAT : SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    info.min_lod = 0;
    // A limit of 0 restricts sampling to the top level. 1000 lies beyond any chain, since a 32-bit
    // side has at most 32 levels, so it means no limit.
    info.max_lod = mipmaps ? 1000.0f : 0.0f;
    return GpuSampler(device_, TRY(sdl_check(SDL_CreateGPUSampler(device_, &info), "creating a sampler")));
}

// SDL reads the descriptions through pointers during the create call, so both vectors are filled
// completely before their data() is taken, and they live until the function returns.
base::Result<GpuPipeline> GpuDevice::create_pipeline(const PipelineDesc& desc) {
    std::vector<SDL_GPUVertexBufferDescription> buffers;
    for (size_t slot = 0; slot < desc.vertex_buffers.size(); ++slot) {
        const auto& b = desc.vertex_buffers[slot];
        buffers.push_back({static_cast<Uint32>(slot), b.pitch,
                           b.per_instance ? SDL_GPU_VERTEXINPUTRATE_INSTANCE : SDL_GPU_VERTEXINPUTRATE_VERTEX, 0});
    }
    std::vector<SDL_GPUVertexAttribute> attributes;
    for (const auto& a : desc.vertex_attributes)
        attributes.push_back({a.location, a.buffer_slot, sdl_element(a.element), a.offset});

    SDL_GPUGraphicsPipelineCreateInfo info{};
    info.vertex_shader = desc.vertex_shader ? desc.vertex_shader->handle() : nullptr;
    info.fragment_shader = desc.fragment_shader ? desc.fragment_shader->handle() : nullptr;
    info.vertex_input_state.vertex_buffer_descriptions = buffers.data();
    info.vertex_input_state.num_vertex_buffers = static_cast<Uint32>(buffers.size());
    info.vertex_input_state.vertex_attributes = attributes.data();
    info.vertex_input_state.num_vertex_attributes = static_cast<Uint32>(attributes.size());
    info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
    info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
    // Positive factors push the written depth away from the viewer, more so on steep surfaces. A
    // clamp of 0 sets no upper bound on the shift.
    if (desc.depth_bias) {
        info.rasterizer_state.enable_depth_bias = true;
        info.rasterizer_state.depth_bias_constant_factor = 1.5f;
        info.rasterizer_state.depth_bias_slope_factor = 2.0f;
        info.rasterizer_state.depth_bias_clamp = 0.0f;
    }
    info.rasterizer_state.enable_depth_clip = true;
    info.multisample_state.sample_count = desc.msaa ? SDL_GPU_SAMPLECOUNT_4 : SDL_GPU_SAMPLECOUNT_1;
    info.depth_stencil_state.compare_op = desc.depth_test ? SDL_GPU_COMPAREOP_LESS : SDL_GPU_COMPAREOP_ALWAYS;
    info.depth_stencil_state.enable_depth_test = desc.depth_test;
    info.depth_stencil_state.enable_depth_write = desc.depth_write;
    // Declared outside the branch because the create info points to it until the pipeline is made.
    // Without a colour format the pipeline has no colour target, as for a depth-only pass.
    SDL_GPUColorTargetDescription color{};
    if (desc.color_format) {
        color.format = desc.color_format->sdl();
        color.blend_state = blend_state(desc.blend);
        info.target_info.color_target_descriptions = &color;
        info.target_info.num_color_targets = 1;
    }
    // A pipeline must declare the attachments of the render pass it is used in, even if it does
    // not test depth. depth_target covers that case. The format is the device's own, so the pass
    // must bind a depth texture of that format.
    if (desc.depth_test || desc.depth_target) {
        info.target_info.has_depth_stencil_target = true;
        info.target_info.depth_stencil_format = depth_format_.sdl();
    }
    return GpuPipeline(device_,
                       TRY(sdl_check(SDL_CreateGPUGraphicsPipeline(device_, &info), "creating a pipeline")));
}

// Records a copy of the whole top level into a buffer the CPU can read. It must be called outside
// any other pass, and the pixels are ready for read_pixels only after the caller has submitted the
// command buffer and waited for it.
base::Result<DownloadBuffer> GpuDevice::create_download_buffer(SDL_GPUCommandBuffer* command_buffer,
                                                               const GpuTexture& texture) {
    DownloadBuffer download;
    // Four bytes per pixel are assumed here and in read_pixels, so the texture needs a format of
    // that size. The 64-bit product lets the size check see a value that would have wrapped in 32
    // bits.
    download.transfer = {device_, TRY(create_transfer_buffer(SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD,
                                                             uint64_t(texture.width) * texture.height * 4,
                                                             "creating a download buffer"))};
    download.width = texture.width;
    download.height = texture.height;
    SDL_GPUCopyPass* pass = TRY(sdl_check(SDL_BeginGPUCopyPass(command_buffer), "starting copy pass"));
    SDL_GPUTextureRegion region{};
    region.texture = texture.handle();
    region.w = texture.width;
    region.h = texture.height;
    region.d = 1;
    SDL_GPUTextureTransferInfo dest{};
    dest.transfer_buffer = download.transfer.handle();
    // Matches the row length to the width, so rows arrive without gaps and read_pixels can copy
    // them as one block.
    dest.pixels_per_row = texture.width;
    dest.rows_per_layer = texture.height;
    SDL_DownloadFromGPUTexture(pass, &region, &dest);
    SDL_EndGPUCopyPass(pass);
    return download;
}

}  // namespace render
