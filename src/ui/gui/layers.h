#pragma once
// What mod screens need of the toolkit beyond its windows: fixed layers stacked by their
// order and then by when they were first made (never by which one was clicked last),
// interaction on a rectangle under a stable id, a keyboard focus of their own that Tab and
// Shift+Tab move over the ids registered as focusable, focus requests, a single-line field
// bound to a copy of its text, and scrolling the field just drawn into view.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui/accessibility.h"
#include "ui/gui/style.h"

struct ImDrawList;

namespace ui::gui {
class GuiContext;
}

namespace ui::gui {

using Id = std::uint32_t;  // the toolkit's ids are 32-bit

// Ids made from values: a text, then further texts or numbers mixed in.
Id make_id(std::string_view text);
Id mix_id(Id seed, std::string_view text);
Id mix_id(Id seed, std::uint64_t number);

enum class Order : std::uint8_t { Background, Middle, Foreground };

// A rectangle by its corners, GUI points.
struct Box {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool empty() const { return !(max_x > min_x && max_y > min_y); }
};

// A layer fixed at (x, y) whose drawing area is w x h; what is painted and hit-tested between
// begin and end belongs to it. A layer that takes no input lets the pointer through. Its
// painting is clipped to `paint_clip`, which may reach beyond the layer (focus outlines).
void begin_layer(Id id, Order order, float x, float y, float w, float h, bool takes_input, const Box& paint_clip);
void end_layer();
// The painter of the current layer.
ImDrawList& painter();

enum class Sense : std::uint8_t { Hover, Click, Drag };

struct Response {
    bool hovered = false;
    bool held = false;        // the pointer button went down on it and is still down
    bool clicked = false;     // with the primary button
    bool activated = false;   // from the keyboard while focused
    bool dragged = false;
    bool focused = false;     // has the keyboard focus
    bool lost_focus = false;  // had it at the start of this frame, not any more
    float drag_dy = 0;        // this frame's vertical pointer movement while dragged
};

// Interaction on a rectangle of the current layer under `id`. Click ids take part in Tab
// order, in the order they are registered each frame.
Response interact(const Box& rect, Id id, Sense sense);
// Gives `id` the keyboard focus this frame (it applies when `id` is met).
void request_focus(Id id);
bool enter_pressed();
float pointer_delta_y();
float wheel_y();
// The pointer is inside `rect` and over the current layer.
bool pointer_in(const Box& rect);

struct FieldOptions {
    float font_size = 16;
    bool monospace = false;
    Color32 color{255, 255, 255, 255};
    std::string_view hint;
    bool enabled = true;
    bool take_focus = false;             // a focus request for it this frame
    std::optional<std::string> label;  // the accessible name when there is one
};

// A single-line field filling `rect`, editing `text` (the caller's copy).
Response text_field(Id id, const Box& rect, std::string& text, const FieldOptions& options);
// Scrolls the widget just drawn into view, centred, where its layer can scroll.
void scroll_last_into_view();

// A hover-only tooltip for the widget just drawn.
void tooltip_on_hover(const Response& response, std::string_view text);

// Accessibility of the widget `id` just drawn.
void describe(Id id, Role role, std::string_view name, bool enabled, std::optional<bool> checked = std::nullopt);

// After the frame's body: applies Tab movement and focus loss, and stacks the layers, with the
// open pop-ups and the tooltips over every other window.
void finish_layers(GuiContext& gui);
// Whether a toolkit window is a screen layer above the background order.
bool is_raised_layer(GuiContext& gui, std::uint32_t window_id);
// A screen widget holds the keyboard focus.
bool screen_focus_held(GuiContext& gui);

}  // namespace ui::gui
