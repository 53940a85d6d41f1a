/*
 * Checks how animation clips are read from glTF and how they are sampled at a time. The reading
 * test builds a file, writes it to the test folder and loads it back, while the sampling tests put
 * a one-node model together in memory. Sampling first needs the two keys around a time and a
 * factor between them, which has its own test. It then writes into a pose or weight map owned by
 * the caller, so several tests fill that in advance and check what is left alone.
 */
#include <gtest/gtest.h>

#include "engine/core/model.h"
#include "gltf_builder.h"

namespace render {
namespace {

using nlohmann::json;
using render_test::GltfBuilder;

TEST(ModelClips, ReadingKeepsSplineValuesAndChecksWeightCounts) {
    GltfBuilder b;
    // The only node has index 0, so the channel below that targets node 9 points at nothing.
    b.node({{"name", "n"}});
    const int two = b.floats({0, 1}, "SCALAR");
    const int three = b.floats({0, 1, 2}, "SCALAR");
    const int four = b.floats({0, 1, 2, 3}, "SCALAR");
    // The same 18 numbers serve twice: as six vectors for a translation spline and as 18 single
    // values for a weight spline.
    std::vector<float> six_vec3;
    for (int i = 0; i < 18; ++i) six_vec3.push_back(float(i));
    const int spline_translation = b.floats(six_vec3, "VEC3");
    const int eighteen = b.floats(six_vec3, "SCALAR");
    const int three_values = b.floats({1, 2, 3}, "SCALAR");
    const int nine_values = b.floats({1, 2, 3, 4, 5, 6, 7, 8, 9}, "SCALAR");
    // The first clip mixes usable and unusable channels, the second is empty and the third has
    // only an unusable one. Four keys with three values can't give even one weight per key, so
    // such a channel is dropped.
    b.json["animations"] = {
        {{"name", "walk"},
         {"samplers", {{{"input", two}, {"output", spline_translation}, {"interpolation", "CUBICSPLINE"}},
                       {{"input", three}, {"output", eighteen}, {"interpolation", "CUBICSPLINE"}},
                       {{"input", four}, {"output", three_values}},
                       {{"input", four}, {"output", nine_values}, {"interpolation", "STEP"}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
                       {{"sampler", 1}, {"target", {{"node", 0}, {"path", "weights"}}}},
                       {{"sampler", 2}, {"target", {{"node", 0}, {"path", "weights"}}}},
                       {{"sampler", 3}, {"target", {{"node", 0}, {"path", "weights"}}}},
                       {{"sampler", 0}, {"target", {{"node", 9}, {"path", "rotation"}}}}}}},
        {{"samplers", json::array()}, {"channels", json::array()}},
        {{"samplers", {{{"input", four}, {"output", three_values}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}}},
    };
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    ASSERT_EQ(model->clips.size(), 3u);
    const engine::core::AnimationClip& walk = model->clips[0];
    EXPECT_EQ(walk.name, "walk");
    // The longest input ends at 3, while the two splines end at 1 and 2.
    EXPECT_EQ(walk.duration, 3.0f);
    ASSERT_EQ(walk.channels.size(), 3u);  // the short weights channel and the bad node are skipped
    const auto& t = std::get<engine::core::TranslationKeys>(walk.channels[0].values).values;
    // A cubic spline stores an in-tangent, the value and an out-tangent for each key. Of the six
    // vectors only numbers 1 and 4 are values, which hold 3 to 5 and 12 to 14.
    EXPECT_EQ(t, (std::vector<glm::vec3>{{3, 4, 5}, {12, 13, 14}}));
    const auto& w = std::get<engine::core::WeightKeys>(walk.channels[1].values);
    // 18 numbers over 3 keys with 3 parts each leave 2 weights per key. Each key takes up 6
    // numbers and its values start at the third, so key 1 gives 8 and 9.
    EXPECT_EQ(w.per_key, 2u);
    EXPECT_EQ(w.weights, (std::vector<float>{2, 3, 8, 9, 14, 15}));
    const auto& linear = std::get<engine::core::WeightKeys>(walk.channels[2].values);
    // This channel comes from the STEP sampler. Nine values over four keys give 2 per key by whole
    // division, and the one left over doesn't cost the channel its place.
    EXPECT_EQ(linear.per_key, 2u);
    EXPECT_TRUE(walk.channels[2].step);
    // A clip without a name gets "clip" and its index in the file.
    EXPECT_EQ(model->clips[1].name, "clip1");
    EXPECT_EQ(model->clips[2].name, "clip2");
    EXPECT_TRUE(model->clips[2].channels.empty());
    EXPECT_EQ(model->clips[2].duration, 3.0f);  // the skipped channel's times still count
}

TEST(ModelClips, FindKeyframes) {
    // The time 1 appears twice on purpose. At t = 1 the later of the two keys is taken as the
    // first, giving the pair 2 and 3, so the gap of zero length is never divided by. Times outside
    // the range, and NaN, return one end key twice with factor 0.
    const std::vector<float> times{0.0f, 1.0f, 1.0f, 2.0f};
    struct Case {
        float t;
        size_t i, j;
        float f;
    } cases[] = {{-1, 0, 0, 0}, {0, 0, 0, 0}, {0.25f, 0, 1, 0.25f}, {1, 2, 3, 0}, {1.5f, 2, 3, 0.5f},
                 {2, 3, 3, 0}, {5, 3, 3, 0}, {NAN, 0, 0, 0}};
    for (const Case& c : cases) {
        const engine::core::Keyframes k = engine::core::model::find_keyframes(times, c.t);
        EXPECT_EQ(k.first, c.i) << c.t;
        EXPECT_EQ(k.second, c.j) << c.t;
        EXPECT_FLOAT_EQ(k.factor, c.f) << c.t;
    }
    // Index 0 comes back even though there is no key 0, so the result alone doesn't tell that the
    // list was empty.
    EXPECT_EQ(engine::core::model::find_keyframes({}, 1.0f).second, 0u);
    // Times out of order still give valid keys.
    const std::vector<float> shuffled{0.0f, 5.0f, 1.0f, 3.0f};
    const engine::core::Keyframes k = engine::core::model::find_keyframes(shuffled, 2.0f);
    // For unsorted times only the safety of the indices is promised: neighbours within the list,
    // not a particular pair.
    EXPECT_LT(k.second, shuffled.size());
    EXPECT_EQ(k.second, k.first + 1);
}

// Wraps one channel in the smallest model that can be sampled. The channel's initialiser gives the
// times, the values, the node index and the step flag; the clip's length is fixed at 1 whatever
// the times are.
engine::core::Model one_node_with(engine::core::ClipChannel channel) {
    engine::core::Model m;
    m.nodes.push_back(engine::core::ModelNode{});
    m.order = {0};
    m.clips.push_back({"c", {std::move(channel)}, 1.0f});
    return m;
}

TEST(ModelClips, SamplingTranslationStepAndEnds) {
    engine::core::Model stepped = one_node_with({{0, 1}, engine::core::TranslationKeys{{{0, 0, 0}, {10, 0, 0}}}, 0, true});
    engine::core::Model linear = one_node_with({{0, 1}, engine::core::TranslationKeys{{{0, 0, 0}, {10, 0, 0}}}, 0, false});
    auto at = [](const engine::core::Model& m, float t) {
        engine::core::Pose pose(1);
        m.sample_clip(0, t, pose);
        return pose[0].translation.x;
    };
    // A stepped channel holds its key right up to the next time, with no blending at 0.99. The
    // linear one blends, so 0.25 of the way to 10 is 2.5, and times outside the keys stay at the
    // end values.
    EXPECT_EQ(at(stepped, 0.99f), 0.0f);
    EXPECT_EQ(at(stepped, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(at(linear, 0.25f), 2.5f);
    EXPECT_EQ(at(linear, -3.0f), 0.0f);
    EXPECT_EQ(at(linear, 7.0f), 10.0f);
    // With a single key there is no pair to blend, so its value holds at any time.
    engine::core::Model single = one_node_with({{0.5f}, engine::core::ScaleKeys{{{2, 2, 2}}}, 0, false});
    engine::core::Pose pose(1);
    single.sample_clip(0, 9.0f, pose);
    EXPECT_EQ(pose[0].scale, glm::vec3(2));
    // An index that names no clip changes nothing; nor does a value list shorter than its times.
    engine::core::Pose untouched(1);
    linear.sample_clip(3, 0.5f, untouched);
    engine::core::Model short_values = one_node_with({{0, 1, 2}, engine::core::TranslationKeys{{{1, 1, 1}}}, 0, false});
    // At 1.5 the keys 1 and 2 would be needed but only value 0 exists. The channel is skipped
    // whole, so the pose doesn't even take (1, 1, 1).
    short_values.sample_clip(0, 1.5f, untouched);
    EXPECT_EQ(untouched[0].translation, glm::vec3(0));
}

TEST(ModelClips, RotationBetweenQAndMinusQStaysQ) {
    // q and -q are the same rotation but have a dot product of -1. Blending them as they stand
    // would pass through a zero quaternion halfway, so one sign has to be flipped first.
    const glm::quat q = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    engine::core::Model m = one_node_with({{0, 1}, engine::core::RotationKeys{{q, -q}}, 0, false});
    for (float t : {0.0f, 0.3f, 0.5f, 0.9f}) {
        engine::core::Pose pose(1);
        m.sample_clip(0, t, pose);
        EXPECT_NEAR(std::abs(glm::dot(pose[0].rotation, q)), 1.0f, 1e-6f) << t;
        // The check above accepts either sign; comparing w pins the result to the sign of the
        // first key.
        EXPECT_NEAR(pose[0].rotation.w, q.w, 1e-6f) << t;
    }
    // Halfway between two rotations about the same axis is the mean angle.
    engine::core::Model turn = one_node_with({{0, 1}, engine::core::RotationKeys{{glm::quat(1, 0, 0, 0), glm::angleAxis(2.0f, glm::vec3(0, 1, 0))}}, 0,
                                              false});
    engine::core::Pose pose(1);
    turn.sample_clip(0, 0.5f, pose);
    // From no turn to 2 radians about y, the middle is 1 radian.
    EXPECT_NEAR(glm::angle(pose[0].rotation), 1.0f, 1e-5f);
}

TEST(ModelClips, SamplingWeights) {
    // The weights are stored flat, key after key: key 0 holds (0, 1) and key 1 holds (1, 0). A
    // quarter of the way gives 0.25 and 0.75.
    engine::core::Model m = one_node_with({{0, 1}, engine::core::WeightKeys{{0, 1, 1, 0}, 2}, 0, false});
    // The list has room for three weights and starts at 9, which makes an entry that sampling
    // doesn't write easy to see.
    engine::core::NodeMorphWeights weights{{0, {9, 9, 9}}};
    m.sample_clip_weights(0, 0.25f, weights);
    EXPECT_FLOAT_EQ(weights[0][0], 0.25f);
    EXPECT_FLOAT_EQ(weights[0][1], 0.75f);
    EXPECT_EQ(weights[0][2], 9.0f);  // beyond the channel's weights per key
    // The map has an entry for node 5 only, while the channel drives node 0, so the weight of node
    // 5 must stay as it was.
    engine::core::NodeMorphWeights other{{5, {1}}};
    m.sample_clip_weights(0, 0.5f, other);
    EXPECT_EQ(other[5][0], 1.0f);
}

}  // namespace
}  // namespace render
