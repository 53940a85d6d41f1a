/*
 * Builds the models and World entries that the render tests draw. Geometry is either put together
 * directly as Model data, starting from boxes, or written as a GLB and read back through
 * Model::load_gltf, so the column rig also exercises the loader. A finished model goes to
 * add_model, whose returned slot index is what add_actor and add_instances expect, so that call
 * has to come first. Those two draw ids from the same World counter, list a script object in the
 * World and hand the caller a value for the same object, through which a test can go on changing
 * it.
 */
#include "scripting/context.h"
#include "world_scene.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/world/api/object_types.h"
#include "gltf_builder.h"

using namespace engine::core;
using engine::world::World;

// Makes 24 vertices and 36 indices: the six faces share no corners, because each corner needs a
// separate normal for every face it touches.
Model box_model(glm::vec3 size, glm::vec3 centre, glm::vec4 srgb_colour) {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0), u(0), v(0);
            n[axis] = side;
            // Taking the next two axes cyclically makes u cross v point along the positive axis.
            // The corner order below is therefore counter-clockwise seen from the positive side,
            // and only the negative side needs its triangles reversed.
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            const uint32_t base = uint32_t(vertices.size());
            for (auto [a, b] : std::array<std::pair<float, float>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}) {
                Vertex vertex;
                // The sum in brackets is a corner of a cube from -1 to 1, hence the half size.
                // With size 0.6 and centre y 0.3, the top face lies at 0.3 + 0.5 * 0.6 = 0.6.
                vertex.position = centre + 0.5f * size * (n + a * u + b * v);
                vertex.normal = n;
                vertex.uv = {a, b};
                vertices.push_back(vertex);
            }
            // Wound counter-clockwise seen from outside whichever way the side faces.
            if (side > 0) indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    Model model = Model::from_mesh(std::move(vertices), std::move(indices));
    model.primitives[0].base_color_factor = srgb_colour;
    model.primitives[0].metallic = 0.0f;
    model.primitives[0].roughness = 0.8f;
    return model;
}

std::filesystem::path write_column_rig(const std::filesystem::path& folder, const std::vector<RigClip>& clips,
                                       const std::string& file) {
    std::vector<float> positions, normals, weights;
    std::vector<uint8_t> joints;
    std::vector<uint16_t> indices;
    const float w = 0.2f;
    // Four sides, each three rows (y = 0, 1, 2) of two corners.
    const std::array<std::array<glm::vec2, 2>, 4> sides{{{{{-w, w}, {w, w}}},
                                                         {{{w, w}, {w, -w}}},
                                                         {{{w, -w}, {-w, -w}}},
                                                         {{{-w, -w}, {-w, w}}}}};
    for (const auto& side : sides) {
        const glm::vec2 edge = side[1] - side[0];
        const glm::vec3 normal = glm::normalize(glm::vec3(edge.y, 0, -edge.x));
        // Three floats make one vertex, so this is the index of the side's first vertex: 0, 6, 12
        // and 18 for the four sides.
        const uint16_t base = uint16_t(positions.size() / 3);
        for (int row = 0; row < 3; ++row)
            for (const glm::vec2& corner : side) {
                positions.insert(positions.end(), {corner.x, float(row), corner.y});
                normals.insert(normals.end(), {normal.x, normal.y, normal.z});
                // These numbers index the skin's joint list, not the nodes: 0 is "Hips" and 1 is
                // "Head". Only the row at y = 2 follows the head; the row at y = 1 stays with the
                // hips, so the upper band stretches between the two when the head turns.
                joints.insert(joints.end(), {uint8_t(row == 2 ? 1 : 0), 0, 0, 0});
                weights.insert(weights.end(), {1, 0, 0, 0});
            }
        for (uint16_t row = 0; row < 2; ++row) {
            // a and b are the lower corners of the band, c and d the upper ones in reverse, so
            // that a, b, c, d runs around the quad. For base 6 and row 1 they are 8, 9, 11 and 10.
            const uint16_t a = uint16_t(base + 2 * row), b = uint16_t(a + 1), c = uint16_t(a + 3), d = uint16_t(a + 2);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    }
    render_test::GltfBuilder b;
    const int pos = b.floats(positions, "VEC3");
    const int nor = b.floats(normals, "VEC3");
    const int jnt = b.u8(joints, "VEC4");
    const int wgt = b.floats(weights, "VEC4");
    const int idx = b.u16(indices, "SCALAR");
    b.json["materials"] = {{{"pbrMetallicRoughness",
                             {{"baseColorFactor", {0.9, 0.6, 0.2, 1.0}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.7}}}}};
    b.mesh({{"primitives",
             {{{"attributes", {{"POSITION", pos}, {"NORMAL", nor}, {"JOINTS_0", jnt}, {"WEIGHTS_0", wgt}}},
               {"indices", idx},
               {"material", 0}}}}});
    // The order of these three calls fixes the node numbers: body 0, "Hips" 1, "Head" 2. The
    // children list, the skin's joints, the scene roots and the node numbers in RigClip all rely
    // on it.
    b.node({{"name", "body"}, {"mesh", 0}, {"skin", 0}});
    b.node({{"name", "Hips"}, {"children", {2}}});
    b.node({{"name", "Head"}, {"translation", {0, 1, 0}}});
    // Column-major, so the translation sits in the last four numbers of each matrix. The second
    // one cancels the head's rest height of 1: a point at y = 2 becomes y = 1 relative to the
    // joint, and a quarter turn about +Z swings it out to x = -1.
    const std::vector<float> inverse_bind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                             1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    b.json["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", b.floats(inverse_bind, "MAT4")}}};
    // Every sampler shares this two-key time track, so each rotation list must hold exactly two
    // quaternions, eight floats.
    const int times = b.floats({0, 1}, "SCALAR");
    b.json["animations"] = nlohmann::json::array();
    for (const RigClip& clip : clips) {
        nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
        for (const auto& [node, keys] : clip.rotations) {
            // The sampler index is read before the sampler is appended, so it names the one pushed
            // on the next line. Swapping the two lines would leave every channel pointing one too
            // far.
            channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", node}, {"path", "rotation"}}}});
            samplers.push_back({{"input", times}, {"output", b.floats(keys, "VEC4")}});
        }
        b.json["animations"].push_back({{"name", clip.name}, {"samplers", samplers}, {"channels", channels}});
    }
    b.json["scenes"] = {{{"nodes", {0, 1}}}};
    return b.write_glb(folder, file);
}

