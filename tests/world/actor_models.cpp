/*
 * Builds small binary glTF rigs for the tests: write_rig turns a list of bones and clips into one
 * GLB holding a single triangle skinned to those bones. The mesh node takes number 0, so bone
 * indices shift up by one on the way out, and that shift has to agree in the child lists, the
 * skin's joints and the channel targets. turning supplies ready-made clips for one bone, and
 * write_fixture_models combines both into the set of models that tests load by file name.
 */
#include "actor_models.h"

#include "gltf_builder.h"

namespace actor_test {

using render_test::GltfBuilder;

// The second key is a 45 degree turn about y, since 0.38268343 and 0.9238795 are the sine and
// cosine of 22.5 degrees. A length of zero or less gives a single key, because glTF key times must
// strictly increase.
Clip turning(std::string name, float seconds, int bone) {
    if (seconds <= 0) return {std::move(name), {0}, {{bone, "rotation", {0, 0, 0, 1}}}};
    return {std::move(name), {0, seconds}, {{bone, "rotation", {0, 0, 0, 1, 0, 0.38268343f, 0, 0.9238795f}}}};
}

void write_rig(const std::filesystem::path& folder, const std::string& name, const std::vector<Bone>& bones,
               const std::vector<Clip>& clips) {
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    // The first two vertices follow bone 0 and the third follows the last bone, so three bones
    // give it joint 2. The list must not be empty, or the subtraction would wrap.
    const int joints = b.u8({0, 0, 0, 0, 0, 0, 0, 0, uint8_t(bones.size() - 1), 0, 0, 0}, "VEC4");
    const int weights = b.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int idx = b.u16({0, 1, 2}, "SCALAR");
    b.mesh({{"primitives",
             {{{"attributes", {{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}, {"indices", idx}}}}});
    nlohmann::json body = {{"name", "body"}, {"mesh", 0}, {"skin", 0}};
    std::vector<std::vector<int>> children(bones.size());
    std::vector<int> top;
    // For a chain of three bones this gives top = {1}, children[0] = {2} and children[1] = {3}.
    for (size_t i = 0; i < bones.size(); ++i)
        (bones[i].parent < 0 ? top : children[size_t(bones[i].parent)]).push_back(int(i) + 1);
    body["children"] = top;
    b.node(body);
    nlohmann::json joint_list = nlohmann::json::array();
    for (size_t i = 0; i < bones.size(); ++i) {
        nlohmann::json node = {{"name", bones[i].name}, {"translation", bones[i].translation},
                               {"rotation", bones[i].rotation}};
        if (!children[i].empty()) node["children"] = children[i];
        b.node(node);
        joint_list.push_back(int(i) + 1);
    }
    b.json["skins"] = {{{"joints", joint_list}}};
    nlohmann::json animations = nlohmann::json::array();
    for (const Clip& clip : clips) {
        const int times = b.floats(clip.times, "SCALAR");
        nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
        for (const Channel& channel : clip.channels) {
            // Morph weights are scalars in glTF, and the remaining paths have three components.
            const char* type = channel.path == "rotation" ? "VEC4" : channel.path == "weights" ? "SCALAR" : "VEC3";
            samplers.push_back({{"input", times}, {"output", b.floats(channel.values, type)}});
            channels.push_back(
                {{"sampler", samplers.size() - 1}, {"target", {{"node", channel.bone + 1}, {"path", channel.path}}}});
        }
        animations.push_back({{"name", clip.name}, {"samplers", samplers}, {"channels", channels}});
    }
    // glTF does not allow an empty animations array, so a rig without clips leaves the key out.
    if (!clips.empty()) b.json["animations"] = animations;
    b.write_glb(folder, name);
}

namespace {

const std::vector<Bone> kBody = {
    {"Hips", -1, {0, 1, 0}},
    {"Spine", 0, {0, 0.5f, 0}},
    {"Head", 1, {0, 0.5f, 0}},
};

}  // namespace

void write_fixture_models(const std::filesystem::path& folder) {
    // Name lookup: two spellings of one name, a clip behind two bars, a non-ASCII capital.
    write_rig(folder, "names.glb", kBody,
              {turning("Walk", 1), turning("walk", 1), turning("Armature|Take 1|Run", 1), turning("\xC3\x89lan", 1),
               turning("Idle", 2), turning("Still", 0)});
    // Walking: an idle clip to come back to, a walk and a run.
    write_rig(folder, "walker.glb", kBody, {turning("Idle", 2), turning("Armature|Walk", 1), turning("Run", 1)});
    render_test::write_box(folder, "crate.glb", 4);
    // Clips for `load_clips`: one moves the hips and turns the spine, one only scales (and so
    // carries nothing over).
    write_rig(folder, "moves.glb", kBody,
              {{"Dance", {0, 1}, {{1, "rotation", {0, 0, 0, 1, 0, 0.38268343f, 0, 0.9238795f}},
                                  {0, "translation", {0, 1, 0, 0, 1.2f, 0}}}},
               {"Grow", {0, 1}, {{1, "scale", {1, 1, 1, 2, 2, 2}}}}});
    write_rig(folder, "bow.glb", kBody, {turning("Bow", 1, 1)});
}

}  // namespace actor_test
