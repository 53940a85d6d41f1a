#pragma once
// The app GUI's look by role: what each widget state fills and strokes with, the window and
// menu shapes, and the colours that screens ask for by name (text, weak text, selection,
// links, code). The GUI context keeps one; its toolkit colour slots are derived from it.
#include <cstdint>
#include <optional>

struct ImGuiStyle;

namespace ui::gui {

// 8-bit red, green, blue, alpha, the colour channels premultiplied by alpha.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color32&) const = default;
};

struct Stroke {
    float width = 0;
    Color32 color{};
    bool operator==(const Stroke&) const = default;
};

// One interaction state of widgets.
struct WidgetVisuals {
    Color32 bg_fill{};       // the widget's own background
    Color32 weak_bg_fill{};  // the background of buttons and boxes that sit on a panel
    Stroke bg_stroke{};      // border
    Stroke fg_stroke{};      // text and icons
    float rounding = 0;      // corner radius in points
    float expansion = 0;     // how far the widget grows outward in this state
};

struct GuiStyle {
    WidgetVisuals noninteractive;  // labels, separators, frames
    WidgetVisuals inactive;        // a button at rest
    WidgetVisuals hovered;
    WidgetVisuals active;          // pressed
    WidgetVisuals open;            // an open menu or combo box

    Color32 window_fill{};
    Stroke window_stroke{};
    float window_rounding = 0;
    float menu_rounding = 0;
    Color32 panel_fill{};
    Color32 faint_bg_color{};    // alternate table rows
    Color32 extreme_bg_color{};  // text fields, scroll bar troughs
    Color32 code_bg_color{};
    Color32 hyperlink_color{};
    Color32 selection_fill{};
    Stroke selection_stroke{};
    Color32 warn_fg_color{};
    Color32 error_fg_color{};

    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color_override;
    float weak_text_alpha = 0.6f;  // how much of the text colour weak text keeps

    float interaction_height = 18;  // the standard height of a button, in points
    bool dark_mode = true;

    // The standard dark look, the base that themes change.
    static GuiStyle dark();

    Color32 text_color() const;         // the override, else the non-interactive foreground
    Color32 strong_text_color() const;  // the foreground of pressed widgets
    Color32 weak_text_color() const;    // the explicit value, else the text colour faded
};

// The colour as the toolkit's draw lists take it (straight alpha, packed).
std::uint32_t toolkit_color(Color32 c);

// Writes the toolkit's colour slots, roundings and border widths from the style.
void apply_to_toolkit(const GuiStyle& style, ImGuiStyle& out);

}  // namespace ui::gui
