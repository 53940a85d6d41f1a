#include "world_scene.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/world/api/object_types.h"
#include "gltf_builder.h"

using namespace render;
using engine::world::World;

Model box_model(glm::vec3 size, glm::vec3 centre, glm::vec4 srgb_colour) {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0), u(0), v(0);
            n[axis] = side;
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            const uint32_t base = uint32_t(vertices.size());
            for (auto [a, b] : std::array<std::pair<float, float>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}) {
                Vertex vertex;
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
        const uint16_t base = uint16_t(positions.size() / 3);
        for (int row = 0; row < 3; ++row)
            for (const glm::vec2& corner : side) {
                positions.insert(positions.end(), {corner.x, float(row), corner.y});
                normals.insert(normals.end(), {normal.x, normal.y, normal.z});
                joints.insert(joints.end(), {uint8_t(row == 2 ? 1 : 0), 0, 0, 0});
                weights.insert(weights.end(), {1, 0, 0, 0});
            }
        for (uint16_t row = 0; row < 2; ++row) {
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
    b.node({{"name", "body"}, {"mesh", 0}, {"skin", 0}});
    b.node({{"name", "Hips"}, {"children", {2}}});
    b.node({{"name", "Head"}, {"translation", {0, 1, 0}}});
    const std::vector<float> inverse_bind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                             1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    b.json["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", b.floats(inverse_bind, "MAT4")}}};
    const int times = b.floats({0, 1}, "SCALAR");
    b.json["animations"] = nlohmann::json::array();
    for (const RigClip& clip : clips) {
        nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
        for (const auto& [node, keys] : clip.rotations) {
            channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", node}, {"path", "rotation"}}}});
            samplers.push_back({{"input", times}, {"output", b.floats(keys, "VEC4")}});
        }
        b.json["animations"].push_back({{"name", clip.name}, {"samplers", samplers}, {"channels", channels}});
    }
    b.json["scenes"] = {{{"nodes", {0, 1}}}};
    return b.write_glb(folder, file);
}

Model column_rig(const std::vector<RigClip>& clips, const std::string& file) {
    auto model = Model::load_gltf(write_column_rig(render_test::test_folder(), clips, file));
    EXPECT_TRUE(model) << model.error();
    return model ? std::move(*model) : Model{};
}

Model rig_model() {
    const float s = 0.7071068f;
    return column_rig({{"left", {{2, {0, 0, 0, 1, 0, 0, s, s}}}}, {"right", {{2, {0, 0, 0, 1, 0, 0, -s, s}}}}}, "rig.glb");
}

Model chain_model(size_t joints) {
    Model model = box_model({0.2f, 0.2f, 0.2f}, {0, 0, 0}, {1, 1, 1, 1});
    model.primitives[0].skinned = true;
    model.nodes.clear();
    model.order.clear();
    ModelSkin skin;
    for (size_t j = 0; j < joints; ++j) {
        ModelNode node;
        node.name = "bone" + std::to_string(j);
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

uint64_t add_model(World& world, Model model, engine::world::ModIndex owner) {
    world.models.push_back({owner, std::make_shared<const Model>(std::move(model)), false});
    return world.models.size() - 1;
}

rune::Value add_actor(World& world, uint64_t model, glm::vec3 position, double scale,
                      engine::world::ModIndex owner) {
    engine::world::Actor actor = engine::world::Actor::make(++world.next_id, model, *world.models[model].model);
    actor.x = position.x;
    actor.y = position.y;
    actor.z = position.z;
    actor.scale = scale;
    rune::Value value = engine::world::host_object(std::move(actor));
    world.actors.push_back({owner, value});
    return value;
}

rune::Value add_instances(World& world, uint64_t model, size_t count, engine::world::ModIndex owner) {
    engine::world::Instances set;
    set.id = ++world.next_id;
    set.model = model;
    for (const AnimationClip& clip : world.models[model].model->clips) set.clips.push_back({clip.name, clip.duration});
    for (size_t i = 0; i < count; ++i) {
        set.data.insert(set.data.end(), {float(i), 0, 0, 0, 1, 1, 1, 1});
        set.anim.push_back({0, 0, 1});
    }
    rune::Value value = engine::world::host_object(std::move(set));
    world.instance_sets.push_back({owner, value});
    return value;
}
