#pragma once
// The `draw` script module: each call checks its arguments and appends one shape to the lent
// World's draw list, which the mod update empties at the start of every frame; while queued,
// the shape counts in the memory budget of the mod that drew it.
#include <cstdint>

#include "base/result.h"
#include "engine/world/draw_shape.h"
#include "rune/module.h"

namespace engine::world::api {

// text, rect, circle, line, polygon, label and center_label, registered by name alone.
base::Result<rune::Module> register_draw_module();

// Appends the shape to the draw list of the World lent to the running call. Until the list is
// cleared the shape counts in the running mod's memory budget (shape_bytes); one the budget
// cannot take is refused with the budget's message.
base::Status queue_shape(DrawShape shape);

// A bound of the bytes painting the shape adds to the GUI's draw list (its vertices and
// indices, anti-aliased), and what the shape counts in its mod's budget while it is queued:
// its record, its text or points, and twice its painting (the draw list and the frame's copy).
uint64_t painted_bytes(const DrawShape& shape);
uint64_t shape_bytes(const DrawShape& shape);

}  // namespace engine::world::api
