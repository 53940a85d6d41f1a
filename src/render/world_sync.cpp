// The World's state brought onto the GPU once a frame, before anything is recorded: models,
// textures and mod shaders as they appear, instance buffers when a set's data changes, and the
// animation results (instance joints, morphed vertices, actor poses, attachments and the
// actors' joint texture). The draw only reads what is left here.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include <fmt/format.h>
#include <glm/matrix.hpp>

#include "engine/core/model.h"
#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "render/builtin_shaders.h"
#include "render/scene_renderer.h"
#include "rune/memory.h"
#include "sys/log.h"

namespace render {

namespace {

using engine::world::Actor;
using engine::world::Instances;
using engine::world::World;

constexpr uint64_t kBufferFloor = 1024;
constexpr float kMorphThreshold = 1e-5f;
constexpr float kLookThreshold = 1e-4f;
constexpr size_t kInstanceFloats = 8;

// max(1024, the smallest power of two holding `need` bytes): buffers grow in steps and are reused.
uint64_t buffer_capacity(uint64_t need) { return std::max(kBufferFloor, std::bit_ceil(need)); }

template <typename T>
std::span<const uint8_t> bytes_of(std::span<const T> list) {
    return {reinterpret_cast<const uint8_t*>(list.data()), list.size_bytes()};
}

const engine::core::Model* loaded_model(const World& world, uint64_t id) {
    if (id >= world.models.size()) return nullptr;
    const auto& slot = world.models[id];
    return slot.free ? nullptr : slot.model.get();
}

// A clip index as the pose takes it; larger ones saturate.
uint32_t clip_index(std::size_t clip) { return uint32_t(std::min<std::size_t>(clip, std::numeric_limits<uint32_t>::max())); }

// The problem tag of what a mod made: the tag its script problems go under.
std::string owner_tag(const std::vector<std::string>& names, engine::world::ModIndex owner) {
    if (owner < names.size()) return fmt::format("mod {}", names[owner]);
    return fmt::format("mod {}", owner);
}

// What one mod may hold on the GPU (bytes, SceneRenderer::gpu_share_bytes, and models), so
// that no mod brings the device to a failed allocation, which the driver does not survive
// cleanly: models are counted too because each takes its own buffers, and drivers allow only a
// few thousand allocations in all. Passing it fails the mod as the allocation itself would have.
constexpr std::size_t kGpuShareModels = 2048;

// Pixels with their mipmaps (a third more).
uint64_t texture_bytes(uint64_t width, uint64_t height) { return width * height * 4 * 4 / 3; }

// A joint texture: one matrix of four float texels per four texels of width.
uint64_t joint_texture_bytes(uint64_t width, uint64_t height) { return width * height * 16; }

uint64_t model_gpu_bytes(const engine::core::Model& model) {
    uint64_t bytes = 0;
    for (const engine::core::ModelPrimitive& p : model.primitives) bytes += p.vertices.size() * sizeof(engine::core::Vertex) + p.indices.size() * 4;
    for (const engine::core::ModelImage& image : model.images) bytes += texture_bytes(image.width, image.height);
    return bytes;
}

GpuShare& share_of(std::vector<GpuShare>& shares, engine::world::ModIndex owner) {
    if (shares.size() <= owner) shares.resize(owner + 1);
    return shares[owner];
}

void give_share(std::vector<GpuShare>& shares, engine::world::ModIndex owner, uint64_t bytes) {
    GpuShare& share = share_of(shares, owner);
    share.bytes -= std::min(share.bytes, bytes);
}

// The actors' joint texture is one texture for every mod's skinned actors; each mod pays for
// its own rows at the texture's width, so the charges add up to the texture exactly.
void give_joint_rows(std::vector<GpuShare>& shares, const std::vector<engine::world::ModIndex>& row_owners,
                     uint32_t width) {
    for (const engine::world::ModIndex owner : row_owners) give_share(shares, owner, joint_texture_bytes(width, 1));
}

// The share each mod holds now: everything of it that is on the GPU.
std::vector<GpuShare> gpu_shares(const World& world, const SceneRenderer& renderer) {
    std::vector<GpuShare> shares;
    for (size_t i = 0; i < renderer.model_cache.size() && i < world.models.size(); ++i)
        if (renderer.model_cache[i] && world.models[i].model) {
            GpuShare& share = share_of(shares, world.models[i].owner);
            share.bytes += model_gpu_bytes(*world.models[i].model);
            ++share.models;
        }
    for (size_t i = 0; i < renderer.texture_cache.size() && i < world.textures.size(); ++i)
        if (const auto& cached = renderer.texture_cache[i]; cached && cached->texture.width > 0)
            share_of(shares, world.textures[i].owner).bytes +=
                texture_bytes(cached->texture.width, cached->texture.height);
    for (const auto& [id, gpu] : renderer.instance_cache) {
        GpuShare& share = share_of(shares, gpu.owner);
        if (gpu.buffer) share.bytes += gpu.buffer->size;
        if (gpu.joint_texture) share.bytes += joint_texture_bytes(gpu.joint_texture->width, gpu.joint_texture->height);
    }
    for (const auto& [key, morph] : renderer.morph_cache) share_of(shares, morph.owner).bytes += morph.buffer.size;
    if (renderer.joint_texture)
        for (const engine::world::ModIndex owner : renderer.joint_row_owners)
            share_of(shares, owner).bytes += joint_texture_bytes(renderer.joint_texture->width, 1);
    return shares;
}

// Takes `bytes` (and a model) from the owner's share of `limit` bytes, or says why it cannot.
std::optional<std::string> take_share(std::vector<GpuShare>& shares, engine::world::ModIndex owner, uint64_t bytes,
                                      bool model, uint64_t limit) {
    GpuShare& share = share_of(shares, owner);
    if (model && share.models >= kGpuShareModels)
        return fmt::format("the mod already has {} models on the GPU, its share", kGpuShareModels);
    if (share.bytes + bytes > limit)
        return fmt::format("{} more bytes would pass the mod's GPU share of {} bytes", bytes, limit);
    share.bytes += bytes;
    share.models += model ? 1 : 0;
    return std::nullopt;
}

// Placement of an actor: translation, a turn of yaw about +Y and a uniform scale.
glm::mat4 placement(const Actor& actor) {
    const float co = std::cos(float(actor.yaw)), si = std::sin(float(actor.yaw)), k = float(actor.scale);
    return glm::mat4(glm::vec4(co * k, 0, -si * k, 0), glm::vec4(0, k, 0, 0), glm::vec4(si * k, 0, co * k, 0),
                     glm::vec4(float(actor.x), float(actor.y), float(actor.z), 1));
}

// The joint texture of `width` x `height` texels, made anew only when its size changes; null
// when it could not be made, which fails the owner (a size that failed once is not asked for
// again). `take` charges a new texture to the share it counts in before the GPU is asked, or
// says why it cannot.
template <typename Take>
const GpuTexture* joint_texture_of(GpuDevice& device, std::optional<GpuTexture>& texture, uint32_t width,
                                   uint32_t height, std::optional<std::pair<uint32_t, uint32_t>>& failed_size,
                                   World& world, engine::world::ModIndex owner, std::string_view what, Take&& take) {
    if (!texture || texture->width != width || texture->height != height) {
        if (failed_size && *failed_size == std::pair{width, height}) return nullptr;
        const std::optional<std::string> refused = take(joint_texture_bytes(width, height));
        auto made = refused ? base::Result<GpuTexture>(std::unexpected(*refused))
                            : device.create_texture(width, height, {TextureFormat::Rgba32Float}, kUsageSampler, false,
                                                    false);
        if (!made) {
            world.mod_failures.emplace_back(owner, fmt::format("{}: {}", what, made.error()));
            failed_size = std::pair{width, height};
            texture.reset();
            return nullptr;
        }
        failed_size.reset();
        texture = std::move(*made);
    }
    return &*texture;
}

// Inputs of posing compare bit for bit: the same bits pose the same, NaN included.
template <typename T>
bool same_bits(const T& a, const T& b) {
    static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T> ||
                  std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::quat>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_source(const engine::core::PoseLayer& a, const engine::core::PoseLayer& b) {
    return a.mask == b.mask && a.clip == b.clip && same_bits(a.time, b.time) && same_bits(a.weight, b.weight) &&
           a.additive == b.additive;
}
bool same_source(const engine::core::BoneRotation& a, const engine::core::BoneRotation& b) {
    return a.bone == b.bone && same_bits(a.rotation, b.rotation);
}
bool same_source(const engine::core::BoneOffset& a, const engine::core::BoneOffset& b) { return a.bone == b.bone && same_bits(a.offset, b.offset); }
bool same_source(const engine::core::IkChain& a, const engine::core::IkChain& b) {
    return a.upper == b.upper && a.middle == b.middle && a.end == b.end && same_bits(a.target, b.target) &&
           same_bits(a.pole, b.pole) && same_bits(a.weight, b.weight);
}
template <typename T>
bool same_source(const std::vector<T>& a, const std::vector<T>& b) {
    return std::ranges::equal(a, b, [](const T& x, const T& y) { return same_source(x, y); });
}

bool same_owner(const std::weak_ptr<const engine::core::Model>& a, const std::shared_ptr<const engine::core::Model>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Everything but the model, which the caller compares by owner.
bool same_source(const PoseSource& a, const PoseSource& b) {
    const bool same_fade = a.fade.has_value() == b.fade.has_value() &&
                           (!a.fade || (a.fade->clip == b.fade->clip && same_bits(a.fade->time, b.fade->time)));
    const bool same_look = a.look.enabled == b.look.enabled &&
                           (!a.look.enabled || (same_bits(a.look.target, b.look.target) &&
                                                same_bits(a.look.weight, b.look.weight)));
    return a.clip == b.clip && same_bits(a.time, b.time) && same_fade && same_bits(a.blend, b.blend) && same_look &&
           same_source(a.layers, b.layers) && same_source(a.rotations, b.rotations) &&
           same_source(a.offsets, b.offsets) && same_source(a.chains, b.chains);
}

// An instance's clock as its row is posed from it.
std::pair<uint32_t, float> clock_of(const Instances::Animation& anim) { return {clip_index(anim.clip_index()), anim.time}; }
bool same_clock(const std::pair<uint32_t, float>& posed, const Instances::Animation& anim) {
    const auto now = clock_of(anim);
    return posed.first == now.first && same_bits(posed.second, now.second);
}

// The ids of the objects listed, sorted.
template <typename T>
void listed_ids(const std::vector<engine::world::Owned>& list, std::vector<uint64_t>& ids) {
    ids.clear();
    for (const engine::world::Owned& owned : list)
        if (const auto held = engine::world::read_object<T>(owned.value)) ids.push_back((*held)->id);
    std::ranges::sort(ids);
}

}  // namespace

base::Status SceneRenderer::flush_uploads(GpuDevice& device, World& world, SDL_GPUCommandBuffer* command_buffer,
                                          const TransferBufferCalls& calls) {
    for (auto& [owner, message] : TRY(device.flush_uploads(command_buffer, calls))) {
        release_mod_objects(world, owner);
        world.mod_failures.emplace_back(owner, std::move(message));
    }
    return {};
}

// Releases what the sync made for the mod; the next sync makes it again if the mod is still there.
void SceneRenderer::release_mod_objects(const World& world, engine::world::ModIndex owner) {
    for (size_t i = 0; i < model_cache.size() && i < world.models.size(); ++i)
        if (world.models[i].owner == owner) model_cache[i].reset();
    for (size_t i = 0; i < texture_cache.size() && i < world.textures.size(); ++i)
        if (world.textures[i].owner == owner) texture_cache[i].reset();
    std::erase_if(instance_cache, [owner](const auto& entry) { return entry.second.owner == owner; });
    std::erase_if(morph_cache, [owner](const auto& entry) { return entry.second.owner == owner; });
}

base::Status SceneRenderer::sync_world(GpuDevice& device, World& world) {
    sync_models(device, world);
    sync_textures(device, world);
    sync_shaders(device, world);
    sync_instance_sets(device, world);
    sync_morphs(device, world);
    sync_poses(device, world);
    return {};
}

void SceneRenderer::sync_models(GpuDevice& device, World& world) {
    model_cache.resize(world.models.size());
    model_failed.resize(world.models.size(), false);
    std::vector<GpuShare> shares = gpu_shares(world, *this);
    for (size_t i = 0; i < world.models.size(); ++i) {
        const engine::core::Model* model = loaded_model(world, i);
        if (!model) {
            model_cache[i].reset();
            model_failed[i] = false;
            continue;
        }
        if (model_cache[i] || model_failed[i]) continue;
        if (const auto refused =
                take_share(shares, world.models[i].owner, model_gpu_bytes(*model), true, gpu_share_bytes)) {
            world.mod_failures.emplace_back(world.models[i].owner, fmt::format("model {}: {}", i, *refused));
            model_failed[i] = true;
            continue;
        }
        const UploadOwnerScope uploads(device, world.models[i].owner);
        auto textures = device.upload_model_images(model->images);
        auto primitives = textures ? device.upload_model_meshes(model->primitives) : base::Result<std::vector<GpuPrimitive>>();
        if (!textures || !primitives) {
            const std::string& error = !textures ? textures.error() : primitives.error();
            world.mod_failures.emplace_back(world.models[i].owner, fmt::format("model {}: {}", i, error));
            model_failed[i] = true;
            continue;
        }
        model_cache[i] = GpuModel{std::move(*primitives), std::move(*textures)};
    }
}

void SceneRenderer::sync_textures(GpuDevice& device, World& world) {
    texture_cache.resize(world.textures.size());
    std::vector<GpuShare> shares = gpu_shares(world, *this);
    std::vector<uint64_t> staged_by_mod;
    for (size_t i = 0; i < world.textures.size(); ++i) {
        const engine::world::TextureEntry& entry = world.textures[i];
        std::optional<CachedTexture>& cached = texture_cache[i];
        if (entry.free) {
            cached.reset();
            continue;
        }
        if (cached && cached->version == entry.version) {
            if (cached->texture && !cached->complete()) stage_texture_rows(device, world, i, staged_by_mod);
            continue;
        }
        const size_t bytes = size_t(entry.width) * entry.height * 4;
        // The version it replaces gives its share back first.
        if (cached && cached->texture.width > 0)
            give_share(shares, entry.owner, texture_bytes(cached->texture.width, cached->texture.height));
        if (const auto refused =
                take_share(shares, entry.owner, texture_bytes(entry.width, entry.height), false, gpu_share_bytes)) {
            world.mod_failures.emplace_back(entry.owner, fmt::format("texture {}: {}", i, *refused));
            cached = CachedTexture{entry.version, GpuTexture{}};
            continue;
        }
        // This version is not tried again when it fails; a later version is.
        if (entry.pixels.size() < bytes) {
            sys::log_problem(owner_tag(owner_names, entry.owner),
                             fmt::format("texture {}: {} bytes of pixels for a {}x{} texture", i, entry.pixels.size(),
                                         entry.width, entry.height));
            cached = CachedTexture{entry.version, GpuTexture{}};
            continue;
        }
        auto made = device.create_texture(entry.width, entry.height, {TextureFormat::Rgba8}, kUsageSampler, true, false);
        if (!made) {
            world.mod_failures.emplace_back(entry.owner, fmt::format("texture {}: {}", i, made.error()));
            cached = CachedTexture{entry.version, GpuTexture{}};
            continue;
        }
        // The old texture goes only now that its successor exists.
        cached = CachedTexture{entry.version, std::move(*made)};
        stage_texture_rows(device, world, i, staged_by_mod);
    }
}

// The texture's next rows, as many as its mod's staging this frame has room for (one at least
// while any is left), checked against the mod's memory budget: what the texture holds
// already counts there, its staged copies do not yet. A refusal fails the mod and leaves this
// version out.
void SceneRenderer::stage_texture_rows(GpuDevice& device, World& world, size_t index,
                                       std::vector<uint64_t>& staged_by_mod) {
    const engine::world::TextureEntry& entry = world.textures[index];
    CachedTexture& cached = *texture_cache[index];
    if (staged_by_mod.size() <= entry.owner) staged_by_mod.resize(entry.owner + 1);
    uint64_t& staged = staged_by_mod[entry.owner];
    if (staged >= kTextureStagingPerFrame) return;
    const uint32_t width = cached.texture.width;
    const uint64_t row_bytes = uint64_t(width) * 4;
    const uint32_t rows = uint32_t(std::min<uint64_t>(cached.texture.height - cached.rows_staged,
                                                      std::max<uint64_t>(1, (kTextureStagingPerFrame - staged) / row_bytes)));
    const uint64_t bytes = rows * row_bytes;
    base::Status queued = engine::world::under_mod_budget(world, entry.owner, [&]() -> base::Status {
        if (!rune::memory::fits(2 * bytes)) return base::fail(rune::memory::limit_message());
        return {};
    });
    if (queued) {
        const UploadOwnerScope uploads(device, entry.owner);
        queued = device.queue_texture_upload(cached.texture, {0, cached.rows_staged, width, rows},
                                             std::span(entry.pixels).subspan(cached.rows_staged * row_bytes, bytes),
                                             false);
    }
    if (!queued) {
        world.mod_failures.emplace_back(entry.owner, fmt::format("texture {}: {}", index, queued.error()));
        cached = CachedTexture{entry.version, GpuTexture{}};
        return;
    }
    staged += bytes;
    cached.rows_staged += rows;
}

void SceneRenderer::sync_shaders(GpuDevice& device, World& world) {
    shader_cache.resize(world.shaders.size());
    for (size_t i = 0; i < world.shaders.size(); ++i) {
        const engine::world::ShaderEntry& entry = world.shaders[i];
        CachedShader& cached = shader_cache[i];
        if (entry.free) {
            cached = CachedShader{};
            continue;
        }
        if (cached.state != CachedShader::State::Empty) continue;
        const std::string tag = fmt::format("shader {}", entry.source);
        // A source that does not compile is shown as a problem and drawn with the default
        // shader; one that the GPU refuses to make fails its mod.
        auto compiled = shader::compile_program(
            entry.vertex ? std::string_view(*entry.vertex) : builtin_shaders::default_vertex(),
            entry.fragment ? std::string_view(*entry.fragment) : builtin_shaders::pbr_fragment(), device.backend());
        if (!compiled) {
            sys::log_problem(tag, compiled.error());
            cached.state = CachedShader::State::Failed;
            continue;
        }
        auto built = create_surface_pipeline(device, std::move(*compiled), device.color_format(), device.msaa(), false);
        if (!built) {
            world.mod_failures.emplace_back(entry.owner, fmt::format("{}: {}", tag, built.error()));
            cached.state = CachedShader::State::Failed;
            continue;
        }
        sys::clear_problem(tag);
        cached.state = CachedShader::State::Built;
        cached.program = std::move(*built);
    }
}

void SceneRenderer::sync_instance_sets(GpuDevice& device, World& world) {
    // The sets that went are released first: the shares then no longer hold them.
    listed_ids<Instances>(world.instance_sets, seen_ids_);
    std::erase_if(instance_cache, [&](const auto& entry) {
        return !std::binary_search(seen_ids_.begin(), seen_ids_.end(), entry.first);
    });
    std::vector<GpuShare> shares = gpu_shares(world, *this);
    for (const engine::world::Owned& owned : world.instance_sets) {
        const auto held = engine::world::read_object<Instances>(owned.value);
        if (!held) continue;
        const Instances& set = **held;
        if (set.model >= model_cache.size() || !model_cache[set.model]) continue;
        // The mod that listed the set first pays for it while it stays.
        const auto [cached, added] = instance_cache.try_emplace(set.id);
        InstanceGpu& gpu = cached->second;
        if (added) gpu.owner = owned.owner;
        gpu.model = set.model;
        const UploadOwnerScope uploads(device, gpu.owner);

        if (set.version != gpu.version) {
            const size_t count = set.data.size() / kInstanceFloats;
            const uint64_t need = uint64_t(count) * kInstancePitch;
            gpu.version = set.version;
            gpu.count = 0;
            if (!gpu.buffer || gpu.buffer->size < need) {
                if (gpu.buffer) give_share(shares, gpu.owner, gpu.buffer->size);
                gpu.buffer.reset();
                const uint64_t capacity = buffer_capacity(need);
                const auto refused = take_share(shares, gpu.owner, capacity, false, gpu_share_bytes);
                auto made = refused ? base::Result<GpuBuffer>(std::unexpected(*refused))
                                    : device.create_buffer(BufferUsage::Vertex, capacity);
                if (!made) {
                    // Without a buffer the set is not drawn until its data changes again.
                    world.mod_failures.emplace_back(owned.owner, fmt::format("instance buffer: {}", made.error()));
                    continue;
                }
                gpu.buffer = std::move(*made);
            }
            const auto queued = count > 0 ? device.queue_buffer_upload(
                                                *gpu.buffer, bytes_of(std::span(set.data).first(count * kInstanceFloats)), true)
                                          : base::Status();
            if (!queued) {
                // Not drawn until its data changes again.
                world.mod_failures.emplace_back(owned.owner, fmt::format("instance buffer: {}", queued.error()));
                continue;
            }
            gpu.count = uint32_t(count);
        }

        // Per-instance poses, one joint-texture row each.
        const engine::core::Model* model = loaded_model(world, set.model);
        if (set.clips.empty() || gpu.count == 0 || !model || set.anim.empty()) continue;
        sync_instance_joints(device, world, set, gpu, *model, world.models[set.model].model, shares);
    }
}

// An animated set's joint rows, posed straight into the staging area (the rows are whole
// matrices, and the area is aligned for them). Rows whose clock stood
// still keep their matrices: the texture is not uploaded again when none moved, and while only
// some moved, the others are copied from the rows kept for that.
void SceneRenderer::sync_instance_joints(GpuDevice& device, World& world, const Instances& set, InstanceGpu& gpu,
                                         const engine::core::Model& model, const std::shared_ptr<const engine::core::Model>& shared,
                                         std::vector<GpuShare>& shares) {
    // Every instance poses the same model, so every row has the joint count of the last.
    const size_t joints = std::min(model.joint_count(), kMaxDrawJoints);
    if (joints == 0) return;
    const size_t rows = set.anim.size();
    const uint32_t width = uint32_t(4 * joints), height = uint32_t(rows);
    const bool fits = gpu.joint_texture && gpu.joint_texture->width == width && gpu.joint_texture->height == height;
    const bool clocks_known = fits && gpu.posed_clocks.size() == rows && same_owner(gpu.posed_model, shared);
    size_t moved = rows;
    if (clocks_known) {
        moved = 0;
        for (size_t i = 0; i < rows; ++i) moved += !same_clock(gpu.posed_clocks[i], set.anim[i]);
        if (moved == 0) return;
    }
    const GpuTexture* texture = joint_texture_of(
        device, gpu.joint_texture, width, height, gpu.failed_joint_size, world, gpu.owner, "instance joint texture",
        [&](uint64_t bytes) {
            if (gpu.joint_texture)
                give_share(shares, gpu.owner, joint_texture_bytes(gpu.joint_texture->width, gpu.joint_texture->height));
            gpu.joint_texture.reset();
            return take_share(shares, gpu.owner, bytes, false, gpu_share_bytes);
        });
    if (!texture) {
        gpu.posed_clocks.clear();
        return;
    }
    const size_t row_bytes = joints * sizeof(glm::mat4);
    const auto staging = device.stage_texture_upload(*texture, {0, 0, width, height}, row_bytes * rows, true);
    if (!staging) {
        world.mod_failures.emplace_back(gpu.owner, fmt::format("instance joint texture: {}", staging.error()));
        gpu.posed_clocks.clear();
        return;
    }
    const std::span<uint8_t> staged = *staging;
    const bool reuse = moved < rows && gpu.kept_rows.size() == rows * joints;
    const bool keep = moved < rows;
    if (keep) gpu.kept_rows.resize(rows * joints);
    gpu.posed_model = shared;
    gpu.posed_clocks.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        uint8_t* row = staged.data() + i * row_bytes;
        glm::mat4* kept = keep ? gpu.kept_rows.data() + i * joints : nullptr;
        if (reuse && same_clock(gpu.posed_clocks[i], set.anim[i])) {
            std::memcpy(row, kept, row_bytes);
            continue;
        }
        const auto clock = clock_of(set.anim[i]);
        model.clip_joint_matrices(clock.first, clock.second, scratch_pose_.node_matrices,
                                  std::span(reinterpret_cast<glm::mat4*>(row), joints));
        if (kept) std::memcpy(kept, row, row_bytes);
        gpu.posed_clocks[i] = clock;
    }
    if (!keep) gpu.kept_rows.clear();
}

void SceneRenderer::sync_morphs(GpuDevice& device, World& world) {
    auto& seen = seen_morphs_;
    auto& morphed = morphed_;
    auto& weights = morph_weights_;
    seen.clear();
    // The buffers of actors that went are released first: the shares then no longer hold them.
    listed_ids<Actor>(world.actors, seen_ids_);
    const auto gone = [&](const auto& entry) {
        return !std::binary_search(seen_ids_.begin(), seen_ids_.end(), entry.first.actor);
    };
    std::erase_if(morph_cache, gone);
    std::erase_if(morph_failed, gone);
    std::vector<GpuShare> shares = gpu_shares(world, *this);
    for (const engine::world::Owned& owned : world.actors) {
        const auto held = engine::world::read_object<Actor>(owned.value);
        if (!held) continue;
        const Actor& actor = **held;
        const engine::core::Model* model = loaded_model(world, actor.model);
        if (!model || std::none_of(model->primitives.begin(), model->primitives.end(),
                                   [](const engine::core::ModelPrimitive& p) { return !p.morph_targets.empty(); }))
            continue;
        // Clip indices point into the actor's own pose model once it has loaded clips.
        const engine::core::NodeMorphWeights animated = actor.pose_model(*model).node_morph_weights(
            actor.pose_clip(), float(actor.time), actor.pose_fade(), float(actor.blend));
        for (size_t k = 0; k < model->primitives.size(); ++k) {
            const engine::core::ModelPrimitive& primitive = model->primitives[k];
            if (primitive.morph_targets.empty()) continue;
            const auto node = animated.find(primitive.node);
            weights = node != animated.end() && !node->second.empty() ? node->second : primitive.weights;
            if (weights.size() < primitive.morph_targets.size()) weights.resize(primitive.morph_targets.size(), 0.0f);
            if (!actor.morph_overrides.empty())
                for (size_t t = 0; t < primitive.morph_targets.size(); ++t)
                    if (const auto it = actor.morph_overrides.find(primitive.morph_targets[t].name);
                        it != actor.morph_overrides.end())
                        weights[t] = it->second;
            if (std::none_of(weights.begin(), weights.end(), [](float w) { return std::abs(w) > kMorphThreshold; }))
                continue;
            morphed = primitive.vertices;
            const size_t targets = std::min(primitive.morph_targets.size(), weights.size());
            for (size_t t = 0; t < targets; ++t) {
                const float w = weights[t];
                if (!(std::abs(w) > kMorphThreshold)) continue;
                for (const engine::core::MorphDelta& delta : primitive.morph_targets[t].deltas) {
                    if (delta.vertex >= morphed.size()) continue;
                    morphed[delta.vertex].position += w * delta.position;
                    morphed[delta.vertex].normal += w * delta.normal;
                }
            }
            const MorphKey key{actor.id, k};
            seen.insert(key);
            const uint64_t need = uint64_t(morphed.size()) * sizeof(engine::core::Vertex);
            auto cached = morph_cache.find(key);
            if (cached == morph_cache.end() || cached->second.buffer.size < need) {
                const uint64_t capacity = buffer_capacity(need);
                if (const auto failed = morph_failed.find(key); failed != morph_failed.end() && failed->second == capacity)
                    continue;
                if (cached != morph_cache.end()) {
                    give_share(shares, cached->second.owner, cached->second.buffer.size);
                    morph_cache.erase(cached);
                }
                const auto refused = take_share(shares, owned.owner, capacity, false, gpu_share_bytes);
                auto made = refused ? base::Result<GpuBuffer>(std::unexpected(*refused))
                                    : device.create_buffer(BufferUsage::Vertex, capacity);
                if (!made) {
                    world.mod_failures.emplace_back(owned.owner, fmt::format("morph buffer: {}", made.error()));
                    morph_failed[key] = capacity;
                    continue;
                }
                morph_failed.erase(key);
                cached = morph_cache.insert_or_assign(key, MorphGpu{std::move(*made), owned.owner}).first;
            }
            const UploadOwnerScope uploads(device, cached->second.owner);
            if (auto queued = device.queue_buffer_upload(cached->second.buffer,
                                                         bytes_of(std::span<const engine::core::Vertex>(morphed)), true);
                !queued)
                world.mod_failures.emplace_back(cached->second.owner, fmt::format("morph buffer: {}", queued.error()));
        }
    }
    std::erase_if(morph_cache, [&](const auto& entry) { return !seen.contains(entry.first); });
    std::erase_if(morph_failed, [&](const auto& entry) { return !seen.contains(entry.first); });
}

// This frame's pose of every actor. An actor whose pose source is as it was at the last sync
// keeps its matrices; only its placement is computed again.
void SceneRenderer::sync_poses(GpuDevice& device, World& world) {
    const uint64_t sync = ++syncs_;
    skinned_ids_.clear();
    skinned_owners_.clear();
    attached_.clear();
    bool rows_posed = false;  // a skinned actor's matrices changed since the last sync
    PoseSource& in = source_scratch_;
    for (size_t i = 0; i < world.actors.size(); ++i) {
        const auto held = engine::world::read_object<Actor>(world.actors[i].value);
        if (!held) continue;
        const Actor& actor = **held;
        const engine::core::Model* model = loaded_model(world, actor.model);
        if (!model) continue;
        const glm::mat4 m = placement(actor);
        // Clip indices point into the actor's own pose model once it has loaded clips.
        const std::shared_ptr<const engine::core::Model>& posed = actor.clip_model ? actor.clip_model : world.models[actor.model].model;

        in.clip = actor.pose_clip();
        in.time = float(actor.time);
        in.fade = actor.pose_fade();
        in.blend = float(actor.blend);
        actor.pose_layers(in.layers);
        actor.pose_rotations(in.rotations);
        const bool to_model_space = (actor.look_target && actor.look_weight > kLookThreshold) || !actor.ik_targets.empty();
        const glm::mat4 to_model = to_model_space ? glm::inverse(m) : glm::mat4(1);
        in.look = engine::core::LookAtTarget{};
        if (actor.look_target && actor.look_weight > kLookThreshold)
            in.look = {true, glm::vec3(to_model * glm::vec4(*actor.look_target, 1)), actor.look_weight};
        in.offsets.resize(actor.bone_offsets.size());
        const float unscale = 1.0f / std::max(std::abs(float(actor.scale)), 1e-6f);
        for (size_t k = 0; k < actor.bone_offsets.size(); ++k) {
            in.offsets[k].bone = actor.bone_offsets[k].first;  // keeps its storage from the last frame
            in.offsets[k].offset = actor.bone_offsets[k].second * unscale;
        }
        in.chains.resize(actor.ik_targets.size());
        for (size_t k = 0; k < actor.ik_targets.size(); ++k) {
            const engine::world::IkTarget& t = actor.ik_targets[k];
            engine::core::IkChain& chain = in.chains[k];
            chain.upper = t.upper;
            chain.middle = t.mid;
            chain.end = t.end;
            chain.target = glm::vec3(to_model * glm::vec4(t.target, 1));
            chain.pole = t.pole;
            chain.weight = t.weight;
        }

        // An id listed twice keeps the later actor's pose.
        ActorPose& entry = pose_cache[actor.id];
        PoseSource& source = pose_sources_[actor.id];
        const bool kept = source.synced != 0 && same_owner(source.model, posed) && same_source(source, in);
        if (!kept) {
            posed->skeleton_pose(in.clip, in.time, in.fade, in.blend, in.layers, in.rotations, in.offsets, in.look,
                                 in.chains, scratch_pose_);
            std::swap(entry.node_matrices, scratch_pose_.node_matrices);
            std::swap(entry.joint_matrices, scratch_pose_.joint_matrices);
            std::swap(source, in);
            source.model = posed;
        }
        source.synced = sync;
        entry.model = actor.model;
        entry.model_matrix = m;
        entry.joint_row = 0;
        if (!entry.joint_matrices.empty()) {
            rows_posed |= !kept;
            skinned_ids_.push_back(actor.id);
            skinned_owners_.push_back(world.actors[i].owner);
        }
        if (actor.attach) attached_.push_back({i, actor.attach->parent});
    }
    // Only this frame's actors keep a pose.
    std::erase_if(pose_sources_, [&](const auto& entry) { return entry.second.synced != sync; });
    if (pose_cache.size() != pose_sources_.size())
        std::erase_if(pose_cache, [&](const auto& entry) { return !pose_sources_.contains(entry.first); });
    refuse_joint_rows(world);
    size_t widest = 0;
    engine::world::ModIndex widest_owner = 0, last_owner = 0;
    for (size_t r = 0; r < skinned_ids_.size(); ++r) {
        ActorPose& pose = pose_cache.at(skinned_ids_[r]);
        pose.joint_row = uint32_t(r);
        if (pose.joint_matrices.size() > widest) {
            widest = pose.joint_matrices.size();
            widest_owner = skinned_owners_[r];
        }
        last_owner = skinned_owners_[r];
    }

    // Attachments in list order, each once: a parent attached earlier in the list has its
    // attached matrix by then, one attached later not yet.
    for (const Attached& a : attached_) {
        const auto held = engine::world::read_object<Actor>(world.actors[a.position].value);
        if (!held || !(*held)->attach) continue;
        const Actor& child = **held;
        const auto parent = pose_cache.find(a.parent);
        const auto self = pose_cache.find(child.id);
        if (parent == pose_cache.end() || self == pose_cache.end()) continue;
        const engine::core::Model* parent_model = loaded_model(world, parent->second.model);
        if (!parent_model) continue;
        glm::mat4 bone(1);
        if (const auto node = parent_model->find_node(child.attach->bone);
            node && *node < parent->second.node_matrices.size())
            bone = parent->second.node_matrices[*node];
        self->second.model_matrix = parent->second.model_matrix * bone * self->second.model_matrix;
    }
    // A texture too wide is the problem of the mod with the widest skeleton, else of the last
    // mod with a skinned actor.
    const bool too_wide = 4 * widest > device.max_texture_side();
    stage_actor_joints(device, world, widest, too_wide ? widest_owner : last_owner, rows_posed);
}

// Each mod pays for its skinned actors' rows of the actors' joint texture. They are charged at
// the width of every row laid out, which the texture made from the rows kept can only be
// narrower than, so each mod kept stays within its share. A mod past it fails, once while it
// has skinned actors, and its actors are left out of the texture and of this frame's poses
// (drawn with another's row they would be wrong), so the other mods' rows still go up.
void SceneRenderer::refuse_joint_rows(World& world) {
    std::erase_if(joint_rows_refused_, [&](engine::world::ModIndex owner) {
        return std::ranges::find(skinned_owners_, owner) == skinned_owners_.end();
    });
    size_t widest = 0;
    for (const uint64_t id : skinned_ids_) widest = std::max(widest, pose_cache.at(id).joint_matrices.size());
    const uint64_t row_bytes = joint_texture_bytes(4 * widest, 1);
    std::vector<GpuShare> shares = gpu_shares(world, *this);
    if (joint_texture) give_joint_rows(shares, joint_row_owners, joint_texture->width);
    std::vector<engine::world::ModIndex> refused;
    for (const engine::world::ModIndex owner : skinned_owners_) {
        if (std::ranges::find(refused, owner) != refused.end()) continue;
        const auto why = take_share(shares, owner, row_bytes, false, gpu_share_bytes);
        if (!why) continue;
        refused.push_back(owner);
        if (std::ranges::find(joint_rows_refused_, owner) != joint_rows_refused_.end()) continue;
        world.mod_failures.emplace_back(owner, fmt::format("actors' joint texture: {}", *why));
        joint_rows_refused_.push_back(owner);
    }
    if (refused.empty()) return;
    size_t kept = 0;
    for (size_t r = 0; r < skinned_ids_.size(); ++r) {
        if (std::ranges::find(refused, skinned_owners_[r]) != refused.end()) {
            pose_cache.erase(skinned_ids_[r]);
            pose_sources_.erase(skinned_ids_[r]);
            continue;
        }
        skinned_ids_[kept] = skinned_ids_[r];
        skinned_owners_[kept] = skinned_owners_[r];
        ++kept;
    }
    skinned_ids_.resize(kept);
    skinned_owners_.resize(kept);
}

// The actors' joint texture, one row per skinned actor as wide as the widest skeleton, shorter
// rows zero-filled, written straight into the staging area; not uploaded again while its rows
// hold the same actors in the same order with their matrices unchanged. Its upload is the
// app's: the texture holds every mod's rows, so no one mod's refusal may drop them.
void SceneRenderer::stage_actor_joints(GpuDevice& device, World& world, size_t widest,
                                       engine::world::ModIndex owner, bool rows_posed) {
    if (skinned_ids_.empty() || widest == 0) {
        // Kept, it would stay charged to mods that no longer have a skinned actor.
        joint_texture.reset();
        joint_row_owners.clear();
        uploaded_joint_ids_.clear();
        return;
    }
    const uint32_t width = uint32_t(std::min<size_t>(4 * widest, std::numeric_limits<uint32_t>::max()));
    const uint32_t height = uint32_t(std::min<size_t>(skinned_ids_.size(), std::numeric_limits<uint32_t>::max()));
    const bool fits = joint_texture && joint_texture->width == width && joint_texture->height == height;
    if (fits && !rows_posed && skinned_ids_ == uploaded_joint_ids_) return;
    uploaded_joint_ids_.clear();
    // Its rows were charged to their mods as they were laid out.
    const GpuTexture* texture =
        joint_texture_of(device, joint_texture, width, height, joint_texture_failed, world, owner,
                         "actors' joint texture", [](uint64_t) { return std::optional<std::string>(); });
    joint_row_owners.clear();
    if (!texture) return;
    const size_t stride = widest * 16;
    const auto staging =
        device.stage_texture_upload(*texture, {0, 0, width, height}, skinned_ids_.size() * stride * sizeof(float), true);
    // No one mod's failure: the texture keeps its rows, and they are staged again in a later frame.
    if (!staging) {
        joint_row_owners = skinned_owners_;
        return;
    }
    float* rows = reinterpret_cast<float*>(staging->data());
    for (size_t r = 0; r < skinned_ids_.size(); ++r) {
        const auto& joints = pose_cache.at(skinned_ids_[r]).joint_matrices;
        float* row = rows + r * stride;
        std::memcpy(row, &joints[0][0][0], joints.size() * sizeof(glm::mat4));
        std::fill(row + joints.size() * 16, row + stride, 0.0f);
    }
    uploaded_joint_ids_ = skinned_ids_;
    joint_row_owners = skinned_owners_;
}

}  // namespace render
