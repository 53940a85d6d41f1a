// Poses, node matrices, look-at, two-bone IK, skinning matrices, morph weights and the
// rest-pose collider.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Set where the compiler has both the target attribute and __builtin_cpu_supports, so one function
// can use AVX while the rest of the build does not require it.
#define MORVIC_AVX_PRODUCTS 1
#endif

#include "base/text.h"
#include "engine/core/model.h"
#include "engine/core/model_math.h"

namespace engine::core {
namespace {

// Besides weights, this is also the shortest bone length that the IK accepts.
constexpr float kWeightThreshold = 1e-4f;
// Compared with a squared length, so offsets up to 1e-5 units long are skipped.
constexpr float kOffsetThreshold = 1e-10f;
// In radians, about 63 degrees to either side; the pitch limit below is about 34 degrees.
constexpr float kYawLimit = 1.1f;
constexpr float kPitchLimit = 0.6f;
// Keeps an IK chain just short of straight, where the direction of its bend would be lost.
constexpr float kReachFactor = 0.999f;
constexpr float kMinReachAddend = 0.001f;
// Compared with the squared length of the pole's sideways part, so it corresponds to a length of
// about 0.003.
constexpr float kPoleDegeneracy = 1e-5f;
constexpr float kPoleAxisSwitch = 0.9f;
constexpr float kFullIkWeight = 0.9999f;
// The two shares add up to 1, so that neck and head together make the whole turn.
constexpr float kNeckShare = 0.35f;
constexpr float kHeadShare = 0.65f;

const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

glm::vec3 position_of(const glm::mat4& m) { return glm::vec3(m[3]); }

// After the last occurrence of `separator`, or nothing when the name has none.
std::optional<std::string_view> after_last(std::string_view name, char separator) {
    // The last separator counts: "a_b_arm" gives "arm". A name that ends in the separator gives an
    // empty part, which cannot match a query that has text.
    const size_t at = name.rfind(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return name.substr(at + 1);
}

// Equal after folding A to Z onto a to z, without lowered copies: posing looks bones up by
// name for every actor every frame.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Setting bit 0x20 maps A to Z onto a to z but also pairs other characters, such as '['
        // with '{'. The next line therefore accepts a difference only between letters. Bytes
        // outside ASCII must be equal.
        if (x != y && (x | 0x20) != (y | 0x20)) return false;
        if (x != y && !((x | 0x20) >= 'a' && (x | 0x20) <= 'z')) return false;
    }
    return true;
}

// a x b, summed in the order of glm's product so that both give the same floats.
void multiply(const glm::mat4& a, const glm::mat4& b, glm::mat4& out) {
#if defined(__SSE2__) || defined(_M_X64)
    const float* pa = &a[0][0];
    const float* pb = &b[0][0];
    float* po = &out[0][0];
    const __m128 a0 = _mm_loadu_ps(pa), a1 = _mm_loadu_ps(pa + 4), a2 = _mm_loadu_ps(pa + 8), a3 = _mm_loadu_ps(pa + 12);
    for (int c = 0; c < 4; ++c) {
        // Matrices are stored by column. Column c of the result is the four columns of a, weighted
        // by the four values in column c of b.
        const float* col = pb + 4 * c;
        __m128 r = _mm_mul_ps(a0, _mm_set1_ps(col[0]));
        r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(col[1])));
        r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(col[2])));
        r = _mm_add_ps(r, _mm_mul_ps(a3, _mm_set1_ps(col[3])));
        _mm_storeu_ps(po + 4 * c, r);
    }
#else
    out = a * b;
#endif
}

#if MORVIC_AVX_PRODUCTS
// The same products and sums, in the same order, two columns at a time where the processor
// has the wider registers: skinning matrices are one product per joint, and most of a crowd's
// joints are skinned. Without FMA in the target the results are those of `multiply`.
__attribute__((target("avx"))) void multiply_wide(const glm::mat4& a, const glm::mat4& b, glm::mat4& out) {
    const float* pa = &a[0][0];
    const float* pb = &b[0][0];
    float* po = &out[0][0];
    // Each column of a is repeated in both halves of a register, so that one multiplication serves
    // two result columns.
    const __m256 a0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(pa)),
                 a1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(pa + 4)),
                 a2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(pa + 8)),
                 a3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(pa + 12));
    for (int c = 0; c < 4; c += 2) {
        const __m256 cols = _mm256_loadu_ps(pb + 4 * c);
        // The shuffles work within each half: 0x00 repeats value 0 of column c in the low half and
        // value 0 of column c + 1 in the high half. 0x55, 0xAA and 0xFF do the same for values 1,
        // 2 and 3.
        __m256 r = _mm256_mul_ps(a0, _mm256_shuffle_ps(cols, cols, 0x00));
        r = _mm256_add_ps(r, _mm256_mul_ps(a1, _mm256_shuffle_ps(cols, cols, 0x55)));
        r = _mm256_add_ps(r, _mm256_mul_ps(a2, _mm256_shuffle_ps(cols, cols, 0xAA)));
        r = _mm256_add_ps(r, _mm256_mul_ps(a3, _mm256_shuffle_ps(cols, cols, 0xFF)));
        _mm256_storeu_ps(po + 4 * c, r);
    }
}

bool wide_products() {
    // The processor is asked once, on the first call, and the answer is kept for the life of the
    // program.
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}
#endif

// parent x the matrix of `local` (translation x rotation x scale, glm's rotation matrix), into
// `out`. The local matrix's last row is 0, 0, 0, 1, so the terms it would add are zeros and the
// result is the full product's for finite matrices.
MORVIC_HOT_INLINE void place_node(const glm::mat4& parent, const NodeTransform& local, glm::mat4& out) {
#if defined(__SSE2__) || defined(_M_X64)
    // The formula below yields a pure rotation only for a unit quaternion; nothing is normalised
    // here.
    const glm::quat& q = local.rotation;
    const float qxx = q.x * q.x, qyy = q.y * q.y, qzz = q.z * q.z;
    const float qxz = q.x * q.z, qxy = q.x * q.y, qyz = q.y * q.z;
    const float qwx = q.w * q.x, qwy = q.w * q.y, qwz = q.w * q.z;
    const glm::vec3 s = local.scale;
    // m[c] is column c of the rotation, scaled by component c of the scale. Scaling whole columns
    // applies the scale before the rotation.
    const float m[3][3] = {{(1.0f - 2.0f * (qyy + qzz)) * s.x, (2.0f * (qxy + qwz)) * s.x, (2.0f * (qxz - qwy)) * s.x},
                           {(2.0f * (qxy - qwz)) * s.y, (1.0f - 2.0f * (qxx + qzz)) * s.y, (2.0f * (qyz + qwx)) * s.y},
                           {(2.0f * (qxz + qwy)) * s.z, (2.0f * (qyz - qwx)) * s.z, (1.0f - 2.0f * (qxx + qyy)) * s.z}};
    const float* pa = &parent[0][0];
    float* po = &out[0][0];
    const __m128 a0 = _mm_loadu_ps(pa), a1 = _mm_loadu_ps(pa + 4), a2 = _mm_loadu_ps(pa + 8), a3 = _mm_loadu_ps(pa + 12);
    for (int c = 0; c < 3; ++c) {
        __m128 r = _mm_mul_ps(a0, _mm_set1_ps(m[c][0]));
        r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(m[c][1])));
        r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(m[c][2])));
        _mm_storeu_ps(po + 4 * c, r);
    }
    const glm::vec3 t = local.translation;
    __m128 r = _mm_mul_ps(a0, _mm_set1_ps(t.x));
    r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(t.y)));
    r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(t.z)));
    // The translation column has 1 as its last value, so the parent's own translation is added
    // without a weight.
    _mm_storeu_ps(po + 12, _mm_add_ps(r, a3));
#else
    out = parent * local.matrix();
#endif
}

// Working arrays of one thread's posing, kept between calls: the renderer poses every actor
// and instance each frame, and allocating these per call cost more than the arithmetic.
struct PoseScratch {
    // Three separate poses, because they are in use at the same time: the result, the clip being
    // faded out and the layer being mixed in. blend_pose receives the first as its output, so it
    // must use only the other two as working space.
    Pose pose, fade, layer;
    std::vector<uint8_t> in_set;
    // Lent to LazyMatrices for its stamps and its walk to the root.
    std::vector<uint32_t> computed, changed, newest, path;
    // The jobs hold pointers into the poses, so they are valid only until a pose is resized.
    std::vector<model::RotationJob> turns;
};

PoseScratch& scratch() {
    // Calls on one thread share these arrays, so nothing in them may be relied on after the next
    // posing call.
    thread_local PoseScratch s;
    return s;
}

// One matrix per node: those of `order` are written by the pose; only the others need their identity.
void size_node_matrices(const Model& m, std::vector<glm::mat4>& world) {
    // Equal counts are taken to mean that `order` covers every node. Old matrices may then stay in
    // place, since each of them is overwritten.
    if (m.order.size() == m.nodes.size()) world.resize(m.nodes.size());
    else world.assign(m.nodes.size(), glm::mat4(1.0f));
}

// Sampling starts from this pose, so whatever a clip does not write keeps its rest value.
void fill_rest(const Model& m, Pose& pose) {
    pose.resize(m.nodes.size());
    for (size_t n = 0; n < m.nodes.size(); ++n) pose[n] = m.nodes[n].transform;
}

// The pose of step 1 to 5 of a skeleton pose: clip, cross-fade, layers, bone rotations.
void blend_pose(const Model& m, uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations, Pose& pose,
                PoseScratch& work) {
    // The steps build on each other: the cross-fade needs the sampled clip, layers go on top of
    // the faded pose, and bone rotations come last, so that no layer can overwrite them.
    fill_rest(m, pose);
    m.sample_clip(clip, time, pose);
    if (fade) {
        Pose& from = work.fade;
        fill_rest(m, from);
        m.sample_clip(fade->clip, fade->time, from);
        std::vector<model::RotationJob>& turns = work.turns;
        turns.clear();
        for (size_t n = 0; n < pose.size(); ++n) {
            // Rotations are only queued here and then interpolated in one batch, written back over
            // the pose's own. Neither pose may be resized before that batch has run.
            turns.push_back({&from[n].rotation.x, &pose[n].rotation.x, blend, &pose[n].rotation.x});
            // blend is the share of the new clip: at 0.25, an old value of 2 and a new value of 6
            // give 2 * 0.75 + 6 * 0.25 = 3.
            pose[n].translation = from[n].translation * (1.0f - blend) + pose[n].translation * blend;
            pose[n].scale = from[n].scale * (1.0f - blend) + pose[n].scale * blend;
        }
        model::interpolate(turns, false);
    }
    for (const PoseLayer& layer : layers) {
        const float w = std::clamp(layer.weight, 0.0f, 1.0f);
        // Written as a negation so that a weight that is not a number is skipped too.
        if (!(w > kWeightThreshold)) continue;
        std::vector<uint8_t>& in_set = work.in_set;
        in_set.assign(m.nodes.size(), 1);
        // A layer without a mask, or with a mask that names no node, covers the whole skeleton.
        // Otherwise it covers the named node and its descendants.
        if (const auto mask = layer.mask ? m.find_node(*layer.mask) : std::nullopt) {
            in_set.assign(m.nodes.size(), 0);
            in_set[*mask] = 1;
            // One pass is enough because `order` puts parents before children: a parent's
            // membership is settled when its child asks for it.
            for (uint32_t n : m.order)
                if (m.nodes[n].parent && in_set[*m.nodes[n].parent]) in_set[n] = 1;
        }
        Pose& sampled = work.layer;
        fill_rest(m, sampled);
        m.sample_clip(layer.clip, layer.time, sampled);
        for (size_t n = 0; n < pose.size(); ++n) {
            if (!in_set[n]) continue;
            const NodeTransform& rest = m.nodes[n].transform;
            NodeTransform& p = pose[n];
            // An additive layer contributes only its difference from the rest pose. With a rest
            // value of 1.0, a sampled value of 1.5 and a weight of 0.5 it adds 0.25 to whatever
            // the pose holds.
            if (layer.additive) {
                p.translation += (sampled[n].translation - rest.translation) * w;
                // conjugate(rest) * sampled is the turn that leads from rest to the sample. The
                // slerp from identity takes the weighted part of it, which is then applied in the
                // node's own axes.
                p.rotation = model::normalise(
                    p.rotation * model::slerp(kIdentity, glm::conjugate(rest.rotation) * sampled[n].rotation, w));
                p.scale += (sampled[n].scale - rest.scale) * w;
            } else {
                // A layer that is not additive pulls the pose towards its sample and replaces it
                // at weight 1. Later layers work on the result of earlier ones.
                p.rotation = model::slerp(p.rotation, sampled[n].rotation, w);
                p.translation = p.translation * (1.0f - w) + sampled[n].translation * w;
                p.scale = p.scale * (1.0f - w) + sampled[n].scale * w;
            }
        }
    }
    // Multiplied on the right, so each rotation turns the bone about its own axes. Several entries
    // for one bone add up in list order, and names that match no node are ignored.
    for (const BoneRotation& r : rotations)
        if (const auto bone = m.find_node(r.bone)) pose[*bone].rotation = model::normalise(pose[*bone].rotation * r.rotation);
}

