// The GPU device on the software Vulkan driver: choices, object creation, staging and read-back.
#include <algorithm>
#include <numeric>
#include <optional>

#include <sys/mman.h>

#include <fmt/format.h>

#include "address_space_cap.h"
#include "gpu_env.h"
#include "render/builtin_shaders.h"
#include "render/shader.h"
#include "render/texture_limit.h"

using namespace render;

// The integers are SDL_GPUTextureFormat values, and each must survive the trip in both directions.
// A format outside the table becomes Raw, which has to remember the SDL value to give it back.
TEST(TextureFormatTable, MapsEveryListedFormatBothWaysAndCarriesOthersAsRaw) {
    const std::pair<TextureFormat::Kind, int> table[] = {
        {TextureFormat::Rgba8, 4},        {TextureFormat::Bgra8, 12},       {TextureFormat::Rgba8Srgb, 52},
        {TextureFormat::Bgra8Srgb, 53},   {TextureFormat::Rgba16Float, 29}, {TextureFormat::Rgba32Float, 32},
        {TextureFormat::Depth32Float, 60}, {TextureFormat::Depth24, 59},     {TextureFormat::Depth16, 58},
    };
    for (auto [kind, value] : table) {
        EXPECT_EQ(TextureFormat::from_sdl(SDL_GPUTextureFormat(value)).kind, kind) << value;
        EXPECT_EQ(int(TextureFormat{kind}.sdl()), value);
    }
    const TextureFormat raw = TextureFormat::from_sdl(SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(raw.kind, TextureFormat::Raw);
    EXPECT_EQ(raw.sdl(), SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM);
}

// Only the Metal and Direct3D 12 names select their own shader format. Any other name, known or
// not, falls to SPIR-V.
TEST(ShaderBackendChoice, FollowsTheDriverName) {
    EXPECT_EQ(backend_for_driver("metal"), ShaderBackend::Msl);
    EXPECT_EQ(backend_for_driver("direct3d12"), ShaderBackend::Dxbc);
    EXPECT_EQ(backend_for_driver("vulkan"), ShaderBackend::Spirv);
    EXPECT_EQ(backend_for_driver("anything"), ShaderBackend::Spirv);
    EXPECT_EQ(backend_name(ShaderBackend::Msl), "Msl");
    EXPECT_EQ(backend_name(ShaderBackend::Dxbc), "Dxbc");
    EXPECT_EQ(backend_name(ShaderBackend::Spirv), "Spirv");
    EXPECT_EQ(shader_format(ShaderBackend::Msl), SDL_GPU_SHADERFORMAT_MSL);
    EXPECT_EQ(shader_format(ShaderBackend::Dxbc), SDL_GPU_SHADERFORMAT_DXBC);
    EXPECT_EQ(shader_format(ShaderBackend::Spirv), SDL_GPU_SHADERFORMAT_SPIRV);
}

// The longer side decides the count: 5x3 shrinks through 5, 2 and 1 for three levels, and 1024x512
// needs eleven to get from 1024 to 1.
TEST(MipLevels, CountTheFullChainOnlyWhenMipmapped) {
    EXPECT_EQ(mip_level_count(1024, 512, true), 11u);
    EXPECT_EQ(mip_level_count(1, 1, true), 1u);
    EXPECT_EQ(mip_level_count(5, 3, true), 3u);
    EXPECT_EQ(mip_level_count(1024, 512, false), 1u);
}

TEST_F(GpuTest, LinuxFallsBackFromDirect3DToVulkanWithSpirvAndHdrFormats) {
    EXPECT_EQ(device().driver_name(), "vulkan");
    EXPECT_EQ(device().backend(), ShaderBackend::Spirv);
    // lavapipe renders and samples RGBA16F and D32, with 4x multisampling for both.
    EXPECT_EQ(device().color_format().kind, TextureFormat::Rgba16Float);
    EXPECT_EQ(device().depth_format().kind, TextureFormat::Depth32Float);
    EXPECT_TRUE(device().msaa());
    // The swapchain format depends on the window and driver, so it is compared with SDL's own
    // answer and not with a fixed value.
    EXPECT_EQ(device().swapchain_format().sdl(),
              SDL_GetGPUSwapchainTextureFormat(device().handle(), gpu_env().window));
}

// The shared environment's device already holds this window, so creation has to fail at the claim.
TEST_F(GpuTest, ASecondDeviceCannotClaimAClaimedWindow) {
    auto second = GpuDevice::create(gpu_env().window);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("claiming the window for the GPU: ")) << second.error();
    // Something must follow the prefix, so an error without a reason does not pass.
    EXPECT_GT(second.error().size(), std::string("claiming the window for the GPU: ").size());
}

