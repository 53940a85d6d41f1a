// The frame's uploads when the driver refuses transfer buffers: the app's, a mod's and another
// mod's objects staged as the World sync and the GUI stage them, flushed through a driver that
// refuses the calls a case names, then read back from the GPU. The whole frame's buffer refused
// costs no owner anything; a mod refused its own too fails alone; the app refused its own fails
// the flush.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "scene_fixture.h"

using namespace render;

using namespace engine::core;
using engine::world::ModIndex;

// Which of a flush's transfer-buffer calls the test's driver refuses, numbered from 0 in the
// order they come: the frame's buffer first (made on a fresh device, then mapped), then each
// owner's, the app's before the mods'.
struct Refusals {
    std::vector<int> creates, maps;
};

namespace {

constexpr const char* kRefusal = "the test's driver is out of memory";

Refusals g_refusals;
int g_creates = 0, g_maps = 0;

bool driver_refuses(const std::vector<int>& calls, int call) {
    if (std::ranges::find(calls, call) == calls.end()) return false;
    SDL_SetError("%s", kRefusal);
    return true;
}

SDL_GPUTransferBuffer* refusing_create(SDL_GPUDevice* device, const SDL_GPUTransferBufferCreateInfo* info) {
    return driver_refuses(g_refusals.creates, g_creates++) ? nullptr : SDL_CreateGPUTransferBuffer(device, info);
}

void* refusing_map(SDL_GPUDevice* device, SDL_GPUTransferBuffer* buffer, bool cycle) {
    return driver_refuses(g_refusals.maps, g_maps++) ? nullptr : SDL_MapGPUTransferBuffer(device, buffer, cycle);
}

// The buffer's first `size` bytes, read back from the GPU.
std::vector<uint8_t> download_buffer(GpuDevice& device, const GpuBuffer& buffer, uint32_t size) {
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = size;
    GpuTransferBuffer transfer(device.handle(), SDL_CreateGPUTransferBuffer(device.handle(), &info));
    EXPECT_TRUE(transfer) << SDL_GetError();
    if (!transfer) return {};
    run_commands(device, [&](SDL_GPUCommandBuffer* cmd) {
        SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
        const SDL_GPUBufferRegion region{buffer.handle(), 0, size};
        const SDL_GPUTransferBufferLocation destination{transfer.handle(), 0};
        SDL_DownloadFromGPUBuffer(pass, &region, &destination);
        SDL_EndGPUCopyPass(pass);
    });
    std::vector<uint8_t> bytes(size);
    if (const void* mapped = SDL_MapGPUTransferBuffer(device.handle(), transfer.handle(), false)) {
        std::memcpy(bytes.data(), mapped, size);
        SDL_UnmapGPUTransferBuffer(device.handle(), transfer.handle());
    }
    return bytes;
}

std::vector<uint8_t> solid(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return pixels;
}

}  // namespace

struct FlushCase {
    const char* name;
    Refusals refusals;
    std::optional<ModIndex> refused_mod;
    std::string failure;  // the refused mod's, or the flush's when the app's own is refused
    bool app_refused = false;
    int maps = 0;                   // map calls the flush made
    uint64_t transfer_buffers = 0;  // transfer buffers the device made
};

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

const FlushCase kFlushCases[] = {
    {"NothingRefusedTakesOneBufferForTheFrame", {}, std::nullopt, "", false, 1, 1},
    {"TheFramesRefusedTakesOneBufferPerOwner", {{0}, {}}, std::nullopt, "", false, 3, 3},
    {"TheFramesAndModZerosCannotBeMade", {{0, 2}, {}}, 0, "uploads: creating a transfer buffer: ", false, 2, 2},
    {"TheFramesAndModOnesCannotBeMapped", {{}, {0, 3}}, 1, "uploads: mapping a transfer buffer: ", false, 4, 4},
    {"TheFramesAndTheAppsOwnCannotBeMade", {{0, 1}, {}}, std::nullopt, "creating a transfer buffer: ", true, 0, 0},
};