// Node matrices computed only where they are read: the later steps of posing change a few
// nodes and read a few others, and computing every matrix before and after each change cost
// most of a look-at or an IK chain. Changes and computations are stamped from one clock; a
// matrix is stale when the node or one of its ancestors changed after it was computed, and
// every node of `order` starts stale. Nodes outside `order` are never computed and keep what
// the caller put there, as with a full computation, which this matches exactly.
class LazyMatrices {
public:
    // `world` must already have one matrix per node, because entries are read and written by
    // index. Pose and matrices are held by reference and must outlive this object. With changed at
    // 1 and computed at 0, every node in `order` starts stale.
    LazyMatrices(const Model& m, const Pose& pose, std::vector<glm::mat4>& world, PoseScratch& work)
        : m_(m), pose_(pose), world_(world), computed_(work.computed), changed_(work.changed), newest_(work.newest),
          path_(work.path) {
        computed_.assign(m.nodes.size(), kOutsideOrder);
        changed_.assign(m.nodes.size(), 1);
        for (uint32_t n : m.order) computed_[n] = 0;
    }

    // Call this after every edit of the node's pose and before the next read. Only the node itself
    // is stamped; its descendants are found stale when the path above them is examined.
    void change(uint32_t node) { changed_[node] = ++clock_; }

    const glm::mat4& at(uint32_t node) {
        if (computed_[node] == kOutsideOrder) return world_[node];
        path_.clear();
        // The path is collected from the node up to its root and then walked backwards, because a
        // matrix can only be computed from an up-to-date parent.
        for (uint32_t k = node;;) {
            path_.push_back(k);
            const auto parent = m_.nodes[k].parent;
            if (!parent) break;
            k = *parent;
        }
        uint32_t newest = 0;
        for (size_t i = path_.size(); i-- > 0;) {
            const uint32_t k = path_[i];
            // The latest change on the way down decides. If a parent changed at 5 and its child
            // was computed at 3, the child is stale even though its own change stamp is older. A
            // child computed at 7 is left alone.
            newest = std::max(newest, changed_[k]);
            if (computed_[k] < newest) compute(k);
        }
        return world_[node];
    }

    // Brings every matrix up to date, parents first.
    void finish() {
        // The same test as in `at`, done for all nodes in one pass. Each node takes over its
        // parent's newest change, so parents must come first in `order`.
        newest_.assign(m_.nodes.size(), 0);
        for (uint32_t n : m_.order) {
            const auto parent = m_.nodes[n].parent;
            newest_[n] = std::max(parent ? newest_[*parent] : 0u, changed_[n]);
            if (computed_[n] < newest_[n]) compute(n);
        }
    }

private:
    // Larger than any stamp the clock reaches in practice, so the staleness tests never pick such
    // a node.
    static constexpr uint32_t kOutsideOrder = UINT32_MAX;

    void compute(uint32_t n) {
        const auto parent = m_.nodes[n].parent;
        // The parent's matrix is used as it stands; both callers have brought it up to date by
        // now.
        if (parent) place_node(world_[*parent], pose_[n], world_[n]);
        else world_[n] = pose_[n].matrix();
        // Taken after the matrix is written, so it is newer than every change made so far.
        computed_[n] = ++clock_;
    }

    const Model& m_;
    const Pose& pose_;
    std::vector<glm::mat4>& world_;
    std::vector<uint32_t>& computed_;
    std::vector<uint32_t>& changed_;
    std::vector<uint32_t>& newest_;
    std::vector<uint32_t>& path_;
    // Equal to the initial change stamps, so the first change or computation gets 2 and counts as
    // later than the starting state.
    uint32_t clock_ = 1;
};

}  // namespace