TEST_F(GpuTest, AnUnknownDriverNameReportsNoSupportedGpu) {
    SDL_Window* window = SDL_CreateWindow("second", 16, 16, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    SDL_Environment* env = SDL_GetEnvironment();
    SDL_SetEnvironmentVariable(env, "SDL_GPU_DRIVER", "no-such-driver", true);
    auto made = GpuDevice::create(window);
    // The variable is cleared and the window destroyed before any assertion on the result. An
    // ASSERT that fails returns at once and would otherwise leave the bad driver name in place for
    // later tests.
    SDL_UnsetEnvironmentVariable(env, "SDL_GPU_DRIVER");
    SDL_DestroyWindow(window);
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().starts_with("no supported GPU (needs Metal, Direct3D 12 or Vulkan): ")) << made.error();
}

// Zero sides are raised to 1, and a 2-byte buffer to 4 bytes.
TEST_F(GpuTest, TexturesAndBuffersAreNeverSmallerThanTheMinimum) {
    auto texture = device().create_texture(0, 0, {TextureFormat::Rgba8}, kUsageSampler, false, false);
    ASSERT_TRUE(texture) << texture.error();
    EXPECT_EQ(texture->width, 1u);
    EXPECT_EQ(texture->height, 1u);
    auto buffer = device().create_buffer(BufferUsage::Vertex, 2);
    ASSERT_TRUE(buffer) << buffer.error();
    EXPECT_EQ(buffer->size, 4u);
}

// Uploads are packed into one staging block, each start rounded up to its alignment. Five bytes
// sit at 0, three at 16 after padding, and the two 16-byte textures at 512 and 1024, so the block
// ends at 1040.
TEST_F(GpuTest, StagingAlignsBuffersTo16AndTexturesTo512) {
    auto a = device().create_buffer(BufferUsage::Vertex, 16);
    auto b = device().create_buffer(BufferUsage::Index, 16);
    auto t = device().create_texture(2, 2, {TextureFormat::Rgba8}, kUsageSampler, true, false);
    ASSERT_TRUE(a && b && t);
    const std::vector<uint8_t> five(5, 1), three(3, 2), pixels(16, 3), none;
    ASSERT_TRUE(device().queue_buffer_upload(*a, none, false));  // pads nothing, queues nothing
    EXPECT_TRUE(device().pending_uploads().empty());
    EXPECT_TRUE(device().staging().empty());
    ASSERT_TRUE(device().queue_buffer_upload(*a, five, false));
    ASSERT_TRUE(device().queue_buffer_upload(*b, three, true));
    ASSERT_TRUE(device().queue_texture_upload(*t, {0, 0, 2, 2}, pixels, false));
    ASSERT_TRUE(device().queue_texture_upload(*t, {0, 0, 2, 2}, pixels, false));
    const auto& pending = device().pending_uploads();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(std::get<BufferUpload>(pending[0]).staging_offset, 0u);
    EXPECT_EQ(std::get<BufferUpload>(pending[1]).staging_offset, 16u);
    EXPECT_TRUE(std::get<BufferUpload>(pending[1]).cycle);
    EXPECT_EQ(std::get<BufferUpload>(pending[1]).size, 3u);
    EXPECT_EQ(std::get<TextureUpload>(pending[2]).staging_offset, 512u);
    EXPECT_EQ(std::get<TextureUpload>(pending[3]).staging_offset, 1024u);
    EXPECT_EQ(device().staging().size(), 1040u);
    EXPECT_EQ(device().staging()[5], 0);  // padding is zero
    // Two uploads to one mipmapped texture regenerate its chain once.
    ASSERT_EQ(device().mipmap_list().size(), 1u);
    EXPECT_EQ(device().mipmap_list()[0], t->handle());
    // The callback records nothing, yet the submit must still carry out the queued uploads and
    // mipmaps and leave all three lists empty.
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    EXPECT_TRUE(device().pending_uploads().empty());
    EXPECT_TRUE(device().staging().empty());
    EXPECT_TRUE(device().mipmap_list().empty());
}

// An upload whose staging copy the address space cannot hold is refused with the reason, and
// what was queued before it stays as it was.
TEST_F(GpuTest, AnUploadThatDoesNotFitInMemoryIsRefused) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    auto texture = device().create_texture(2, 2, {TextureFormat::Rgba8}, kUsageSampler, false, false);
    ASSERT_TRUE(texture) << texture.error();
    const std::vector<uint8_t> pixels(16, 5);
    ASSERT_TRUE(device().queue_texture_upload(*texture, {0, 0, 2, 2}, pixels, false));
    // A large range of pages never touched: staging a copy of it is what cannot be had.
    constexpr size_t kHuge = size_t{1} << 30;
    // Mapping without reserving takes up address space but no memory as long as the pages stay
    // untouched. It has to come before the cap, which would leave no room for a 1 GiB range.
    void* range = mmap(nullptr, kHuge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(range, MAP_FAILED);
    {
        // The cap's 256 MiB is well below the 1 GiB copy that staging would need. The object lives
        // only in this block, so it is gone before the submit and download further down.
        AddressSpaceCap cap(size_t{256} << 20);
        ASSERT_TRUE(cap.set());
        const auto refused =
            device().queue_texture_upload(*texture, {0, 0, 2, 2}, {static_cast<const uint8_t*>(range), kHuge}, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "the upload's 1073741824 bytes do not fit in memory");
    }
    munmap(range, kHuge);
    // The first upload must still be queued with its 16 bytes, and the download then shows that
    // its contents were not disturbed by the refusal.
    EXPECT_EQ(device().pending_uploads().size(), 1u);
    EXPECT_EQ(device().staging().size(), 16u);
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    EXPECT_EQ(download(device(), *texture), pixels);
}

TEST_F(GpuTest, UploadedPixelsComeBackThroughADownloadBuffer) {
    std::vector<uint8_t> pixels(3 * 2 * 4);
    // The 24 bytes count up from 7 to 30 without repeating, so swapped rows, pixels or channels
    // would show.
    std::iota(pixels.begin(), pixels.end(), uint8_t(7));
    auto texture = device().create_texture_with_pixels(3, 2, pixels, false);
    ASSERT_TRUE(texture) << texture.error();
    EXPECT_EQ(download(device(), *texture), pixels);
    // A sub-rectangle lands where it is told, with the rest of the texture kept.
    const std::vector<uint8_t> red = {255, 0, 0, 255};
    ASSERT_TRUE(device().queue_texture_upload(*texture, {2, 1, 1, 1}, red, false));
    std::vector<uint8_t> expected = pixels;
    // Column 2 of row 1 in a texture 3 wide is pixel 1 * 3 + 2 = 5, the last of the six, at byte
    // 20.
    std::copy(red.begin(), red.end(), expected.begin() + (1 * 3 + 2) * 4);
    EXPECT_EQ(download(device(), *texture), expected);
}

