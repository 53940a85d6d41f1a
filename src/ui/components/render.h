#pragma once
// The painter of mod screens: a base layer for the screen and a layer of its own for every
// "island" (something interactive or with a background), nodes painted before their children
// (in-flow children first, absolute ones over them), clipping, backgrounds, borders, text,
// pictures, toggles, canvas drawings, scroll bars and the focus outline, all faded by the
// node's effective opacity. Each painted node's interaction step runs inside the walk.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/components/screen_frame.h"
#include "ui/gui/layers.h"

namespace ui::gui {
class GuiContext;
}

namespace ui::components {

PaintResult paint_layers(ui::gui::GuiContext& gui, const ScreenFrame& frame, const Rect& viewport, ui::gui::Order order);
void collect_islands(const ScreenFrame& frame, std::size_t index, std::vector<std::size_t>& out);
bool is_island(const ScreenFrame& frame, std::size_t index);
// Paints into the current layer; `clip` is the clip its ancestors leave it.
void paint_node(const ScreenFrame& frame, std::size_t index, const Rect& clip, bool inside_island, PaintResult& result);
// The colour of a canvas command: "currentColor" in any case is the text colour, a text that
// is no colour is opaque magenta; faded by the opacity.
Color canvas_color(const ComputedStyle& style, float opacity, std::string_view text);

// Each channel times the opacity, rounded and kept within 0..255; unchanged at 1 or above.
Color fade(Color color, float opacity);
// A corner radius as the toolkit takes it: a whole number from 0 to 255 (0 for NaN).
int corner_radius(float radius);
Rect intersect(const Rect& a, const Rect& b);
// The theme colour `name` of the node's variables, or `fallback` when it is missing or no colour.
Color theme_color(const ComputedStyle& style, std::string_view name, Color fallback);

inline constexpr Color kAccentFallback{234, 90, 54, 255};
inline constexpr Color kSurface3Fallback{70, 74, 84, 255};
inline constexpr Color kMutedFallback{160, 160, 160, 255};

}  // namespace ui::components