// A device of its own on a hidden window, so that the flush makes the frame's buffer first and
// the calls a case refuses are the ones it means. Its scene renderer's own textures and the
// GUI-like texture are the app's uploads; mod 0 and mod 1 each stage a model and a texture.
class UploadFlush : public testing::TestWithParam<FlushCase> {
protected:
    void SetUp() override {
        ASSERT_NE(gpu_env().device, nullptr);
        window_ = SDL_CreateWindow("upload flush", 16, 16, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        auto device = GpuDevice::create(window_);
        ASSERT_TRUE(device) << device.error();
        device_ = std::make_unique<GpuDevice>(std::move(*device));
        auto renderer = SceneRenderer::create(*device_);
        ASSERT_TRUE(renderer) << renderer.error();
        renderer_ = std::make_unique<SceneRenderer>(std::move(*renderer));
        renderer_->owner_names = {"first", "second"};

        auto app = device_->create_texture_with_pixels(4, 4, app_pixels_, false);
        ASSERT_TRUE(app) << app.error();
        app_texture_ = std::make_unique<GpuTexture>(std::move(*app));
        for (ModIndex mod : {0u, 1u}) {
            models_.push_back(add_model(world_, box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1}), mod));
            engine::world::TextureEntry texture;
            texture.owner = mod;
            texture.pixels = mod_pixels_[mod];
            texture.width = texture.height = mod_sides_[mod];
            world_.textures.push_back(std::move(texture));
        }
        sync(*renderer_, *device_, world_);
    }
    void TearDown() override {
        renderer_.reset();
        app_texture_.reset();
        device_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }

    // One frame's flush through the test's driver, submitted and waited for.
    base::Status flush_frame(const Refusals& refusals) {
        g_refusals = refusals;
        g_creates = g_maps = 0;
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_->handle());
        EXPECT_NE(cmd, nullptr) << SDL_GetError();
        const base::Status flushed = renderer_->flush_uploads(*device_, world_, cmd, {refusing_create, refusing_map});
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        EXPECT_NE(fence, nullptr) << SDL_GetError();
        SDL_WaitForGPUFences(device_->handle(), true, &fence, 1);
        SDL_ReleaseGPUFence(device_->handle(), fence);
        return flushed;
    }

    // The mod's texture and its model's vertices as the GPU holds them, compared with the World's.
    void expect_mod_on_gpu(ModIndex mod) {
        const std::optional<CachedTexture>& texture = renderer_->texture_cache[mod];
        ASSERT_TRUE(texture && texture->texture) << "mod " << mod;
        EXPECT_EQ(download(*device_, texture->texture), mod_pixels_[mod]) << "mod " << mod;
        const std::optional<GpuModel>& model = renderer_->model_cache[models_[mod]];
        ASSERT_TRUE(model) << "mod " << mod;
        const std::vector<Vertex>& vertices = world_.models[models_[mod]].model->primitives[0].vertices;
        const auto bytes = std::as_bytes(std::span(vertices));
        EXPECT_TRUE(std::ranges::equal(download_buffer(*device_, model->primitives[0].vertex_buffer,
                                                       uint32_t(bytes.size())),
                                       bytes, [](uint8_t a, std::byte b) { return a == uint8_t(b); }))
            << "mod " << mod << "'s vertices";
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<GpuDevice> device_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<GpuTexture> app_texture_;
    engine::world::World world_;
    std::vector<uint64_t> models_;
    const std::vector<uint8_t> app_pixels_ = solid(4, 4, {10, 20, 30, 255});
    // Sides that give each owner a different number of bytes to pack.
    const uint32_t mod_sides_[2] = {8, 16};
    const std::vector<uint8_t> mod_pixels_[2] = {solid(8, 8, {200, 0, 0, 255}), solid(16, 16, {0, 200, 0, 255})};
};

TEST_P(UploadFlush, ATransferBufferTheDriverRefusesCostsOnlyItsOwner) {
    const FlushCase& c = GetParam();
    const size_t queued = device_->pending_uploads().size();
    const base::Status flushed = flush_frame(c.refusals);
    EXPECT_EQ(g_maps, c.maps);
    EXPECT_EQ(device_->object_counts().transfer_buffers_made, c.transfer_buffers);

    if (c.app_refused) {
        // As before owners had their own buffers: the frame fails with nothing recorded, and
        // the uploads wait for the next flush, which carries them all.
        ASSERT_FALSE(flushed);
        EXPECT_EQ(flushed.error(), c.failure + kRefusal);
        EXPECT_TRUE(world_.mod_failures.empty());
        EXPECT_EQ(device_->pending_uploads().size(), queued);
        run_commands(*device_, [](SDL_GPUCommandBuffer*) {});
        EXPECT_EQ(download(*device_, *app_texture_), app_pixels_);
        for (ModIndex mod : {0u, 1u}) expect_mod_on_gpu(mod);
        return;
    }
    ASSERT_TRUE(flushed) << flushed.error();
    using Failure = std::pair<ModIndex, std::string>;
    if (c.refused_mod)
        EXPECT_THAT(world_.mod_failures, testing::ElementsAre(Failure{*c.refused_mod, c.failure + kRefusal}));
    else
        EXPECT_THAT(world_.mod_failures, testing::IsEmpty());
    EXPECT_TRUE(device_->pending_uploads().empty());
    EXPECT_EQ(download(*device_, *app_texture_), app_pixels_);
    for (ModIndex mod : {0u, 1u}) {
        if (mod != c.refused_mod) {
            expect_mod_on_gpu(mod);
            continue;
        }
        // What never got its bytes is not kept for the frame's drawing.
        EXPECT_FALSE(renderer_->texture_cache[mod]);
        EXPECT_FALSE(renderer_->model_cache[models_[mod]]);
    }
    if (!c.refused_mod) return;

    // The next frame, after the mod manager unloaded the mod: nothing of it is made or staged
    // again, the other mod's objects stay, and nothing more fails.
    world_.remove_mod(*c.refused_mod);
    const GpuObjectCounts before = device_->object_counts();
    sync(*renderer_, *device_, world_);
    EXPECT_TRUE(device_->pending_uploads().empty());
    ASSERT_TRUE(flush_frame({}));
    EXPECT_EQ(device_->object_counts().textures_made, before.textures_made);
    EXPECT_EQ(device_->object_counts().buffers_made, before.buffers_made);
    EXPECT_EQ(world_.mod_failures.size(), 1u);
    expect_mod_on_gpu(1 - *c.refused_mod);
}

INSTANTIATE_TEST_SUITE_P(Refusals, UploadFlush, testing::ValuesIn(kFlushCases),
                         [](const testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });
