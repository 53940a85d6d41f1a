/*
 * Draws three immediate-mode windows inside a running ImGui frame: a corner button, the menu, and
 * the Mods page. They work together through the flags in AppMenuState: the button flips `open`,
 * and `app_menu` draws whatever the flags ask for, clearing them when a window is done. The
 * contents come from the shared GUI code, which reports back through the values handed to it. Both
 * larger windows are centred again on each frame.
 */
#include "cloud/app_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/editor.h"
#include "engine/world/world.h"
#include "scripting/experience_info.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "ui/main_menu.h"

namespace cloud::ui {
namespace {

constexpr float kButtonSize = 40;
constexpr float kMargin = 12;

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// A press of the primary button outside the window just drawn.
bool clicked_outside() {
    // True only in the frame of the press. A press on a widget makes that widget active, and an
    // open popup blocks the window under it; without the last two flags ImGui would call the
    // window not hovered, and a press inside would count as outside.
    return ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
           !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                   ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// The pivot {0.5, 0.5} puts the window's own middle on the point, so on a 1280 by 720 display it
// stays centred on (640, 360) whatever size its content gives it. The caller must call ImGui::End.
void centred_window(const char* id) {
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::Begin(id, nullptr, kPanelFlags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

}  // namespace

void app_menu_button(app::AppMenuState& menu, const std::array<float, 4>& view) {
    // Negated so that a NaN corner also draws nothing, since comparisons with NaN are false. A
    // view exactly 40 wide gets no button either.
    if (!(view[2] - view[0] > kButtonSize) || !(view[3] - view[1] > kButtonSize)) return;
    // For a view of 0, 0, 1280, 720 this is (1228, 12).
    ImGui::SetNextWindowPos({view[2] - kMargin - kButtonSize, view[1] + kMargin});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::Begin("app_menu_button", nullptr, kFlags);
    ImGui::SetWindowFontScale(1.5f);
    if (ImGui::Button("☰", {kButtonSize, kButtonSize})) menu.open = !menu.open;
    ::ui::AccessNode node;
    // The button's text is only a glyph, so the node carries a word. It has to be attached before
    // another item is submitted.
    node.role = ::ui::Role::Button;
    node.label = "Menu";
    ::ui::GuiContext::current().describe_last_item(std::move(node));
    ImGui::SetWindowFontScale(1.0f);
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void app_menu(app::AppMenuState& menu, engine::world::World& world, scripting::ModRunner& mods,
              editor::Editor& editor, MenuShellValues shell) {
    const bool just_opened = menu.open && !menu.was_open;
    if (menu.open) {
        centred_window("app_menu");
        bool focus_first = just_opened;
        bool close = false;
        ::ui::main_menu(::ui::GuiContext::current(),
                        {focus_first, world.experience_name == scripting::kHomeExperience,
                         world.open_experience_request, close, editor, shell.log_shown, shell.keyboard_shown,
                         shell.touch_mode, shell.full_screen, shell.full_screen_request, menu.mods_page_open,
                         menu.quit_requested});
        // The click that opened the menu is not one outside it.
        if (close || (!just_opened && clicked_outside())) menu.open = false;
        ImGui::End();
    }
    // Stored after the menu may have closed, so the next opening counts as a new one.
    menu.was_open = menu.open;
    if (menu.mods_page_open) {
        centred_window("app_mods");
        bool done = false;
        const std::string& name = world.experience_name;
        // "ann/castle" is shown as "castle"; a name without a slash is shown whole.
        const size_t slash = name.rfind('/');
        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        ::ui::mods_page({screen.x, screen.y, done, slash == std::string::npos ? name : name.substr(slash + 1), mods,
                         world});
        // Asked before End, while the page is still the current window. In its first frame the
        // press that opened it is ignored.
        if (done || (ImGui::GetCurrentWindow()->Appearing ? false : clicked_outside())) menu.mods_page_open = false;
        ImGui::End();
    }
}

}  // namespace cloud::ui
