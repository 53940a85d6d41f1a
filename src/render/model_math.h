#pragma once
// Vector and quaternion helpers shared by clip sampling and posing.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace render::model {

// Divides by the length; a vector whose length has no finite positive reciprocal (zero,
// infinite or NaN) becomes the zero vector.
glm::vec3 normalise(glm::vec3 v);
glm::quat normalise(glm::quat q);

// A normalised vector is a direction when its squared length is above 0.5.
bool is_direction(glm::vec3 v);

// Spherical interpolation along the shorter arc; nearly equal rotations interpolate linearly.
glm::quat slerp(glm::quat a, glm::quat b, float t);

// The shortest rotation turning unit vector a onto unit vector b.
glm::quat arc(glm::vec3 a, glm::vec3 b);

}  // namespace render::model
