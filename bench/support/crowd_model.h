#pragma once
// The benchmarks' crowd skeleton: 65 joints, a spine of 5 with four limbs of 15, and two
// looping one-second clips ("walk", "run") that turn every joint and move the root.
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>

#include "engine/core/model.h"

namespace bench_support {

constexpr uint32_t kJoints = 65;
inline engine::core::Model crowd_model() {
    engine::core::Model m;
    for (uint32_t n = 0; n < kJoints; ++n) {
        engine::core::ModelNode node;
        node.name = "joint" + std::to_string(n);
        if (n > 0) node.parent = n < 5 ? n - 1 : (n - 5) % 15 == 0 ? 4 : n - 1;
        node.transform.translation = glm::vec3(0.0f, 0.1f, 0.02f);
        m.nodes.push_back(node);
    }
    // Parents come first in index order here.
    for (uint32_t n = 0; n < kJoints; ++n) m.order.push_back(n);
    engine::core::ModelSkin skin;
    for (uint32_t n = 0; n < kJoints; ++n) {
        skin.joints.push_back(n);
        skin.inverse_bind.push_back(glm::mat4(1.0f));
    }
    m.skin = skin;
    for (int c = 0; c < 2; ++c) {
        engine::core::AnimationClip clip{c ? "run" : "walk", {}, 1.0f};
        std::vector<float> times;
        for (int k = 0; k <= 30; ++k) times.push_back(float(k) / 30.0f);
        for (uint32_t n = 0; n < kJoints; ++n) {
            std::vector<glm::quat> rotations;
            for (float t : times)
                rotations.push_back(glm::angleAxis(0.4f * std::sin(6.28318f * t + float(n + c)), glm::vec3(1, 0, 0)));
            clip.channels.push_back({times, engine::core::RotationKeys{rotations}, n, false});
        }
        std::vector<glm::vec3> positions;
        for (float t : times) positions.push_back(glm::vec3(0.0f, 0.05f * std::sin(12.566f * t), 0.0f));
        clip.channels.push_back({times, engine::core::TranslationKeys{positions}, 0, false});
        m.clips.push_back(std::move(clip));
    }
    return m;
}

}  // namespace bench_support