// A failed load is recorded as a test failure but does not stop the test; the caller then gets an
// empty Model with no primitives or clips.
Model column_rig(const std::vector<RigClip>& clips, const std::string& file) {
    auto model = Model::load_gltf(write_column_rig(render_test::test_folder(), clips, file));
    EXPECT_TRUE(model) << model.error();
    return model ? std::move(*model) : Model{};
}

Model rig_model() {
    // Sine and cosine of 45 degrees, half the turn, as a quaternion needs: (0, 0, s, s) is 90
    // degrees about +Z, and negating z turns the other way.
    const float s = 0.7071068f;
    return column_rig({{"left", {{2, {0, 0, 0, 1, 0, 0, s, s}}}}, {"right", {{2, {0, 0, 0, 1, 0, 0, -s, s}}}}}, "rig.glb");
}

Model figure_model() {
    struct Bone {
        const char* name;
        int parent;
        glm::vec3 at;  // from the parent
    };
    // A parent must stand before its children, since the loop below reads the parent's rest
    // position and uses the list order as the evaluation order. The row numbers are also the joint
    // numbers used by the parts and the walk channels.
    const Bone bones[] = {{"Hips", -1, {0, 0.9f, 0}},         {"Spine", 0, {0, 0.25f, 0}},
                          {"neck", 1, {0, 0.35f, 0}},         {"head", 2, {0, 0.1f, 0}},
                          {"LeftArm", 1, {0.2f, 0.3f, 0}},    {"LeftForeArm", 4, {0, -0.3f, 0}},
                          {"LeftHand", 5, {0, -0.28f, 0}},    {"RightArm", 1, {-0.2f, 0.3f, 0}},
                          {"RightForeArm", 7, {0, -0.3f, 0}}, {"RightHand", 8, {0, -0.28f, 0}},
                          {"LeftUpLeg", 0, {0.1f, 0, 0}},     {"LeftLeg", 10, {0, -0.45f, 0}},
                          {"RightUpLeg", 0, {-0.1f, 0, 0}},   {"RightLeg", 12, {0, -0.45f, 0}}};
    Model model;
    ModelSkin skin;
    std::vector<glm::vec3> rest;
    for (uint32_t j = 0; j < std::size(bones); ++j) {
        ModelNode node;
        node.name = bones[j].name;
        if (bones[j].parent >= 0) node.parent = uint32_t(bones[j].parent);
        node.transform.translation = bones[j].at;
        model.nodes.push_back(node);
        model.order.push_back(j);
        // Summing offsets is enough because no bone has a rest rotation. LeftForeArm ends at y =
        // 0.9 + 0.25 + 0.3 - 0.3 = 1.15, the top edge of its box, so the box turns about its upper
        // end.
        rest.push_back(bones[j].at + (bones[j].parent >= 0 ? rest[size_t(bones[j].parent)] : glm::vec3(0)));
        skin.joints.push_back(j);
        glm::mat4 inverse_bind(1);
        inverse_bind[3] = glm::vec4(-rest.back(), 1);
        skin.inverse_bind.push_back(inverse_bind);
    }
    model.skin = std::move(skin);
    // Boxes in the rest pose: size, centre, joint.
    struct Part {
        glm::vec3 size, centre;
        uint32_t joint;
    };
    const std::vector<Part> body = {{{0.3f, 0.2f, 0.18f}, {0, 0.95f, 0}, 0},       {{0.34f, 0.42f, 0.2f}, {0, 1.3f, 0}, 1},
                                    {{0.22f, 0.24f, 0.22f}, {0, 1.72f, 0}, 3},     {{0.1f, 0.3f, 0.1f}, {0.2f, 1.3f, 0}, 4},
                                    {{0.09f, 0.28f, 0.09f}, {0.2f, 1.01f, 0}, 5},  {{0.1f, 0.3f, 0.1f}, {-0.2f, 1.3f, 0}, 7},
                                    {{0.09f, 0.28f, 0.09f}, {-0.2f, 1.01f, 0}, 8}, {{0.12f, 0.45f, 0.12f}, {0.1f, 0.675f, 0}, 10},
                                    {{0.1f, 0.45f, 0.1f}, {0.1f, 0.225f, 0}, 11},  {{0.12f, 0.45f, 0.12f}, {-0.1f, 0.675f, 0}, 12},
                                    {{0.1f, 0.45f, 0.1f}, {-0.1f, 0.225f, 0}, 13}};
    const std::vector<Part> hands = {{{0.1f, 0.1f, 0.1f}, {0.2f, 0.82f, 0}, 6}, {{0.1f, 0.1f, 0.1f}, {-0.2f, 0.82f, 0}, 9}};
    const std::vector<Part> nose = {{{0.07f, 0.07f, 0.12f}, {0, 1.72f, 0.15f}, 3}};
    // Merges the parts into one primitive, as the colour is held per primitive. Each vertex is
    // bound with full weight to its part's joint, so boxes move rigidly and never bend.
    auto primitive = [](const std::vector<Part>& parts, glm::vec4 colour) {
        ModelPrimitive out;
        for (const Part& part : parts) {
            const ModelPrimitive box = box_model(part.size, part.centre, colour).primitives[0];
            // Box indices start at 0, so they are shifted by the vertices already merged: the
            // second box starts at 24.
            const uint32_t base = uint32_t(out.vertices.size());
            for (Vertex v : box.vertices) {
                v.joints = {float(part.joint), 0, 0, 0};
                v.weights = {1, 0, 0, 0};
                out.vertices.push_back(v);
            }
            for (uint32_t i : box.indices) out.indices.push_back(base + i);
        }
        out.base_color_factor = colour;
        out.metallic = 0;
        out.roughness = 0.7f;
        out.skinned = true;
        return out;
    };
    model.primitives = {primitive(body, {0.9f, 0.55f, 0.2f, 1}), primitive(hands, {0.15f, 0.3f, 0.95f, 1}),
                        primitive(nose, {0.9f, 0.1f, 0.1f, 1})};
    // The walk: legs swing half a radian each way, the right arm against the left leg, and the
    // hips bob.
    AnimationClip walk{"walk", {}, 1.0f};
    // Quarter seconds land on the extremes of both curves below, and the first and last keys
    // agree, so the clip loops without a jump.
    const std::vector<float> times = {0, 0.25f, 0.5f, 0.75f, 1};
    auto swing = [&](uint32_t joint, float amount) {
        std::vector<glm::quat> keys;
        // For an amount of 0.5 the keys are 0, 0.5, 0, -0.5 and 0 radians about the x axis.
        for (float t : times) keys.push_back(glm::angleAxis(amount * std::sin(6.2831853f * t), glm::vec3(1, 0, 0)));
        walk.channels.push_back({times, RotationKeys{keys}, joint, false});
    };
    swing(10, 0.5f);
    swing(12, -0.5f);
    swing(7, 0.4f);
    std::vector<glm::vec3> bob;
    // Two full waves per clip, one for each step: the height goes 0.93, 0.87, 0.93, 0.87, 0.93.
    // The keys include the hips' rest height of 0.9 because they stand for the whole local
    // translation, not an offset.
    for (float t : times) bob.push_back({0, 0.9f + 0.03f * std::cos(12.566371f * t), 0});
    walk.channels.push_back({times, TranslationKeys{bob}, 0, false});
    model.clips.push_back(std::move(walk));
    model.size = 1.8f;
    // The top of the head box: centre 1.72 plus half of 0.24.
    model.top = 1.84f;
    return model;
}

