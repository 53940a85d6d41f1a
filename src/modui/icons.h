#pragma once
// The named line icons of tool bars and panel buttons, drawn afresh every frame from a few
// strokes, rectangles and circles in one colour, so they follow the theme and hover state of
// the button that carries them.
#include <array>
#include <functional>
#include <string_view>

#include "ui/gui/style.h"

struct ImDrawList;

namespace modui::icons {

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // top-left and bottom-right corners, in points
};

// One shape of an icon, in drawing order. Lines and polylines use `points[0..count)`;
// rectangles use points 0 and 1 as corners; circles and dots use point 0 and `radius`.
struct Shape {
    enum class Kind { Line, Polyline, Rect, FilledRect, Circle, Dot };
    Kind kind = Kind::Line;
    const std::array<float, 2>* points = nullptr;
    int count = 0;
    float radius = 0;   // the circle's radius, or the rectangle's corner radius
    float width = 0;    // stroke width; 0 for fills
    ui::gui::Color32 color;  // the icon's colour, except the shade inside "float"
};

inline constexpr float kStroke = 1.6f;
inline constexpr float kToothStroke = 2.4f;

// Hands each shape of the icon `name` in `box` to `out`, in drawing order; an unknown name
// gives the fallback circle.
void for_each_shape(const Box& box, std::string_view name, ui::gui::Color32 color, const std::function<void(const Shape&)>& out);
void paint_icon(ImDrawList& painter, const Box& box, std::string_view name, ui::gui::Color32 color);

struct ButtonResponse {
    bool clicked = false;
    bool hovered = false;
    Box rect;
};

// A text-less button of at least 22 x 20 points with the icon painted 3 points inside it in
// the foreground colour of its interaction state; `tooltip` is its hover text and its name
// in the accessibility tree unless `spoken` names it there.
ButtonResponse icon_button(std::string_view name, std::string_view tooltip, std::string_view spoken = {});
// The same as a toggle shown selected while `selected`.
ButtonResponse icon_toggle(bool selected, std::string_view name, std::string_view tooltip);

}  // namespace modui::icons