TEST_F(GpuTest, MipmappedUploadsGenerateTheChainAfterTheCopy) {
    // A 4x4 texture whose mips are generated, then sampled at the smallest level through a
    // pipeline would be heavy; the download of level 0 and a clean submit show the path runs.
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    auto texture = device().create_texture_with_pixels(4, 4, pixels, true);
    ASSERT_TRUE(texture) << texture.error();
    // Creation only queues the mipmap work. The submit inside download performs it, so the list is
    // empty afterwards.
    EXPECT_EQ(device().mipmap_list().size(), 1u);
    EXPECT_EQ(download(device(), *texture), pixels);
    EXPECT_TRUE(device().mipmap_list().empty());
}

// The texture is released while its upload and mipmap request are still queued. Both entries have
// to go with it, or the submit at the end would use a handle that no longer exists.
TEST_F(GpuTest, DiscardedUploadsNeverReachAReleasedObject) {
    auto texture = device().create_texture_with_pixels(1, 1, std::vector<uint8_t>(4, 9), true);
    ASSERT_TRUE(texture);
    texture->reset();
    EXPECT_TRUE(device().pending_uploads().empty());
    EXPECT_TRUE(device().mipmap_list().empty());
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
}

TEST_F(GpuTest, ShadersSamplersAndPipelinesOfTheBuiltInPrograms) {
    auto program = shader::compile_program(builtin_shaders::post_vertex(), builtin_shaders::bloom_fragment(),
                                           device().backend());
    ASSERT_TRUE(program) << program.error();
    auto vs = device().create_shader(program->vertex, true);
    auto fs = device().create_shader(program->fragment, false);
    ASSERT_TRUE(vs && fs);
    // Runs through all eight combinations of the three flags.
    for (bool nearest : {false, true})
        for (bool mipmaps : {false, true})
            for (bool repeat : {false, true}) EXPECT_TRUE(device().create_sampler(nearest, mipmaps, repeat));
    PipelineDesc desc;
    desc.color_format = device().color_format();
    // The description holds plain pointers to the shaders, so both must stay alive until the last
    // create_pipeline call has returned.
    desc.vertex_shader = &*vs;
    desc.fragment_shader = &*fs;
    for (BlendMode blend : {BlendMode::Opaque, BlendMode::Premultiplied, BlendMode::AlphaBlend}) {
        desc.blend = blend;
        auto pipeline = device().create_pipeline(desc);
        EXPECT_TRUE(pipeline) << pipeline.error();
    }
}

// The limit is the driver's own (the software Vulkan driver reports its devices'), checked
// before SDL is asked, since SDL's path for a texture the driver cannot make is not safe.
TEST_F(GpuTest, ATextureTooLargeForTheDeviceIsAnError) {
    // The result is empty where the driver's limit cannot be told, as for Metal below. With Vulkan
    // a number is required.
    const std::optional<uint32_t> reported = driver_texture_side(device().driver_name());
    if (device().driver_name() == "vulkan") {
        ASSERT_TRUE(reported);
    }
    EXPECT_EQ(driver_texture_side("metal"), std::nullopt);
    const uint32_t side = device().max_texture_side();
    // The driver's figure can lower the limit but never lift it above kMaxTextureSide, which also
    // stands in when nothing is reported.
    EXPECT_EQ(side, std::min(reported.value_or(kMaxTextureSide), kMaxTextureSide));
    // The limit itself is allowed: one pixel more on a single side is refused with the exact
    // message, while a side equal to the limit succeeds.
    auto made = device().create_texture(side + 1, 1, {TextureFormat::Rgba8}, kUsageSampler, false, false);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), fmt::format("creating a texture: {}x1 pixels is more than the GPU allows ({} on a side)",
                                        side + 1, side));
    EXPECT_TRUE(device().create_texture(side, 1, {TextureFormat::Rgba8}, kUsageSampler, false, false));
    made = device().create_texture(1u << 20, 1u << 20, {TextureFormat::Rgba8}, kUsageSampler, false, false);
    EXPECT_FALSE(made);
}
