#pragma once
// The World's triangle tree for ray and sphere queries. Only building it from triangles is
// here so far; the queries come with the World core.
#include <glm/vec3.hpp>

#include <vector>

namespace engine {

struct Triangle {
    glm::vec3 a, b, c;
};

class Collider {
public:
    // Owns the triangles, in list order; drops degenerate ones (squared face normal <= 1e-12).
    static Collider build(std::vector<Triangle> triangles);

    const std::vector<Triangle>& triangles() const { return triangles_; }

private:
    std::vector<Triangle> triangles_;
};

}  // namespace engine
