#include "ui/components/show_screens.h"

namespace components {

void show_screens(engine::world::World&, const std::array<float, 4>&, const std::array<float, 4>&) {}

}  // namespace components
