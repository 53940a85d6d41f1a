#pragma once
// A 3D model ready to be placed in the World: nodes with rest transforms, drawable primitives
// with morph targets and materials, decoded images, a skin and animation clips. Poses, node
// matrices and morph weights are computed from it; it holds no GPU object.
//
// Where each part lives:
//   model_gltf.cpp    `load_gltf`: a glTF file read into a Model; its byte size
//   model_mesh.cpp    `from_mesh`: a Model made from vertex and index lists
//   model_pose.cpp    poses, node and joint matrices, morph weights, the collider
//   model_clips.cpp   sampling clips and their keyframes
//   model_math.h      the vector and quaternion helpers the poses and clips use
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/core/collider.h"

namespace engine::core {

// The 80-byte vertex of model primitives, script meshes and GPU vertex buffers.
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 joints{0.0f};  // joint indices, as floats
    glm::vec4 weights{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec4 color{1.0f};
};
static_assert(sizeof(Vertex) == 80);

// A node's local transform; its matrix is translation x rotation x scale.
struct alignas(16) NodeTransform {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // stored x, y, z, w
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};

    glm::mat4 matrix() const;
};

using Pose = std::vector<NodeTransform>;

struct ModelNode {
    std::optional<uint32_t> parent;
    NodeTransform transform;
    std::string name;
};

struct MorphDelta {
    uint32_t vertex;
    glm::vec3 position;
    glm::vec3 normal;
};
static_assert(sizeof(MorphDelta) == 28);

struct MorphTarget {
    std::string name;
    std::vector<MorphDelta> deltas;  // only the vertices the target moves
};

struct ModelPrimitive {
    std::optional<uint32_t> base_color_texture;
    std::optional<uint32_t> normal_texture;
    std::optional<uint32_t> metallic_roughness_texture;
    std::optional<uint32_t> occlusion_texture;
    std::optional<uint32_t> emissive_texture;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // a triangle list, every index below the vertex count
    std::vector<MorphTarget> morph_targets;
    std::vector<float> weights;
    uint32_t node = 0;
    glm::vec4 base_color_factor{1.0f};
    float normal_scale = 1.0f;
    float metallic = 1.0f;
    float roughness = 1.0f;
    float occlusion_strength = 1.0f;
    glm::vec3 emissive_factor{0.0f};
    float alpha_cutoff = 0.0f;
    bool skinned = false;
    bool double_sided = true;
    bool alpha_blend = false;
};

struct ModelImage {
    std::vector<uint8_t> pixels;  // RGBA8
    uint32_t width = 0;
    uint32_t height = 0;
};

struct ModelSkin {
    std::vector<uint32_t> joints;  // node indices
    std::vector<glm::mat4> inverse_bind;
};

struct TranslationKeys {
    std::vector<glm::vec3> values;
};
struct RotationKeys {
    std::vector<glm::quat> values;
};
struct ScaleKeys {
    std::vector<glm::vec3> values;
};
struct WeightKeys {
    std::vector<float> weights;  // key k: weights[k * per_key ...]
    uint32_t per_key = 0;
};
using ChannelValues = std::variant<TranslationKeys, RotationKeys, ScaleKeys, WeightKeys>;

struct ClipChannel {
    std::vector<float> times;
    ChannelValues values;
    uint32_t node = 0;
    bool step = false;
};

struct AnimationClip {
    std::string name;
    std::vector<ClipChannel> channels;
    float duration = 0.0f;
};

struct PoseLayer {
    std::optional<std::string> mask;
    uint32_t clip = 0;
    float time = 0.0f;
    float weight = 0.0f;
    bool additive = false;
};

struct BoneRotation {
    std::string bone;
    glm::quat rotation;
};

struct BoneOffset {
    std::string bone;
    glm::vec3 offset;
};

struct LookAtTarget {
    bool enabled = false;
    glm::vec3 target{0.0f};
    float weight = 0.0f;
};

struct IkChain {
    std::string upper, middle, end;
    glm::vec3 target{0.0f};
    glm::vec3 pole{0.0f};
    float weight = 0.0f;
};

// The clip fading out of a cross-fade, with its own time.
struct CrossFade {
    uint32_t clip = 0;
    float time = 0.0f;
};

struct SkeletonPose {
    std::vector<glm::mat4> node_matrices;
    std::vector<glm::mat4> joint_matrices;
};

using NodeMorphWeights = std::unordered_map<uint32_t, std::vector<float>>;