Model chain_model(size_t joints) {
    Model model = box_model({0.2f, 0.2f, 0.2f}, {0, 0, 0}, {1, 1, 1, 1});
    model.primitives[0].skinned = true;
    // The nodes that came with the box mesh are dropped so that node numbers and joint numbers
    // both start at 0 and match.
    model.nodes.clear();
    model.order.clear();
    ModelSkin skin;
    for (size_t j = 0; j < joints; ++j) {
        ModelNode node;
        node.name = "bone" + std::to_string(j);
        // The first joint stays a root; the check also keeps j - 1 from wrapping around at zero.
        if (j > 0) node.parent = uint32_t(j - 1);
        node.transform.translation = {0, j > 0 ? 0.01f : 0.0f, 0};
        model.nodes.push_back(node);
        model.order.push_back(uint32_t(j));
        skin.joints.push_back(uint32_t(j));
        skin.inverse_bind.push_back(glm::mat4(1));
    }
    model.skin = std::move(skin);
    return model;
}

uint64_t add_model(World& world, engine::core::Model model, engine::world::ModIndex owner) {
    // The entry is appended, so its index is the id that actors and instance sets store as their
    // model.
    world.models.push_back({owner, std::make_shared<const Model>(std::move(model)), false, {}});
    return world.models.size() - 1;
}

