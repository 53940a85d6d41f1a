#pragma once
// Posing written the plain way, step by step as posing is defined: exact spherical
// interpolation, a binary key search, every node matrix recomputed after each change. The
// renderer's posing must agree with it within float rounding.
#include <optional>
#include <span>

#include "engine/core/model.h"

namespace render_test {

render::SkeletonPose reference_skeleton_pose(const render::Model& model, uint32_t clip, float time,
                                             std::optional<render::CrossFade> fade, float blend,
                                             std::span<const render::PoseLayer> layers,
                                             std::span<const render::BoneRotation> rotations,
                                             std::span<const render::BoneOffset> offsets,
                                             const render::LookAtTarget& look_at,
                                             std::span<const render::IkChain> chains);

}  // namespace render_test
