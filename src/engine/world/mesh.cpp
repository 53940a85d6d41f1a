/*
 * Grows a mesh from script calls: each vertex takes the normal, uv and colour current at that
 * moment, and faces are index triples checked against the vertices added so far. Both kinds of
 * change drop `model_slot`, so a World model made from the earlier geometry is not reused.
 */
#include "engine/world/mesh.h"

#include <fmt/format.h>

namespace engine::world {

int64_t Mesh::vertex(double x, double y, double z) {
    model_slot.reset();
    core::Vertex v;
    v.position = {float(x), float(y), float(z)};
    v.normal = normal;
    v.uv = uv;
    v.joints = glm::vec4(0.0f);
    v.weights = {1.0f, 0.0f, 0.0f, 0.0f};
    v.color = colour;
    vertices.push_back(v);
    return int64_t(vertices.size() - 1);
}

// Every corner is checked before anything is appended, so a refused call leaves the Mesh as
// it was.
base::Status Mesh::append(std::initializer_list<int64_t> corners, std::initializer_list<int64_t> order) {
    const auto count = int64_t(vertices.size());
    for (const int64_t corner : corners)
        if (corner < 0 || corner >= count)
            return base::fail(fmt::format("mesh vertex index {} out of range (mesh has {} vertices)", corner, count));
    model_slot.reset();
    for (const int64_t corner : order) indices.push_back(uint32_t(corner));
    return {};
}

base::Status Mesh::triangle(int64_t a, int64_t b, int64_t c) { return append({a, b, c}, {a, b, c}); }

base::Status Mesh::quad(int64_t a, int64_t b, int64_t c, int64_t d) {
    // Split along the a-c diagonal: corners 0, 1, 2, 3 append 0, 1, 2, 0, 2, 3, and both triangles
    // keep the quad's winding.
    return append({a, b, c, d}, {a, b, c, a, c, d});
}

}  // namespace engine::world
