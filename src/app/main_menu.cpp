/*
 * Draws the app's menu and its Mods page with ImGui, anew on each call. What the user chooses goes
 * back through the references in the two input structs, which the caller reads afterwards. The
 * menu's entries all go through menu_item, which also describes each one to the GUI's
 * accessibility nodes. FontSize scales the text of a whole window, so it is held only around the
 * text it is for.
 */
#include "app/main_menu.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <utility>

#include "base/files.h"
#include "editor/editor.h"
#include "scripting/experience_info.h"
#include "sys/open_folder.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/widgets.h"
#include "modui/right_aligned.h"
#include "modui/mods_grid.h"
#include "app/text_size.h"

namespace app {
namespace {

// Text of `size` points in the current window until the scale is popped.
struct FontSize {
    explicit FontSize(float size) { ImGui::SetWindowFontScale(size / ui::gui::kBodyTextSize); }
    // Goes back to 1, not to the scale before, so two of these must not be nested in one window.
    ~FontSize() { ImGui::SetWindowFontScale(1.0f); }
    FontSize(const FontSize&) = delete;
    FontSize& operator=(const FontSize&) = delete;
};

void strong_title(const char* text) {
    const FontSize big(20);
    ui::gui::label(text);
}

}  // namespace

// A 290 point screen gives 242, and from 308 points up the column stays at 260.
float main_menu_width(float screen_width) { return std::clamp(screen_width - 48, 200.0f, 260.0f); }
float mods_page_width(float screen_width) { return std::clamp(screen_width - 48, 280.0f, 520.0f); }

bool menu_item(bool& focus_first, const std::string& text, ItemState state) {
    const FontSize size(16);
    // The exchange clears the flag as it is read, so whichever item is drawn first takes the
    // focus: "Editor" when "Home" is left out.
    if (std::exchange(focus_first, false)) ImGui::SetKeyboardFocusHere();
    const ImVec2 extent(ImGui::GetContentRegionAvail().x, 38);
    bool clicked = false;
    ui::gui::AccessNode node;
    node.label = text;
    if (state == ItemState::None) {
        clicked = ImGui::Button(text.c_str(), extent);
        node.role = ui::gui::Role::Button;
    } else {
        // Selectable gets the state by value and does not flip it; the caller does so on a click.
        clicked = ImGui::Selectable(text.c_str(), state == ItemState::On, 0, extent);
        node.role = ui::gui::Role::CheckBox;  // a switch: on or off
    }
    // Refers to ImGui's last item, so nothing else may be drawn between the button and this call.
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return clicked;
}

void main_menu(ui::gui::GuiContext& /*gui*/, MainMenuInputs in) {
    const float width = main_menu_width(ImGui::GetIO().DisplaySize.x);
    ImGui::PushItemWidth(width);
    ImGui::BeginGroup();
    // An empty item as wide as the column, which keeps the group at least that wide.
    ImGui::Dummy({width, 0});
    strong_title("Morvic");
    ImGui::Dummy({0, 6});
    // Wraps the items so that a click on one also closes the menu. The text size control below is
    // not wrapped and leaves it open.
    auto acted = [&](bool clicked) {
        if (clicked) in.close = true;
        return clicked;
    };
    // The order of the && matters: at home the item is not even drawn.
    if (!in.at_home && acted(menu_item(in.focus_first, "Home", ItemState::None)))
        in.experience_request = std::string(scripting::kHomeExperience);
    if (acted(menu_item(in.focus_first, "Editor", in.editor.shown ? ItemState::On : ItemState::Off)))
        in.editor.shown = !in.editor.shown;
    if (acted(menu_item(in.focus_first, "Log", in.log_shown ? ItemState::On : ItemState::Off)))
        in.log_shown = !in.log_shown;
    if (acted(menu_item(in.focus_first, "Full screen (F11)", in.full_screen ? ItemState::On : ItemState::Off)))
        in.full_screen_request = true;
    if (in.keyboard_available &&
        acted(menu_item(in.focus_first, "Keyboard", in.keyboard_shown ? ItemState::On : ItemState::Off)))
        in.keyboard_shown = !in.keyboard_shown;
    const std::optional<std::string> account = in.editor.cloud.account_name();
    const std::string account_item = account ? fmt::format("Account (@{})", *account) : "Sign in";
    if (acted(menu_item(in.focus_first, account_item, ItemState::None))) in.editor.cloud.account_open = true;
    if (acted(menu_item(in.focus_first, "Mods", ItemState::None))) in.mods_page_open = true;
    if (acted(menu_item(in.focus_first, "Quit", ItemState::None))) in.quit_requested = true;
    ImGui::Separator();
    text_size_control(ui::gui::GuiContext::current());
    ImGui::EndGroup();
    ImGui::PopItemWidth();
}

std::string mods_page_explanation(bool workspace_mode, const std::string& experience) {
    return workspace_mode
               ? fmt::format("Workspace mode: only @morvic tools and mods allowed by {} can run.", experience)
               : fmt::format("Here: runs in this experience ({}). Always: runs in every experience.", experience);
}

std::string mods_folder_line(std::string_view folder) {
    return fmt::format("Every mod is a folder in {}, which holds your experiences too.", folder);
}

void mods_page(ModsPageInputs in) {
    const float width = mods_page_width(in.screen_width);
    ImGui::BeginGroup();
    ImGui::Dummy({width, 0});
    strong_title("Mods");
    modui::right_aligned("app_mods_done", [&] {
        if (ui::gui::button("Done")) in.done = true;
    });
    const bool workspace_mode = std::getenv("MORVIC_WORKSPACE_MODE") != nullptr;  // presence alone counts
    // The wrap position is measured from the window's left edge, so the cursor's own offset is
    // added to the width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // Passed as an argument to "%s", so a percent sign in the experience's name is not read as a
    // format.
    ImGui::TextWrapped("%s", mods_page_explanation(workspace_mode, in.experience).c_str());
    // An author adds a mod by making a folder here, so the page says where it is.
    const std::string folder = base::path_to_utf8(in.world.folders.mods);
    ImGui::TextWrapped("%s", mods_folder_line(folder).c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (ui::gui::button("Open mods folder")) sys::open_folder(folder);
    ImGui::Dummy({0, 4});
    // The list grows with its rows up to 60% of the screen's height, 600 points of 1000, and
    // scrolls beyond that.
    ImGui::SetNextWindowSizeConstraints({width, 0}, {width, std::max(in.screen_height * 0.6f, 0.0f)});
    ImGui::BeginChild("app_mods_scroll", {width, 0}, ImGuiChildFlags_AutoResizeY, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {8, 3});  // 16 between columns, 6 between rows
    // EndTable belongs only to a BeginTable that returned true, whereas EndChild below is due
    // whatever BeginChild returned.
    if (ImGui::BeginTable("app_mods_grid", 3, ImGuiTableFlags_SizingStretchProp)) {
        modui::mods_grid_rows(in.mods, workspace_mode, in.world);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::EndGroup();
}

}  // namespace app
