#pragma once
// Readers of the script values that the draw functions (and the light functions) take:
// numbers, positions and colours. Each reads the value without keeping or changing it.
#include <optional>
#include <vector>

#include "base/result.h"
#include "engine/world/draw_shape.h"
#include "rune/value.h"

namespace engine::world {

// A float or an integer as f32; an unsigned integer from 2^63 up is no number.
std::optional<float> draw_number(const rune::Value& value);

// A tuple or vector of numbers (unit counts as empty); nothing when an element is no number.
std::optional<std::vector<float>> draw_numbers(const rune::Value& value);

// (x, y) on screen, (x, y, z) in the world, or an actor: the point 0.1 above its model's top.
base::Result<DrawPosition> parse_draw_position(const rune::Value& value);

// A colour name, "#rrggbb", "#rrggbbaa", (r, g, b) or (r, g, b, a).
base::Result<DrawColour> parse_colour(const rune::Value& value);

}  // namespace engine::world
