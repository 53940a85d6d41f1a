#pragma once
// Synthetic input from a guide: one command object drives the World as a player would (taps,
// drags, the movement stick, keys and buttons, clicks on screen elements, the log, the editor
// and experience switches). It joins the World's input state beside real input, so mods read
// it through the ordinary input functions; only the pointer event names ("start", "move",
// "end") tell the two apart.
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "base/result.h"
#include "rune/value.h"

namespace engine::world {

struct World;

// A built-in action's keyboard key ("jump" presses "space"); any other name lower-cased.
std::string guide_button_inputs(std::string_view name);

// The centre of the target the selector finds, else (x, y): fractions of the game view when
// both lie in 0..1, else game-view points; nothing without a target and both numbers.
std::optional<glm::dvec2> guide_point(const World& world, std::optional<std::string_view> selector,
                                      std::optional<double> x, std::optional<double> y);

// Clicks what the selector names on the open screens (`run_when_clicked`), reading
// "{screen}:#{id}" as "#{id}" on any screen and dropping a "text:" or "label:" prefix.
bool guide_click(World& world, std::string_view selector);

// Carries one command out: whether it was (false for a tap or drag without a point, or a
// click that found nothing); a malformed command fails with its message and changes nothing.
base::Result<bool> guide_send(World& world, const rune::Value& command);

}  // namespace engine::world
