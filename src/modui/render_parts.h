#pragma once
// What the widget renderer's kinds share: widget ids, callback entries, style colours by role,
// rich-text labels, framed boxes and captioned buttons with a fill of their own. Internal to
// the renderer (render.cpp, tiles.cpp).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "rune/value.h"
#include "ui/gui/style.h"
#include "ui/gui/text_layout.h"
#include "modui/render.h"

namespace modui::parts {

// The id of a widget's part: the current area's id with (literal, owner, index[, extra]).
ImGuiID widget_id(std::string_view literal, std::uint64_t owner, std::uint64_t index);
ImGuiID mix(ImGuiID seed, std::string_view literal);
ImGuiID mix(ImGuiID seed, std::uint64_t number);

// Queues `field` under `handler` when it is set; an unset field drops the event.
void add_callback(WidgetDrawContext& context, std::string_view handler, std::uint64_t owner, const rune::Value& field);

// The style's colours by role.
struct Roles {
    ui::gui::Color32 text, strong, weak, box_fill, hover_fill, accent, link;
    float interaction_height;
    bool dark_mode;
};
Roles roles();

// Each channel multiplied by `factor`, rounded and kept within 0 to 255.
ui::gui::Color32 scaled(ui::gui::Color32 color, float factor);
// The colour as draw lists take it, faded like the widgets around it (disabled looks).
ImU32 paint_color(ui::gui::Color32 color);

ui::gui::LayoutJob text_job(std::string_view text, float size, float line_height, ui::gui::Color32 color);
// A label of `text` wrapped at the available width, its own node in the accessibility tree.
void text_label(std::string_view text, float size, float line_height, ui::gui::Color32 color, ImGuiID id);

// A label of `text` on one line, unwrapped, its own node in the accessibility tree.
// A one-line label; wider than `max_width` (when it is above 0) it ends in "…" at that width.
void line_label(std::string_view text, float size, ui::gui::Color32 color, float max_width = 0);

// Vertical space of exactly `height`, whatever the item spacing.
void space(float height);

struct Margins {
    float left = 0, right = 0, top = 0, bottom = 0;
};
// A box around what `body` draws; with `full_width` it spans the available width. Returns its
// outer rectangle.
ImRect framed_box(std::optional<ui::gui::Color32> fill, ui::gui::Stroke stroke, Margins margins, float radius, bool full_width,
                  const std::function<void()>& body);

struct ButtonLook {
    std::optional<ui::gui::Color32> fill;        // else the fill of the button's state
    std::optional<ui::gui::Color32> text_color;  // else the foreground of its state
    float text_size = 0;                    // 0: the GUI's own size
    float radius = -1;                      // below 0: the style's
    ImVec2 min_size{0, 0};
    bool stroke = true;
    std::optional<bool> selected;  // a tab's state, for the accessibility tree
    std::string_view label;        // what a screen reader says when it isn't the caption
    float max_text_width = 0;      // above 0: a wider caption ends in "…" at that width

    static ButtonLook sized(ImVec2 min) {
        ButtonLook look;
        look.min_size = min;
        return look;
    }
    static ButtonLook rounded(float radius) {
        ButtonLook look;
        look.radius = radius;
        return look;
    }
    static ButtonLook text_sized(float size) {
        ButtonLook look;
        look.text_size = size;
        return look;
    }
};
struct Pressed {
    bool clicked = false, hovered = false, held = false;
    ImRect rect;
};
// A button of a caption under `id`; disabled ones report nothing.
Pressed text_button(ImGuiID id, std::string_view caption, const ButtonLook& look, bool enabled);
// The foreground colour the style gives a widget in that state.
ui::gui::Color32 state_foreground(bool hovered, bool held);

// Names the item just added under `id` in the accessibility tree.
void describe_button(ImGuiID id, std::string_view label, bool enabled, std::optional<std::string_view> description = {},
                     std::optional<bool> selected = {});

}  // namespace modui::parts
