#pragma once
// Mesh: a model built vertex by vertex in script. It is only a builder: using it as a model
// copies its geometry into a World model once, and the copy is remembered until the geometry
// changes again.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "base/result.h"
#include "engine/core/model.h"

namespace engine::world {

struct Mesh {
    std::optional<uint64_t> model_slot;  // the World model last made from this geometry
    std::vector<core::Vertex> vertices;
    std::vector<uint32_t> indices;  // every three form one triangle
    glm::vec4 colour{1.0f};
    glm::vec2 uv{0.0f};
    glm::vec3 normal{0.0f};  // (0, 0, 0) asks for a generated normal

    // Appends a vertex with the current normal, uv and colour; returns its index.
    int64_t vertex(double x, double y, double z);
    // Fails with "mesh vertex index {} out of range (mesh has {} vertices)" naming the first
    // bad index in argument order, and then changes nothing.
    base::Status triangle(int64_t a, int64_t b, int64_t c);
    base::Status quad(int64_t a, int64_t b, int64_t c, int64_t d);

private:
    base::Status append(std::initializer_list<int64_t> corners, std::initializer_list<int64_t> order);
};

}  // namespace engine::world