// Translation x rotation x scale: scaling the rotation's columns applies the scale first.
// place_node writes out the same product, so the two must be changed together.
glm::mat4 NodeTransform::matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

// Normalising the columns strips the scale: (0, 2, 0) becomes (0, 1, 0). A column scaled to zero
// has no direction left and is replaced by the matching coordinate axis, so that the quaternion
// can still be formed.
glm::quat model::matrix_rotation(const glm::mat4& m) {
    const glm::vec3 fallback[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glm::mat3 r;
    for (int c = 0; c < 3; ++c) {
        const glm::vec3 axis = normalise(glm::vec3(m[c]));
        r[c] = glm::dot(axis, axis) > 0.0f ? axis : fallback[c];
    }
    return normalise(glm::quat_cast(r));
}

// A full match anywhere wins over a match of a name's last part, and among equals the lowest index
// wins. "head" finds "Head" first and otherwise "rig:Head" or "rig_head". "left_arm" does not find
// "rig_left_arm", whose last part is only "arm".
std::optional<uint32_t> Model::find_node(std::string_view name) const {
    // Only the query is trimmed; node names are compared as stored. A blank query finds nothing
    // rather than a node without a name.
    const std::string_view query = base::trim_unicode(name);
    if (query.empty()) return std::nullopt;
    for (uint32_t n = 0; n < nodes.size(); ++n)
        if (same_ignoring_case(nodes[n].name, query)) return n;
    // Lowering both sides leaves the separators where they are, so the parts after them can
    // be compared ignoring case without a lowered copy of every name.
    auto matches = [&](std::optional<std::string_view> part) {
        return part && same_ignoring_case(*part, query);
    };
    for (uint32_t n = 0; n < nodes.size(); ++n)
        if (matches(after_last(nodes[n].name, ':')) || matches(after_last(nodes[n].name, '_'))) return n;
    return std::nullopt;
}

Pose Model::rest_pose() const {
    Pose pose;
    fill_rest(*this, pose);
    return pose;
}

// Nodes outside `order` keep the matrix that `out` already holds, and `out` may be longer than the
// node list. Each parent must come before its children in `order`, because its finished matrix is
// read here.
void Model::pose_node_matrices(const Pose& pose, std::vector<glm::mat4>& out) const {
    if (out.size() < nodes.size()) out.resize(nodes.size(), glm::mat4(1.0f));
    const NodeTransform identity;
    for (uint32_t n : order) {
        // A pose shorter than the node list is allowed; the nodes past its end get a default
        // transform.
        const NodeTransform& local = n < pose.size() ? pose[n] : identity;
        const auto parent = nodes[n].parent;
        if (parent) place_node(out[*parent], local, out[n]);
        else out[n] = local.matrix();
    }
}

std::vector<glm::mat4> Model::rest_node_matrices() const {
    // Nodes that `order` leaves out stay at identity.
    std::vector<glm::mat4> out(nodes.size(), glm::mat4(1.0f));
    pose_node_matrices(rest_pose(), out);
    return out;
}

Pose Model::sample_blended_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                                std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations) const {
    Pose pose;
    // The result goes into a pose of its own, so the caller keeps it when the shared working
    // arrays are used again.
    blend_pose(*this, clip, time, fade, blend, layers, rotations, pose, scratch());
    return pose;
}

SkeletonPose Model::skeleton_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                                  std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations,
                                  std::span<const BoneOffset> offsets, const LookAtTarget& look_at,
                                  std::span<const IkChain> chains) const {
    SkeletonPose out;
    skeleton_pose(clip, time, fade, blend, layers, rotations, offsets, look_at, chains, out);
    return out;
}

