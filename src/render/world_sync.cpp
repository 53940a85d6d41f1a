// The World's state brought onto the GPU once a frame, before anything is recorded: models,
// textures and mod shaders as they appear, instance buffers when a set's data changes, and the
// animation results (instance joints, morphed vertices, actor poses, attachments and the
// actors' joint texture). The draw only reads what is left here.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <unordered_set>

#include <fmt/format.h>
#include <glm/matrix.hpp>

#include "app/log.h"
#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "render/builtin_shaders.h"
#include "render/model.h"
#include "render/scene_renderer.h"

namespace render {

namespace {

using engine::world::Actor;
using engine::world::Instances;
using engine::world::World;

constexpr uint64_t kBufferFloor = 1024;
constexpr size_t kMaxDrawJoints = 128;
constexpr float kMorphThreshold = 1e-5f;
constexpr float kLookThreshold = 1e-4f;
constexpr size_t kInstanceFloats = 8;

// max(1024, the smallest power of two holding `need` bytes): buffers grow in steps and are reused.
uint64_t buffer_capacity(uint64_t need) { return std::max(kBufferFloor, std::bit_ceil(need)); }

template <typename T>
std::span<const uint8_t> bytes_of(std::span<const T> list) {
    return {reinterpret_cast<const uint8_t*>(list.data()), list.size_bytes()};
}

const Model* loaded_model(const World& world, uint64_t id) {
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

// Placement of an actor: translation, a turn of yaw about +Y and a uniform scale.
glm::mat4 placement(const Actor& actor) {
    const float co = std::cos(float(actor.yaw)), si = std::sin(float(actor.yaw)), k = float(actor.scale);
    return glm::mat4(glm::vec4(co * k, 0, -si * k, 0), glm::vec4(0, k, 0, 0), glm::vec4(si * k, 0, co * k, 0),
                     glm::vec4(float(actor.x), float(actor.y), float(actor.z), 1));
}

// The joint texture of `width` x `height` texels, made anew only when its size changes; null
// when it could not be made (a size that failed once is not asked for again).
const GpuTexture* joint_texture_of(GpuDevice& device, std::optional<GpuTexture>& texture, uint32_t width,
                                   uint32_t height, std::optional<std::pair<uint32_t, uint32_t>>& failed_size,
                                   const std::vector<std::string>& owner_names, engine::world::ModIndex owner,
                                   std::string_view what) {
    if (!texture || texture->width != width || texture->height != height) {
        if (failed_size && *failed_size == std::pair{width, height}) return nullptr;
        auto made = device.create_texture(width, height, {TextureFormat::Rgba32Float}, kUsageSampler, false, false);
        if (!made) {
            app::log_problem(owner_tag(owner_names, owner), fmt::format("{}: {}", what, made.error()));
            failed_size = std::pair{width, height};
            texture.reset();
            return nullptr;
        }
        failed_size.reset();
        texture = std::move(*made);
    }
    return &*texture;
}

// The instances' clip state as their poses were last computed from it.
bool same_clocks(const std::vector<std::pair<uint32_t, float>>& posed, const std::vector<Instances::Animation>& anim) {
    if (posed.size() != anim.size()) return false;
    for (size_t i = 0; i < anim.size(); ++i)
        if (posed[i].first != clip_index(anim[i].clip_index()) || !(posed[i].second == anim[i].time)) return false;
    return true;
}

bool same_owner(const std::weak_ptr<const Model>& a, const std::shared_ptr<const Model>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

base::Status SceneRenderer::sync_world(GpuDevice& device, const World& world) {
    sync_models(device, world);
    sync_textures(device, world);
    sync_shaders(device, world);
    sync_instance_sets(device, world);
    sync_morphs(device, world);
    sync_poses(device, world);
    return {};
}

void SceneRenderer::sync_models(GpuDevice& device, const World& world) {
    model_cache.resize(world.models.size());
    model_failed.resize(world.models.size(), false);
    for (size_t i = 0; i < world.models.size(); ++i) {
        const Model* model = loaded_model(world, i);
        if (!model) {
            model_cache[i].reset();
            model_failed[i] = false;
            continue;
        }
        if (model_cache[i] || model_failed[i]) continue;
        auto textures = device.upload_model_images(model->images);
        auto primitives = textures ? device.upload_model_meshes(model->primitives) : base::Result<std::vector<GpuPrimitive>>();
        if (!textures || !primitives) {
            const std::string& error = !textures ? textures.error() : primitives.error();
            app::log_problem(owner_tag(owner_names, world.models[i].owner), fmt::format("model {}: {}", i, error));
            model_failed[i] = true;
            continue;
        }
        model_cache[i] = GpuModel{std::move(*primitives), std::move(*textures)};
    }
}

void SceneRenderer::sync_textures(GpuDevice& device, const World& world) {
    texture_cache.resize(world.textures.size());
    for (size_t i = 0; i < world.textures.size(); ++i) {
        const engine::world::TextureEntry& entry = world.textures[i];
        std::optional<CachedTexture>& cached = texture_cache[i];
        if (entry.free) {
            cached.reset();
            continue;
        }
        if (cached && cached->version == entry.version) continue;
        const size_t bytes = size_t(entry.width) * entry.height * 4;
        auto made = entry.pixels.size() < bytes
                        ? base::Result<GpuTexture>(base::fail(fmt::format(
                              "{} bytes of pixels for a {}x{} texture", entry.pixels.size(), entry.width, entry.height)))
                        : device.create_texture(entry.width, entry.height, {TextureFormat::Rgba8}, kUsageSampler,
                                                true, false);
        if (!made) {
            // This version is not tried again; a later version is.
            app::log_problem(owner_tag(owner_names, entry.owner), fmt::format("texture {}: {}", i, made.error()));
            cached = CachedTexture{entry.version, GpuTexture{}};
            continue;
        }
        device.queue_texture_upload(*made, {0, 0, made->width, made->height},
                                    std::span(entry.pixels).first(bytes), false);
        // The old texture goes only now that its successor exists.
        cached = CachedTexture{entry.version, std::move(*made)};
    }
}

void SceneRenderer::sync_shaders(GpuDevice& device, const World& world) {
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
        auto built = create_surface_pipeline(
            device, entry.vertex ? std::string_view(*entry.vertex) : builtin_shaders::default_vertex(),
            entry.fragment ? std::string_view(*entry.fragment) : builtin_shaders::pbr_fragment(),
            device.color_format(), device.msaa(), false);
        if (!built) {
            app::log_problem(tag, built.error());
            cached.state = CachedShader::State::Failed;
            continue;
        }
        app::clear_problem(tag);
        cached.state = CachedShader::State::Built;
        cached.program = std::move(*built);
    }
}

void SceneRenderer::sync_instance_sets(GpuDevice& device, const World& world) {
    seen_ids_.clear();
    for (const engine::world::Owned& owned : world.instance_sets) {
        const auto held = engine::world::read_object<Instances>(owned.value);
        if (!held) continue;
        const Instances& set = **held;
        seen_ids_.push_back(set.id);
        if (set.model >= model_cache.size() || !model_cache[set.model]) continue;
        InstanceGpu& gpu = instance_cache[set.id];
        gpu.model = set.model;

        if (set.version != gpu.version) {
            const size_t count = set.data.size() / kInstanceFloats;
            const uint64_t need = uint64_t(count) * kInstancePitch;
            gpu.version = set.version;
            gpu.count = 0;
            if (!gpu.buffer || gpu.buffer->size < need) {
                auto made = device.create_buffer(BufferUsage::Vertex, buffer_capacity(need));
                if (!made) {
                    // Without a buffer the set is not drawn until its data changes again.
                    app::log_problem(owner_tag(owner_names, owned.owner), fmt::format("instance buffer: {}", made.error()));
                    gpu.buffer.reset();
                    continue;
                }
                gpu.buffer = std::move(*made);
            }
            if (count > 0)
                device.queue_buffer_upload(*gpu.buffer, bytes_of(std::span(set.data).first(count * kInstanceFloats)),
                                           true);
            gpu.count = uint32_t(count);
        }

        // Per-instance poses, one joint-texture row each.
        const Model* model = loaded_model(world, set.model);
        if (set.clips.empty() || gpu.count == 0 || !model) continue;
        // Every instance poses the same model, so every row has the joint count of the last.
        const size_t joints = std::min(model->joint_count(), kMaxDrawJoints);
        if (joints == 0 || set.anim.empty()) continue;
        const uint32_t width = uint32_t(4 * joints), height = uint32_t(set.anim.size());
        const std::shared_ptr<const Model>& shared = world.models[set.model].model;
        // Clocks that stood still since the last upload leave the texture as it is.
        if (gpu.joint_texture && gpu.joint_texture->width == width && gpu.joint_texture->height == height &&
            same_owner(gpu.posed_model, shared) && same_clocks(gpu.posed_clocks, set.anim))
            continue;
        const GpuTexture* texture = joint_texture_of(device, gpu.joint_texture, width, height, gpu.failed_joint_size,
                                                     owner_names, owned.owner, "instance joint texture");
        if (!texture) continue;
        // The poses go straight into the staging area, row by row.
        const size_t row_bytes = joints * sizeof(glm::mat4);
        const std::span<uint8_t> rows =
            device.stage_texture_upload(*texture, {0, 0, width, height}, row_bytes * height, true);
        gpu.posed_model = shared;
        gpu.posed_clocks.resize(set.anim.size());
        for (size_t i = 0; i < set.anim.size(); ++i) {
            const Instances::Animation& anim = set.anim[i];
            const uint32_t clip = clip_index(anim.clip_index());
            model->skeleton_pose(clip, anim.time, std::nullopt, 1.0f, {}, {}, {}, LookAtTarget{}, {}, scratch_pose_);
            std::memcpy(rows.data() + i * row_bytes, scratch_pose_.joint_matrices.data(), row_bytes);
            gpu.posed_clocks[i] = {clip, anim.time};
        }
    }
    std::sort(seen_ids_.begin(), seen_ids_.end());
    std::erase_if(instance_cache, [&](const auto& entry) {
        return !std::binary_search(seen_ids_.begin(), seen_ids_.end(), entry.first);
    });
}

void SceneRenderer::sync_morphs(GpuDevice& device, const World& world) {
    std::unordered_set<MorphKey, MorphKeyHash> seen;
    std::vector<Vertex> morphed;
    std::vector<float> weights;
    for (const engine::world::Owned& owned : world.actors) {
        const auto held = engine::world::read_object<Actor>(owned.value);
        if (!held) continue;
        const Actor& actor = **held;
        const Model* model = loaded_model(world, actor.model);
        if (!model || std::none_of(model->primitives.begin(), model->primitives.end(),
                                   [](const ModelPrimitive& p) { return !p.morph_targets.empty(); }))
            continue;
        // Clip indices point into the actor's own pose model once it has loaded clips.
        const NodeMorphWeights animated = actor.pose_model(*model).node_morph_weights(
            actor.pose_clip(), float(actor.time), actor.pose_fade(), float(actor.blend));
        for (size_t k = 0; k < model->primitives.size(); ++k) {
            const ModelPrimitive& primitive = model->primitives[k];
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
                for (const MorphDelta& delta : primitive.morph_targets[t].deltas) {
                    if (delta.vertex >= morphed.size()) continue;
                    morphed[delta.vertex].position += w * delta.position;
                    morphed[delta.vertex].normal += w * delta.normal;
                }
            }
            const MorphKey key{actor.id, k};
            seen.insert(key);
            const uint64_t need = uint64_t(morphed.size()) * sizeof(Vertex);
            auto cached = morph_cache.find(key);
            if (cached == morph_cache.end() || cached->second.size < need) {
                const uint64_t capacity = buffer_capacity(need);
                if (const auto failed = morph_failed.find(key); failed != morph_failed.end() && failed->second == capacity)
                    continue;
                auto made = device.create_buffer(BufferUsage::Vertex, capacity);
                if (!made) {
                    app::log_problem(owner_tag(owner_names, owned.owner), fmt::format("morph buffer: {}", made.error()));
                    morph_failed[key] = capacity;
                    if (cached != morph_cache.end()) morph_cache.erase(cached);
                    continue;
                }
                morph_failed.erase(key);
                cached = morph_cache.insert_or_assign(key, std::move(*made)).first;
            }
            device.queue_buffer_upload(cached->second, bytes_of(std::span<const Vertex>(morphed)), true);
        }
    }
    std::erase_if(morph_cache, [&](const auto& entry) { return !seen.contains(entry.first); });
    std::erase_if(morph_failed, [&](const auto& entry) { return !seen.contains(entry.first); });
}

void SceneRenderer::sync_poses(GpuDevice& device, const World& world) {
    // Last frame's entries are kept as spare nodes, so that their matrix lists are refilled
    // instead of allocated again for every actor every frame.
    for (auto it = pose_cache.begin(); it != pose_cache.end();) spare_poses_.push_back(pose_cache.extract(it++));
    skinned_ids_.clear();
    size_t widest = 0;
    engine::world::ModIndex widest_owner = 0, last_owner = 0;
    PoseInputs& in = pose_inputs_;
    in.attached.clear();
    for (size_t i = 0; i < world.actors.size(); ++i) {
        const auto held = engine::world::read_object<Actor>(world.actors[i].value);
        if (!held) continue;
        const Actor& actor = **held;
        const Model* model = loaded_model(world, actor.model);
        if (!model) continue;
        const glm::mat4 m = placement(actor);
        const glm::mat4 to_model = glm::inverse(m);

        actor.pose_rotations(in.rotations);
        LookAtTarget look;
        if (actor.look_target && actor.look_weight > kLookThreshold)
            look = {true, glm::vec3(to_model * glm::vec4(*actor.look_target, 1)), actor.look_weight};
        in.offsets.resize(actor.bone_offsets.size());
        const float unscale = 1.0f / std::max(std::abs(float(actor.scale)), 1e-6f);
        for (size_t k = 0; k < actor.bone_offsets.size(); ++k)
            in.offsets[k] = {actor.bone_offsets[k].first, actor.bone_offsets[k].second * unscale};
        in.chains.resize(actor.ik_targets.size());
        for (size_t k = 0; k < actor.ik_targets.size(); ++k) {
            const engine::world::IkTarget& t = actor.ik_targets[k];
            IkChain& chain = in.chains[k];
            chain.upper = t.upper;
            chain.middle = t.mid;
            chain.end = t.end;
            chain.target = glm::vec3(to_model * glm::vec4(t.target, 1));
            chain.pole = t.pole;
            chain.weight = t.weight;
        }
        actor.pose_layers(in.layers);

        // Clip indices point into the actor's own pose model once it has loaded clips.
        const Model& posed = actor.pose_model(*model);
        posed.skeleton_pose(actor.pose_clip(), float(actor.time), actor.pose_fade(), float(actor.blend), in.layers,
                            in.rotations, in.offsets, look, in.chains, scratch_pose_);

        // An id listed twice keeps the later actor's pose.
        auto found = pose_cache.find(actor.id);
        if (found == pose_cache.end()) {
            if (spare_poses_.empty()) {
                found = pose_cache.try_emplace(actor.id).first;
            } else {
                auto node = std::move(spare_poses_.back());
                spare_poses_.pop_back();
                node.key() = actor.id;
                found = pose_cache.insert(std::move(node)).position;
            }
        }
        ActorPose& entry = found->second;
        entry.model = actor.model;
        entry.model_matrix = m;
        entry.joint_row = 0;
        std::swap(entry.node_matrices, scratch_pose_.node_matrices);
        std::swap(entry.joint_matrices, scratch_pose_.joint_matrices);
        const size_t drawn = std::min(entry.joint_matrices.size(), kMaxDrawJoints);
        entry.joint_floats.resize(drawn * 16);
        if (drawn > 0) std::memcpy(entry.joint_floats.data(), entry.joint_matrices.data(), drawn * sizeof(glm::mat4));
        if (const size_t n = entry.joint_matrices.size(); n > 0) {
            if (n > widest) {
                widest = n;
                widest_owner = world.actors[i].owner;
            }
            last_owner = world.actors[i].owner;
            entry.joint_row = uint32_t(skinned_ids_.size());
            skinned_ids_.push_back(actor.id);
        }
        if (actor.attach) in.attached.push_back({i, actor.attach->parent});
    }
    // Only as many spare entries are kept as the frame had actors.
    spare_poses_.resize(std::min(spare_poses_.size(), pose_cache.size()));

    // Attachments in list order, each once: a parent attached earlier in the list has its
    // attached matrix by then, one attached later not yet.
    for (const PoseInputs::Attached& a : in.attached) {
        const auto held = engine::world::read_object<Actor>(world.actors[a.position].value);
        if (!held || !(*held)->attach) continue;
        const Actor& child = **held;
        const auto parent = pose_cache.find(a.parent);
        const auto self = pose_cache.find(child.id);
        if (parent == pose_cache.end() || self == pose_cache.end()) continue;
        const Model* parent_model = loaded_model(world, parent->second.model);
        if (!parent_model) continue;
        glm::mat4 bone(1);
        if (const auto node = parent_model->find_node(child.attach->bone);
            node && *node < parent->second.node_matrices.size())
            bone = parent->second.node_matrices[*node];
        self->second.model_matrix = parent->second.model_matrix * bone * self->second.model_matrix;
    }

    if (skinned_ids_.empty() || widest == 0) return;
    // Rows as wide as the widest skeleton, shorter ones zero-filled.
    const size_t stride = widest * 16;
    std::vector<float>& floats = joint_floats_;
    floats.resize(skinned_ids_.size() * stride);
    for (size_t r = 0; r < skinned_ids_.size(); ++r) {
        const auto& joints = pose_cache.at(skinned_ids_[r]).joint_matrices;
        float* row = floats.data() + r * stride;
        std::memcpy(row, &joints[0][0][0], joints.size() * sizeof(glm::mat4));
        std::fill(row + joints.size() * 16, row + stride, 0.0f);
    }
    const uint32_t width = uint32_t(std::min<size_t>(4 * widest, std::numeric_limits<uint32_t>::max()));
    const uint32_t height = uint32_t(std::min<size_t>(skinned_ids_.size(), std::numeric_limits<uint32_t>::max()));
    // Poses that did not change since the last upload leave the texture as it is.
    if (joint_texture && joint_texture->width == width && joint_texture->height == height && floats == uploaded_joints_)
        return;
    const engine::world::ModIndex owner = width > kMaxTextureSide ? widest_owner : last_owner;
    const GpuTexture* texture = joint_texture_of(device, joint_texture, width, height, joint_texture_failed, owner_names,
                                                 owner, "actors' joint texture");
    if (!texture) return;
    device.queue_texture_upload(*texture, {0, 0, width, height},
                                {reinterpret_cast<const uint8_t*>(floats.data()), floats.size() * sizeof(float)}, true);
    std::swap(uploaded_joints_, floats);
}

}  // namespace render
