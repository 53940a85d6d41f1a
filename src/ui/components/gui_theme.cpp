#include "ui/components/gui_theme.h"

namespace components {
namespace {

// The built-in stylesheet's :root variables (--accent, --background, ...), as sRGB colours.
struct ThemeVariables {
    ImVec4 accent{0.36f, 0.55f, 0.98f, 1.0f};
    ImVec4 background{0.07f, 0.08f, 0.10f, 1.0f};
    ImVec4 surface{0.12f, 0.13f, 0.16f, 1.0f};
    ImVec4 surface_2{0.17f, 0.18f, 0.22f, 1.0f};
    ImVec4 surface_3{0.23f, 0.25f, 0.30f, 1.0f};
    ImVec4 text{0.93f, 0.94f, 0.96f, 1.0f};
    ImVec4 muted{0.58f, 0.61f, 0.67f, 1.0f};
    ImVec4 focus{0.55f, 0.72f, 1.0f, 1.0f};
    float radius = 6.0f;
};

ImVec4 with_alpha(ImVec4 colour, float alpha) { return {colour.x, colour.y, colour.z, alpha}; }

}  // namespace

ImGuiStyle gui_theme() {
    const ThemeVariables v;
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = style.ChildRounding = style.PopupRounding = v.radius;
    style.FrameRounding = style.GrabRounding = style.TabRounding = v.radius * 0.5f;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = v.text;
    c[ImGuiCol_TextDisabled] = v.muted;
    c[ImGuiCol_WindowBg] = v.surface;
    c[ImGuiCol_ChildBg] = v.surface;
    c[ImGuiCol_PopupBg] = v.surface_2;
    c[ImGuiCol_MenuBarBg] = v.surface_2;
    c[ImGuiCol_Border] = v.surface_3;
    c[ImGuiCol_FrameBg] = v.surface_2;
    c[ImGuiCol_FrameBgHovered] = v.surface_3;
    c[ImGuiCol_FrameBgActive] = v.surface_3;
    c[ImGuiCol_TitleBg] = v.background;
    c[ImGuiCol_TitleBgActive] = v.surface_2;
    c[ImGuiCol_TitleBgCollapsed] = v.background;
    c[ImGuiCol_Button] = v.surface_3;
    c[ImGuiCol_ButtonHovered] = with_alpha(v.accent, 0.8f);
    c[ImGuiCol_ButtonActive] = v.accent;
    c[ImGuiCol_Header] = v.surface_3;
    c[ImGuiCol_HeaderHovered] = with_alpha(v.accent, 0.8f);
    c[ImGuiCol_HeaderActive] = v.accent;
    c[ImGuiCol_CheckMark] = v.accent;
    c[ImGuiCol_SliderGrab] = v.accent;
    c[ImGuiCol_SliderGrabActive] = v.focus;
    c[ImGuiCol_TextSelectedBg] = with_alpha(v.accent, 0.4f);
    c[ImGuiCol_NavHighlight] = v.focus;
    c[ImGuiCol_ModalWindowDimBg] = with_alpha(v.background, 0.6f);
    return style;
}

}  // namespace components
