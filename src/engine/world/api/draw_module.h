#pragma once
// The `draw` script module: each call checks its arguments and appends one shape to the lent
// World's draw list, which the mod update empties at the start of every frame.
#include "base/result.h"
#include "engine/world/draw_shape.h"
#include "rune/module.h"

namespace engine::world {

// text, rect, circle, line, polygon, label and center_label, registered by name alone.
base::Result<rune::Module> register_draw_module();

// Appends the shape to the draw list of the World lent to the running call.
void queue_shape(DrawShape shape);

}  // namespace engine::world
