/*
 * Defines the dark palette and carries it over to Dear ImGui. Style colours are premultiplied
 * 8-bit values, and each one passes through straight() on its way to the toolkit: singly in
 * toolkit_color for direct drawing, or as a table in apply_to_toolkit. The text colours are worked
 * out on request from the widget states and the optional overrides, so they follow later changes
 * to the style, while the toolkit's copy changes only when it is applied again.
 */
#include "ui/gui/style.h"

#include <imgui.h>

#include <cmath>

namespace ui::gui {
namespace {

// Opaque, so the premultiplied and straight forms are the same.
constexpr Color32 gray(std::uint8_t v) { return {v, v, v, 255}; }

// The toolkit blends straight (not premultiplied) colours.
ImVec4 straight(Color32 c) {
    // Avoids a division by zero: a colour with zero alpha becomes fully transparent whatever its
    // channels hold.
    if (c.a == 0) return {0, 0, 0, 0};
    const float a = c.a / 255.0f;
    return {c.r / 255.0f / a, c.g / 255.0f / a, c.b / 255.0f / a, a};
}

// Scales alpha along with the channels, as premultiplied colours need. Half of opaque gray 140 is
// {70, 70, 70, 128}, which straight() turns back into about the same gray at half opacity. `keep`
// must lie between 0 and 1, or a channel may not fit its byte.
Color32 faded(Color32 c, float keep) {
    const auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * keep)); };
    return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

}  // namespace

// The conversion clamps each channel to 1, so a channel larger than its alpha saturates instead of
// wrapping.
std::uint32_t toolkit_color(Color32 c) { return ImGui::ColorConvertFloat4ToU32(straight(c)); }

// The widget states are filled by position, so their values must keep the order of the members.
// The text overrides and weak_text_alpha are not set here and keep their defaults.
GuiStyle GuiStyle::dark() {
    GuiStyle s;
    s.noninteractive = {gray(27), gray(27), {1, gray(60)}, {1, gray(140)}, 2, 0};
    s.inactive = {gray(60), gray(60), {0, {}}, {1, gray(180)}, 2, 0};
    s.hovered = {gray(70), gray(70), {1, gray(150)}, {1.5f, gray(240)}, 3, 1};
    s.active = {gray(55), gray(55), {1, gray(255)}, {2, gray(255)}, 2, 1};
    s.open = {gray(27), gray(45), {1, gray(60)}, {1, gray(210)}, 2, 0};
    s.window_fill = gray(27);
    s.window_stroke = {1, gray(60)};
    s.window_rounding = 6;
    s.menu_rounding = 6;
    s.panel_fill = gray(27);
    s.faint_bg_color = {5, 5, 5, 0};
    s.extreme_bg_color = gray(10);
    s.code_bg_color = gray(64);
    s.hyperlink_color = {90, 170, 255, 255};
    s.selection_fill = {0, 92, 128, 255};
    s.selection_stroke = {1, {192, 222, 255, 255}};
    s.warn_fg_color = {255, 143, 0, 255};
    s.error_fg_color = {255, 0, 0, 255};
    return s;
}

Color32 GuiStyle::text_color() const { return override_text_color.value_or(noninteractive.fg_stroke.color); }
// Does not look at override_text_color, so strong text keeps the active state's colour when the
// other text is overridden.
Color32 GuiStyle::strong_text_color() const { return active.fg_stroke.color; }
// Without an override of its own, weak text fades whatever text_color() returns, so overriding the
// text colour changes it too.
Color32 GuiStyle::weak_text_color() const {
    return weak_text_color_override.value_or(faded(text_color(), weak_text_alpha));
}

// Which role each toolkit slot shows; slots left out keep the toolkit's dark colours.
void apply_to_toolkit(const GuiStyle& s, ImGuiStyle& out) {
    // Pairs rather than an array in slot order, so entries can be moved or added freely.
    const struct {
        ImGuiCol slot;
        Color32 color;
    } slots[] = {
        {ImGuiCol_Text, s.text_color()},
        {ImGuiCol_TextDisabled, s.weak_text_color()},
        {ImGuiCol_WindowBg, s.window_fill},
        {ImGuiCol_PopupBg, s.window_fill},
        {ImGuiCol_Border, s.window_stroke.color},
        {ImGuiCol_FrameBg, s.extreme_bg_color},
        {ImGuiCol_FrameBgHovered, s.hovered.bg_fill},
        {ImGuiCol_FrameBgActive, s.active.bg_fill},
        {ImGuiCol_TitleBg, s.panel_fill},
        {ImGuiCol_TitleBgActive, s.noninteractive.bg_fill},
        {ImGuiCol_TitleBgCollapsed, s.panel_fill},
        {ImGuiCol_MenuBarBg, s.panel_fill},
        {ImGuiCol_ScrollbarBg, s.extreme_bg_color},
        {ImGuiCol_ScrollbarGrab, s.inactive.bg_fill},
        {ImGuiCol_ScrollbarGrabHovered, s.hovered.bg_fill},
        {ImGuiCol_ScrollbarGrabActive, s.active.bg_fill},
        {ImGuiCol_CheckMark, s.inactive.fg_stroke.color},
        {ImGuiCol_SliderGrab, s.selection_fill},
        {ImGuiCol_SliderGrabActive, s.hyperlink_color},
        {ImGuiCol_Button, s.inactive.weak_bg_fill},
        {ImGuiCol_ButtonHovered, s.hovered.weak_bg_fill},
        {ImGuiCol_ButtonActive, s.active.weak_bg_fill},
        {ImGuiCol_Header, s.open.weak_bg_fill},
        {ImGuiCol_HeaderHovered, s.hovered.weak_bg_fill},
        {ImGuiCol_HeaderActive, s.active.weak_bg_fill},
        {ImGuiCol_Separator, s.noninteractive.bg_stroke.color},
        {ImGuiCol_Tab, s.inactive.bg_fill},
        {ImGuiCol_TabHovered, s.hovered.bg_fill},
        {ImGuiCol_TabActive, s.active.bg_fill},
        {ImGuiCol_TableRowBgAlt, s.faint_bg_color},
        {ImGuiCol_TextSelectedBg, s.selection_fill},
        {ImGuiCol_NavHighlight, s.hyperlink_color},
    };
    for (const auto& [slot, color] : slots) out.Colors[slot] = straight(color);
    out.WindowRounding = out.ChildRounding = s.window_rounding;
    out.PopupRounding = s.menu_rounding;
    // The toolkit has one frame radius for all widget states, so the inactive one stands for them:
    // 2 in the dark style, although its hovered state has 3.
    out.FrameRounding = out.GrabRounding = out.TabRounding = out.ScrollbarRounding = s.inactive.rounding;
    out.WindowBorderSize = s.window_stroke.width;
}

}  // namespace ui::gui