// After blending, bone offsets, the look-at and the IK chains edit the pose in that order, each
// reading matrices that include the earlier edits. Joint matrices come last, from the final node
// matrices.
void Model::skeleton_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                          std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations,
                          std::span<const BoneOffset> offsets, const LookAtTarget& look_at,
                          std::span<const IkChain> chains, SkeletonPose& out) const {
    PoseScratch& work = scratch();
    Pose& pose = work.pose;
    blend_pose(*this, clip, time, fade, blend, layers, rotations, pose, work);
    std::vector<glm::mat4>& world = out.node_matrices;
    // Sized before LazyMatrices takes its reference. The vector must not be resized while that
    // object is in use.
    size_node_matrices(*this, world);
    const bool procedural =
        !offsets.empty() || (look_at.enabled && look_at.weight > kWeightThreshold) ||
        std::any_of(chains.begin(), chains.end(), [](const IkChain& c) { return std::clamp(c.weight, 0.0f, 1.0f) > kWeightThreshold; });
    // With nothing to adjust, one plain pass over the nodes is enough and the stamps are not
    // needed.
    if (!procedural) {
        pose_node_matrices(pose, world);
        joint_matrices(world, out.joint_matrices);
        return;
    }
    LazyMatrices matrices(*this, pose, world, work);
    auto changed = [&](uint32_t node) { matrices.change(node); };
    auto at = [&](uint32_t node) -> const glm::mat4& { return matrices.at(node); };
    auto parent_rotation = [&](uint32_t node) {
        const auto parent = nodes[node].parent;
        // A root has no parent to undo, so model space is its parent space.
        return parent ? model::matrix_rotation(at(*parent)) : kIdentity;
    };
    // A rotation given in model space, applied under the node's current parent.
    auto rotate_in_model_space = [&](uint32_t node, glm::quat r) {
        const glm::quat p = parent_rotation(node);
        // The node's model rotation is p * local. With the new local rotation this becomes p *
        // conjugate(p) * r * p * local = r * p * local, so r is applied in model space on top of
        // the old rotation.
        pose[node].rotation = model::normalise(glm::conjugate(p) * r * p * pose[node].rotation);
        changed(node);
    };

    for (const BoneOffset& offset : offsets) {
        if (!(glm::dot(offset.offset, offset.offset) > kOffsetThreshold)) continue;
        const auto bone = find_node(offset.bone);
        if (!bone) continue;
        const auto parent = nodes[*bone].parent;
        // The offset is in model space while the pose stores parent space. Only the 3x3 part is
        // used, since an offset is a displacement and must not pick up the parent's position.
        // Under a parent scaled by 2, an offset of 1 becomes 0.5.
        const glm::mat4 to_local = parent ? glm::inverse(at(*parent)) : glm::mat4(1.0f);
        pose[*bone].translation += glm::mat3(to_local) * offset.offset;
        changed(*bone);
    }

    if (look_at.enabled && look_at.weight > kWeightThreshold) {
        if (const auto head = find_node("head")) {
            const glm::vec3 d = model::normalise(look_at.target - position_of(at(*head)));
            // A target at the head's own position gives no direction, and the look-at is skipped.
            if (model::is_direction(d)) {
                const float w = std::min(look_at.weight, 1.0f);
                // Yaw is 0 for a target along +Z and grows towards +X. A target straight along +X
                // asks for 1.57, which is cut to 1.1. The limit comes before the weight, so at
                // weight 0.5 the largest yaw is 0.55.
                const float yaw = std::clamp(std::atan2(d.x, d.z), -kYawLimit, kYawLimit) * w;
                // Negated because a positive turn about +X tips +Z downwards. A direction with y =
                // 0.5 gives about -0.52, which looks up.
                const float pitch = std::clamp(-std::asin(std::clamp(d.y, -1.0f, 1.0f)), -kPitchLimit, kPitchLimit) * w;
                std::pair<uint32_t, float> bones[2] = {{*head, 1.0f}, {0, 0.0f}};
                size_t count = 1;
                // One node can match both names; the comparison keeps it from being handled twice.
                if (const auto neck = find_node("neck"); neck && *neck != *head) {
                    bones[0] = {*neck, kNeckShare};
                    bones[1] = {*head, kHeadShare};
                    count = 2;
                }
                // The neck is turned first, so the head reads a parent rotation that already
                // includes it. With the head below the neck, a yaw of 1.0 becomes 0.35 at the neck
                // and another 0.65 at the head.
                for (size_t i = 0; i < count; ++i) {
                    const auto [bone, share] = bones[i];
                    const glm::quat q = glm::angleAxis(yaw * share, glm::vec3(0, 1, 0)) *
                                        glm::angleAxis(pitch * share, glm::vec3(1, 0, 0));
                    rotate_in_model_space(bone, q);
                            }
            }
        }
    }

    for (const IkChain& chain : chains) {
        // A weight that is not a number counts as none.
        const float w = std::clamp(chain.weight, 0.0f, 1.0f);
        if (!(w > kWeightThreshold)) continue;
        // All three names must be found, or the whole chain is skipped.
        const auto upper = find_node(chain.upper), middle = find_node(chain.middle), end = find_node(chain.end);
        if (!upper || !middle || !end) continue;
        const glm::quat saved_upper = pose[*upper].rotation, saved_middle = pose[*middle].rotation;
        // Putting the rotations back counts as a change as well: matrices read in between were
        // computed from the rest rotations.
        auto restore = [&] {
            pose[*upper].rotation = saved_upper;
            pose[*middle].rotation = saved_middle;
            changed(*upper);
            changed(*middle);
            };
        // The solution starts from the rest rotations of the two bones, so their animated bend
        // does not influence it. Their ancestors stay as animated.
        pose[*upper].rotation = nodes[*upper].transform.rotation;
        pose[*middle].rotation = nodes[*middle].transform.rotation;
        changed(*upper);
        changed(*middle);
        const glm::vec3 a = position_of(at(*upper)), b = position_of(at(*middle)), e = position_of(at(*end));
        const float dist = glm::length(chain.target - a);
        const glm::vec3 dir = model::normalise(chain.target - a);
        // Both lengths are measured in model space and so include any scale from the ancestors.
        const float u = glm::length(b - a), l = glm::length(e - b);
        // With both bones 1 long, the reach runs from 0.001 to 1.998. A target 3 away is then
        // aimed at from 1.998, along the same direction.
        const float max_reach = (u + l) * kReachFactor, min_reach = std::abs(u - l) + kMinReachAddend;
        // Bones too short, a reach range that is empty (bounds crossed on bones shorter than
        // about 0.0005) or not a number: the chain keeps its animated pose.
        if (!(u >= kWeightThreshold) || !(l >= kWeightThreshold) || !model::is_direction(dir) ||
            !(min_reach <= max_reach)) {
            restore();
            continue;
        }
        const float reach = std::clamp(dist, min_reach, max_reach);
        // Law of cosines for the angle at the upper joint. With u = l = reach = 1 the result is
        // 0.5, which is 60 degrees away from the line to the target. The clamp absorbs rounding
        // that would otherwise break the square root.
        const float cos_a = std::clamp((reach * reach + u * u - l * l) / (2.0f * u * reach), -1.0f, 1.0f);
        const float sin_a = std::sqrt(std::max(1.0f - cos_a * cos_a, 0.0f));
        // Only the part of the pole at right angles to the target direction says which way to
        // bend.
        glm::vec3 pole = chain.pole - glm::dot(chain.pole, dir) * dir;
        // A pole that is zero or nearly parallel to the direction leaves no usable side, so one is
        // made from the Y axis. When the direction itself is close to Y, the X axis is used, as
        // the cross product would otherwise nearly vanish.
        if (glm::dot(pole, pole) < kPoleDegeneracy)
            pole = glm::cross(dir, std::abs(dir.y) < kPoleAxisSwitch ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
        pole = model::normalise(pole);
        const glm::vec3 bend = model::normalise(dir * cos_a + pole * sin_a);
        rotate_in_model_space(*upper, model::arc((b - a) / u, bend));
        // Read again, because turning the upper bone has moved both joints.
        const glm::vec3 b2 = position_of(at(*middle)), e2 = position_of(at(*end));
        // The goal uses the clamped reach rather than the target itself, so the lower bone can
        // arrive there exactly.
        const glm::vec3 lower = model::normalise(e2 - b2), goal = model::normalise(a + dir * reach - b2);
        if (model::is_direction(lower) && model::is_direction(goal)) rotate_in_model_space(*middle, model::arc(lower, goal));
        // A partial weight mixes the animated and the solved local rotations. Near full weight the
        // solved ones stay as they are.
        if (w < kFullIkWeight) {
            pose[*upper].rotation = model::normalise(model::slerp(saved_upper, pose[*upper].rotation, w));
            pose[*middle].rotation = model::normalise(model::slerp(saved_middle, pose[*middle].rotation, w));
            changed(*upper);
            changed(*middle);
        }
    }

    // Nodes that no step asked for are still stale here, and the joint matrices may read any of
    // them.
    matrices.finish();
    joint_matrices(world, out.joint_matrices);
}

size_t Model::joint_count() const {
    // A joint needs both a node and an inverse bind matrix, so the shorter list sets the count.
    return skin ? std::min(skin->joints.size(), skin->inverse_bind.size()) : 0;
}

std::vector<glm::mat4> Model::joint_matrices(std::span<const glm::mat4> node_matrices) const {
    std::vector<glm::mat4> out;
    joint_matrices(node_matrices, out);
    return out;
}

void Model::clip_joint_matrices(uint32_t clip, float time, std::vector<glm::mat4>& nodes,
                                std::span<glm::mat4> joints) const {
    PoseScratch& work = scratch();
    // A single clip without fade, layers or rotations; the blend value is not read when there is
    // no fade.
    blend_pose(*this, clip, time, std::nullopt, 1.0f, {}, {}, work.pose, work);
    size_node_matrices(*this, nodes);
    pose_node_matrices(work.pose, nodes);
    joint_matrices(nodes, joints);
}

void Model::joint_matrices(std::span<const glm::mat4> node_matrices, std::vector<glm::mat4>& out) const {
    out.resize(joint_count());
    // The explicit span selects the overload below. Passing the vector itself would call this
    // function again without end.
    joint_matrices(node_matrices, std::span<glm::mat4>(out));
}

void Model::joint_matrices(std::span<const glm::mat4> node_matrices, std::span<glm::mat4> out) const {
    // A shorter output takes only the first joints, and entries past the count are left untouched.
    // Without a skin the count is 0, so the loop never reads it.
    const size_t count = std::min(joint_count(), out.size());
    const glm::mat4 identity(1.0f);
    auto product = multiply;
#if MORVIC_AVX_PRODUCTS
    if (wide_products()) product = multiply_wide;
#endif
    for (size_t i = 0; i < count; ++i) {
        // The inverse bind matrix is applied first and takes a vertex into the joint's space; the
        // node matrix then places it in the pose. A joint index with no node matrix uses identity
        // instead.
        const uint32_t joint = skin->joints[i];
        product(joint < node_matrices.size() ? node_matrices[joint] : identity, skin->inverse_bind[i], out[i]);
    }
}

NodeMorphWeights Model::default_morph_weights() const {
    NodeMorphWeights map;
    for (const ModelPrimitive& p : primitives)
        if (!p.morph_targets.empty()) map.try_emplace(p.node, p.weights);
    return map;
}

// Both clips start from the default weights, so a node that a clip does not animate fades from or
// to its default.
NodeMorphWeights Model::node_morph_weights(uint32_t clip, float time, std::optional<CrossFade> fade,
                                           float blend) const {
    NodeMorphWeights map = default_morph_weights();
    sample_clip_weights(clip, time, map);
    if (fade) {
        NodeMorphWeights from = default_morph_weights();
        sample_clip_weights(fade->clip, fade->time, from);
        for (auto& [node, weights] : map) {
            const auto other = from.find(node);
            if (other == from.end()) continue;
            // Runs over the shorter list; weights beyond it keep the new clip's value. At blend
            // 0.25 an old weight of 0 and a new one of 1 give 0.25.
            for (size_t k = 0; k < std::min(weights.size(), other->second.size()); ++k)
                weights[k] = other->second[k] + (weights[k] - other->second[k]) * blend;
        }
    }
    return map;
}

// Built from the rest pose, so it does not follow animation.
const Collider& Model::collider() const {
    return collider_.get([this] { return build_collider(); });
}

Collider Model::build_collider() const {
    const std::vector<glm::mat4> world = rest_node_matrices();
    std::vector<Collider::Triangle> triangles;
    for (const ModelPrimitive& p : primitives) {
        // Skinned vertices are taken as they are, without their node's matrix; so are those of a
        // primitive whose node index is out of range.
        const glm::mat4 m = p.skinned || p.node >= world.size() ? glm::mat4(1.0f) : world[p.node];
        auto at = [&](uint32_t i) { return glm::vec3(m * glm::vec4(p.vertices[i].position, 1.0f)); };
        for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
            const uint32_t a = p.indices[i], b = p.indices[i + 1], c = p.indices[i + 2];
            // Checked before `at` is called, since `at` indexes the vertices without a check of
            // its own.
            if (a >= p.vertices.size() || b >= p.vertices.size() || c >= p.vertices.size()) continue;
            triangles.push_back({at(a), at(b), at(c)});
        }
    }
    return Collider::build(std::move(triangles));
}

}  // namespace engine::core
