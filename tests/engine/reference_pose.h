#pragma once
// Posing written the plain way, step by step as posing is defined: exact spherical
// interpolation, a binary key search, every node matrix recomputed after each change. The
// renderer's posing must agree with it within float rounding.
#include <optional>
#include <span>

#include "engine/core/model.h"

namespace render_test {

engine::core::SkeletonPose reference_skeleton_pose(const engine::core::Model& model, uint32_t clip, float time,
                                             std::optional<engine::core::CrossFade> fade, float blend,
                                             std::span<const engine::core::PoseLayer> layers,
                                             std::span<const engine::core::BoneRotation> rotations,
                                             std::span<const engine::core::BoneOffset> offsets,
                                             const engine::core::LookAtTarget& look_at,
                                             std::span<const engine::core::IkChain> chains);

}  // namespace render_test
