/*
 * Accepts a script value as a position only when `draw_numbers` yields exactly three numbers,
 * which become x, y and z in order.
 */
#include "engine/world/light_position.h"

#include "engine/world/draw_args.h"

namespace engine::world::light {

base::Result<glm::vec3> parse_position(const rune::Value& value) {
    const auto numbers = draw_numbers(value);
    if (!numbers || numbers->size() != 3) return base::fail("expected a 3D position like (x, y, z)");
    return glm::vec3((*numbers)[0], (*numbers)[1], (*numbers)[2]);
}

}  // namespace engine::world::light
