// Models from script meshes.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/model.h"
#include "engine/core/model_math.h"

namespace engine::core {

// A given normal is kept and only brought to unit length. A vertex whose normal is zero takes the
// sum of the faces that use it.
Model Model::from_mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices) {
    // True only when every normal is zero, which also holds for an empty list. One given normal is
    // enough to make the primitive single sided.
    const bool missing = std::all_of(vertices.begin(), vertices.end(),
                                     [](const Vertex& v) { return v.normal == glm::vec3(0.0f); });
    // Unnormalised face normals, so larger triangles weigh more.
    std::vector<glm::vec3> faces(vertices.size(), glm::vec3(0.0f));
    // One or two indices left over at the end form no triangle and add nothing.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        const glm::vec3 n = glm::cross(vertices[b].position - vertices[a].position,
                                       vertices[c].position - vertices[a].position);
        faces[a] += n;
        faces[b] += n;
        faces[c] += n;
    }
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (size_t i = 0; i < vertices.size(); ++i) {
        Vertex& v = vertices[i];
        if (v.normal != glm::vec3(0.0f)) {
            v.normal = model::normalise(v.normal);
        } else {
            // A vertex that no valid triangle uses, or whose faces cancel out, has no direction
            // here and gets +Y.
            const glm::vec3 n = model::normalise(faces[i]);
            v.normal = n == glm::vec3(0.0f) ? glm::vec3(0.0f, 1.0f, 0.0f) : n;
        }
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }

    Model out;
    out.nodes.push_back(ModelNode{});
    out.order = {0};
    ModelPrimitive p;
    p.vertices = std::move(vertices);
    p.indices = std::move(indices);
    p.metallic = 0.0f;
    p.roughness = 0.85f;
    p.double_sided = missing;
    // Without vertices lo and hi are still infinite, so size and top keep their defaults.
    if (!p.vertices.empty()) {
        const glm::vec3 extent = hi - lo;
        out.size = std::max({extent.x, extent.y, extent.z});
        out.top = hi.y;
    }
    out.primitives.push_back(std::move(p));
    return out;
}

}  // namespace engine::core
