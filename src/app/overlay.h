#pragma once
// The overlay over the game view: the shapes that mods queued this frame, under the mods'
// screens, and the log box, a tool over them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "engine/world/draw_shape.h"
#include "engine/world/records.h"
#include "sys/log.h"

namespace app {
struct LogLine;
}

namespace app {

// Where a draw position lands in GUI pixels: a screen point offset by the view's corner, a
// world point projected into the view, or nothing for a world point behind the camera.
std::optional<glm::vec2> overlay_point(const engine::world::DrawPosition& position, const engine::world::Rect& view,
                                       const glm::mat4& view_projection);

// The GUI's packed 8-bit colour (unmultiplied sRGB), each component clamped to 0..1.
uint32_t overlay_colour(const engine::world::DrawColour& colour);

// The advance of "M" and the row height of the monospace font at 14 points, in GUI points.
glm::vec2 monospace_metrics();

struct LogBoxRow {
    std::string text;
    bool is_error = false;
    bool title = false;
    bool operator==(const LogBoxRow&) const = default;
};

// The log box's rows: the title, then each line cut into rows of at most `chars_per_row`
// characters, the oldest rows dropped so that at most `rows_fit` remain.
std::vector<LogBoxRow> log_box_rows(const std::vector<sys::LogLine>& lines, std::size_t chars_per_row,
                                    std::size_t rows_fit);

// How many characters fit in a row and how many rows fit in a game view of that size.
std::pair<std::size_t, std::size_t> log_box_fit(float width, float height, glm::vec2 char_size);

// Paints every shape in list order over the game view (GUI points). Without a layer the shapes
// go on the GUI area "overlay"; with one (the toolkit id of the window that shows the game
// view) they go into that window, clipped to the view.
void draw_overlay(const engine::world::Rect& view, std::optional<std::uint64_t> layer,
                  const std::vector<engine::world::DrawShape>& draw_list, const glm::mat4& view_projection);

// The log box in the game view's top-left corner, in a window of its own above the mods'
// screens; drawn after them, while the log is shown.
void draw_log_box(const engine::world::Rect& view);

}  // namespace app
