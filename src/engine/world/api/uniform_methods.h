#pragma once
// `uniform` and `uniform_array`, the same two methods on Actor and Instances: each feeds the
// object's own `uniforms` list, which the renderer writes at every draw of the object.
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/api/native_fn.h"
#include "rune/value.h"

namespace engine::world::api {

// `owner` names the object in the first doc line: "actor" or "set".
template <typename T>
std::vector<NativeFn> uniform_methods(std::string_view owner) {
    using Values = std::vector<rune::Value>;
    return {
        native("uniform", {"self", "name", "values"},
               {" Sets a uniform for this " + std::string(owner) +
                "'s shader: 1-4 floats -> float/vec2/vec3/vec4."},
               [](T& self, std::string_view name, const Values& values) { self.uniforms.set_floats(name, values); }),
        native("uniform_array", {"self", "name", "values"},
               {" Sets a `vec4 name[N]` uniform from a flat list (x0, y0, z0, w0, x1, ...)."},
               [](T& self, std::string_view name, const Values& values) { self.uniforms.set_array(name, values); }),
    };
}

}  // namespace engine::world::api
