/*
 * Draws the menus of the file tree's rows and the dialog close button, and carries out what the
 * menus asked for: a toggle at once, a removal only as a pending confirmation.
 */
#include "editor/row_menus.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/editor.h"
#include "editor/widgets.h"
#include "scripting/mods.h"
#include "ui/gui/context.h"
#include "ui/gui/layers.h"
#include "modui/icons.h"

namespace editor {
namespace {

void delete_entry(const char* label, const std::filesystem::path& path, RowRequests& requests) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(kDestructiveRed));
    if (menu_entry(label, true)) requests.remove = path;
    ImGui::PopStyleColor();
}

}  // namespace

void mod_menu(const ModListEntry& row, RowRequests& requests) {
    // The request holds the state wanted, not a flip: a row that is on asks for `on` = false.
    if (menu_entry(row.on ? "Turn off" : "Turn on", true)) requests.toggle = ModToggle{row.name, !row.on};
    ImGui::Separator();
    // A single-file mod's row keeps the mods folder as its folder: deleting the mod is its file.
    delete_entry("Delete mod", row.is_folder ? row.folder : row.script, requests);
}

void folder_menu(const DirEntry& row, RowRequests& requests) { delete_entry("Delete folder", row.path, requests); }

void file_menu(const DirEntry& row, RowRequests& requests) { delete_entry("Delete", row.path, requests); }

void carry_out(const RowRequests& requests, Editor& editor, engine::world::World& world, scripting::ModRunner& runner) {
    if (requests.toggle) {
        runner.set_enabled(world, requests.toggle->mod, requests.toggle->on);
        // Setting the last check ten seconds back makes the next one due without waiting out the
        // interval.
        editor.last_disk_check = Clock::now() - std::chrono::seconds(10);
    }
    if (requests.remove) editor.confirm = ConfirmDelete{*requests.remove};
}

void close_button(bool& close) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    const float side = style.interaction_height;
    if (ImGui::InvisibleButton("##close", {side, side})) close = true;
    // The button has no visible text, so its role and name are given here.
    ui::gui::describe(ImGui::GetItemID(), ui::gui::Role::Button, "Close", true);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Close");
    const ImVec2 lo = ImGui::GetItemRectMin();
    // With a side of 20 the inset is 6 on each edge, which leaves an icon 8 wide, while the whole
    // square takes clicks.
    const float inset = 0.3f * side;
    modui::icons::paint_icon(*ImGui::GetWindowDrawList(), {lo.x + inset, lo.y + inset, lo.x + side - inset, lo.y + side - inset},
                             "close", style.text_color());
}

}  // namespace editor