// The collider of a model, built once on first request; copies start unbuilt.
class LazyCollider {
public:
    LazyCollider() = default;
    LazyCollider(const LazyCollider&) : LazyCollider() {}
    LazyCollider& operator=(const LazyCollider&) { cell_ = std::make_unique<Cell>(); return *this; }
    LazyCollider(LazyCollider&&) noexcept = default;
    LazyCollider& operator=(LazyCollider&&) noexcept = default;

    template <typename Build>
    const Collider& get(Build&& build) const {
        std::call_once(cell_->once, [&] { cell_->collider = build(); });
        return *cell_->collider;
    }
    bool built() const { return cell_->collider.has_value(); }

private:
    struct Cell {
        std::once_flag once;
        std::optional<Collider> collider;
    };
    std::unique_ptr<Cell> cell_ = std::make_unique<Cell>();
};

struct Keyframes {
    size_t first = 0;
    size_t second = 0;
    float factor = 0.0f;
};

namespace model {

// The two keys around `time` and the factor between them; times are expected ascending.
Keyframes find_keyframes(std::span<const float> times, float time);

// The rotation part of a matrix, its scale removed.
glm::quat matrix_rotation(const glm::mat4& matrix);

}  // namespace model

class Model {
public:
    std::vector<ModelNode> nodes;
    std::vector<uint32_t> order;  // every node reachable from a root, once each, parents first
    std::vector<ModelPrimitive> primitives;
    std::vector<AnimationClip> clips;
    std::vector<ModelImage> images;
    std::optional<ModelSkin> skin;
    float size = 1.0f;
    float top = 1.0f;

    // A glTF 2.0 file, JSON or binary, with its buffers and images. The file and each of its
    // buffers and images may hold kMaxFileBytes; external ones are read only when their real
    // location lies inside `root` (the model's own folder when empty). An image decodes only
    // within kMaxImageSide a side and the running script's memory budget. A file whose JSON
    // nests deeper than kMaxJsonDepth arrays and objects is refused before it is parsed.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
    static constexpr int kMaxImageSide = 8192;
    static constexpr std::size_t kMaxJsonDepth = 256;
    static base::Result<Model> load_gltf(const std::filesystem::path& path, const std::filesystem::path& root = {});
    // What the model holds in memory, roughly: its vertices, indices, morph deltas and pixels.
    std::size_t byte_size() const;
    // One node and one primitive; normals generated where the mesh gave none.
    static Model from_mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices);

    void sample_clip(uint32_t clip, float time, Pose& pose) const;
    void sample_clip_weights(uint32_t clip, float time, NodeMorphWeights& weights) const;

    std::optional<uint32_t> find_node(std::string_view name) const;
    std::vector<glm::mat4> rest_node_matrices() const;
    // Overwrites the entries of the nodes in `order`; the others keep what the caller put there.
    void pose_node_matrices(const Pose& pose, std::vector<glm::mat4>& out) const;
    Pose sample_blended_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                             std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations) const;
    SkeletonPose skeleton_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                               std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations,
                               std::span<const BoneOffset> offsets, const LookAtTarget& look_at,
                               std::span<const IkChain> chains) const;
    // The same into `out`, whose lists keep their capacity from call to call.
    void skeleton_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                       std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations,
                       std::span<const BoneOffset> offsets, const LookAtTarget& look_at,
                       std::span<const IkChain> chains, SkeletonPose& out) const;
    // A clip's skinning matrices alone, without fade, layers or procedural bones, written into
    // `joints` (the first joints.size() of them), the node matrices into `nodes`: a row posed
    // straight where it is uploaded.
    void clip_joint_matrices(uint32_t clip, float time, std::vector<glm::mat4>& nodes,
                             std::span<glm::mat4> joints) const;
    // Skinning matrices: one per joint that has an inverse bind matrix.
    size_t joint_count() const;
    std::vector<glm::mat4> joint_matrices(std::span<const glm::mat4> node_matrices) const;
    void joint_matrices(std::span<const glm::mat4> node_matrices, std::vector<glm::mat4>& out) const;
    // The first out.size() of them (at most joint_count()).
    void joint_matrices(std::span<const glm::mat4> node_matrices, std::span<glm::mat4> out) const;
    NodeMorphWeights node_morph_weights(uint32_t clip, float time, std::optional<CrossFade> fade, float blend) const;

    const Collider& collider() const;
    bool collider_built() const { return collider_.built(); }

private:
    Pose rest_pose() const;
    NodeMorphWeights default_morph_weights() const;
    Collider build_collider() const;

    LazyCollider collider_;
};

}  // namespace engine::core