uint64_t add_texture(World& world, std::vector<uint8_t> pixels, uint32_t width, uint32_t height,
                     engine::world::ModIndex owner) {
    engine::world::TextureEntry& texture = world.textures.emplace_back();
    texture.owner = owner;
    texture.pixels = std::move(pixels);
    texture.width = width;
    texture.height = height;
    return world.textures.size() - 1;
}

rune::Value add_actor(World& world, uint64_t model, glm::vec3 position, double scale,
                      engine::world::ModIndex owner) {
    // The model slot must already exist, as the index is not checked. The id is raised before use,
    // so it differs from the ids handed out before it, to actors and instance sets alike.
    engine::world::Actor actor = engine::world::Actor::make(++world.next_id, model, *world.models[model].model);
    actor.x = position.x;
    actor.y = position.y;
    actor.z = position.z;
    actor.scale = scale;
    // The actor is moved into the script object, so its fields are set before this; later changes
    // go through the returned value.
    rune::Value value = scripting::host_object(std::move(actor));
    world.actors.push_back({owner, value});
    return value;
}

rune::Value add_instances(World& world, uint64_t model, size_t count, engine::world::ModIndex owner) {
    engine::world::Instances set;
    set.id = ++world.next_id;
    set.model = model;
    // Clip names and lengths are copied in the model's order, so a clip number means the same in
    // the set as in the model.
    for (const AnimationClip& clip : world.models[model].model->clips) set.clips.push_back({clip.name, clip.duration});
    for (size_t i = 0; i < count; ++i) {
        // Eight floats per instance, the position first, and one anim entry beside them. Instance
        // i starts at data[8 * i], so both arrays must grow together.
        set.data.insert(set.data.end(), {float(i), 0, 0, 0, 1, 1, 1, 1});
        set.anim.push_back({0, 0, 1});
    }
    rune::Value value = scripting::host_object(std::move(set));
    world.instance_sets.push_back({owner, value});
    return value;
}
