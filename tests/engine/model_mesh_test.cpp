/*
 * Builds models straight from vertex and index lists with Model::from_mesh and checks what it
 * fills in: normals, material defaults, bounds and the single node. A zero normal on a vertex
 * stands for "none given", which is how the tests choose between generated and supplied normals.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/model.h"

namespace render {
namespace {

engine::core::Vertex at(glm::vec3 p, glm::vec3 normal = glm::vec3(0.0f)) {
    engine::core::Vertex v;
    v.position = p;
    v.normal = normal;
    return v;
}

TEST(ModelMesh, EmptyMesh) {
    const engine::core::Model m = engine::core::Model::from_mesh({}, {});
    ASSERT_EQ(m.primitives.size(), 1u);
    EXPECT_TRUE(m.primitives[0].vertices.empty());
    EXPECT_EQ(m.size, 1.0f);
    EXPECT_EQ(m.top, 1.0f);
    EXPECT_EQ(m.order, std::vector<uint32_t>{0});
}

TEST(ModelMesh, GeneratedNormalsAndMaterial) {
    // The fourth index starts a triangle that is not completed, so vertex 3 gets the upward
    // default normal.
    const engine::core::Model m = engine::core::Model::from_mesh({at({0, 0, 0}), at({1, 0, 0}), at({0, 1, 0}), at({5, 5, 5})}, {0, 1, 2, 3});
    const engine::core::ModelPrimitive& p = m.primitives[0];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.vertices[i].normal, glm::vec3(0, 0, 1));
    EXPECT_EQ(p.vertices[3].normal, glm::vec3(0, 1, 0));  // in no triangle
    EXPECT_TRUE(p.double_sided);
    EXPECT_EQ(p.metallic, 0.0f);
    EXPECT_EQ(p.roughness, 0.85f);
    EXPECT_FALSE(p.skinned);
    EXPECT_EQ(m.size, 5.0f);
    EXPECT_EQ(m.top, 5.0f);
}

TEST(ModelMesh, ExplicitNormalsAreKeptAndNormalised) {
    const engine::core::Model m = engine::core::Model::from_mesh({at({0, 0, 0}, {0, 2, 0}), at({1, 0, 0}), at({0, 1, 0})}, {0, 1, 2});
    const engine::core::ModelPrimitive& p = m.primitives[0];
    EXPECT_EQ(p.vertices[0].normal, glm::vec3(0, 1, 0));
    // Vertices without a normal still take the face normal when another vertex brings its own, but
    // one supplied normal is enough to make the mesh single-sided.
    EXPECT_EQ(p.vertices[1].normal, glm::vec3(0, 0, 1));
    EXPECT_FALSE(p.double_sided);
}

TEST(ModelMesh, DegenerateAndUnevenTriangles) {
    const engine::core::Model degenerate = engine::core::Model::from_mesh({at({1, 1, 1}), at({1, 1, 1}), at({1, 1, 1})}, {0, 1, 2});
    // A triangle without area has no direction, so its corners fall back to up instead of a
    // division by zero.
    for (const engine::core::Vertex& v : degenerate.primitives[0].vertices) EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
    // A flat square of one large and one small triangle.
    const engine::core::Model square = engine::core::Model::from_mesh({at({0, 0, 0}), at({4, 0, 0}), at({4, 0, -4}), at({0, 0, -1})},
                                                                      {0, 1, 2, 0, 2, 3});
    for (const engine::core::Vertex& v : square.primitives[0].vertices) {
        EXPECT_NEAR(v.normal.y, 1.0f, 1e-6f);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-6f);
    }
}

}  // namespace
}  // namespace render
