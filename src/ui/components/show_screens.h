#pragma once
// The open mod screens drawn over the game view. Laying out and painting them comes with
// the components engine; until then no screen is drawn.
#include <array>

namespace engine::world {
struct World;
}

namespace components {

// Rectangles: min x, min y, max x, max y in GUI points.
void show_screens(engine::world::World& world, const std::array<float, 4>& game_view, const std::array<float, 4>& view);

}  // namespace components
