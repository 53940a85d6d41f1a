#pragma once
// The open mod screens over the game view, once per GUI frame: each is snapshotted, styled,
// laid out and painted; its elements learn their boxes and their hover, press and focus
// states, and clicks, toggles, typing and Enter are queued as the mods' callbacks for their
// next update. States reach scripts and the CSS pseudo-classes one frame behind the pointer.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/components/cascade.h"
#include "ui/components/layout.h"
#include "ui/components/screen_frame.h"
#include "ui/gui/layers.h"
#include "ui/gui/text_layout.h"

namespace engine::world {
struct World;
struct Screen;
struct QueuedCallback;
}

namespace ui::gui {
class GuiContext;
}

namespace ui::components {

class LayoutCache;

// `viewport` is the game view, `safe` the part of it clear of notches, both in GUI points.
void show_screens(ui::gui::GuiContext& gui, engine::world::World& world, const Rect& viewport, const Rect& safe);

// What one mod's screens may draw in a frame, in vertices and indices. Everything drawn is held
// several times over on its way to the GPU (the toolkit's lists, the frame's meshes, the upload
// and the GPU's buffer), so a budget's worth of it would not fit beside the app; a canvas that
// is drawn on every frame and never cleared reaches this and stops its mod.
inline constexpr std::uint64_t kScreenDrawingPerFrame = std::uint64_t{64} << 20;

// Paints work done for mod `owner` (its screen, a tool panel) with the toolkit's memory held to
// what the mod's budget has left, and to `most` bytes: with nothing left nothing is painted.
// When the painting stops (its growth past either, or an allocation failed) what it drew is
// dropped, the toolkit is put back as it was before it, and the reason is returned: the
// budget's message, `past_most`, or that the drawing doesn't fit in memory.
std::optional<std::string> paint_for_mod(engine::world::World& world, std::size_t owner,
                                         const std::function<void()>& paint, std::int64_t most = INT64_MAX,
                                         std::string_view past_most = {});

// Stores the texts typed into the screen's fields this frame in their elements, each counted in
// mod `owner`'s budget as a script's texts are; a text past the budget is refused (the field
// keeps its old text, the edits after it are dropped) and the budget's message returned.
std::optional<std::string> take_edits(engine::world::World& world, const ScreenFrame& frame, PaintResult& result,
                                      std::size_t owner);

// After a GUI frame too large for memory was dropped: the mod whose screen drew the most in it
// fails with the reason (unloaded at the next update); with no mod screen in it only the log
// says so.
void blame_dropped_frame(engine::world::World& world);

// Moves the boxes of every descendant of node `index` (not its own) up by `offset`.
void offset_subtree(std::span<const engine::world::ComponentNode> nodes, std::size_t index, float offset, std::span<Rect> border_boxes,
                    std::span<Rect> content_boxes);

// The interaction step of one painted node, in the painter's current layer.
void interact_node(const ScreenFrame& frame, std::size_t index, PaintResult& result);

// After painting: boxes, states and scrolling written into the elements, the newly focused
// node scrolled into view, typed texts stored, then the screen's submissions and clicks (a
// toggle flipped first) appended to `events` for the mod `owner`.
void write_back(const ScreenFrame& frame, const PaintResult& result, const Rect& viewport, std::size_t owner,
                std::vector<engine::world::QueuedCallback>& events);

// Insets of the safe rectangle inside the viewport: top, right, bottom, left, each at least 0.
std::array<float, 4> safe_insets(const Rect& viewport, const Rect& safe);
// "{}px" with the shortest decimal that reads back as the same number, never an exponent.
std::string px_text(float value);

// Images, child lists, contents, layout, scroll offsets and opacities of a styled frame; the
// boxes come from `kept` when they were laid out from the same styles, tree and contents.
void lay_out_frame(ui::gui::GuiContext& gui, ScreenFrame& frame, const Rect& viewport, LayoutCache& kept);

// The text block of a leaf or the layout's measure: the style's font, size and line height.
ui::gui::LayoutJob text_job(std::string_view text, const ComputedStyle& style, float wrap_width);
// A node's GUI id: its uid within the screen's id.
ui::gui::Id node_gui_id(const ScreenFrame& frame, std::size_t index);
// The GUI id of a screen: its name and the mod that owns it.
ui::gui::Id screen_gui_id(std::string_view name, std::size_t owner);

}  // namespace ui::components
