/*
 * Draws the grid as header cells and three-cell rows from a list of mods copied before the first
 * switch is drawn. Changes apply at once, while the rows are still being drawn: "Here" goes
 * through the runner, "Always" edits the world's list and also records the change.
 */
#include "modui/mods_grid.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/world/world.h"
#include "scripting/mods.h"
#include "ui/gui/context.h"
#include "modui/render_parts.h"

namespace modui {
namespace {

struct ModRow {
    std::string name;
    bool active = false;
};

// A text-less check box in the current cell: whether the user changed `value`.
bool switch_cell(const std::string& spoken, bool& value, bool enabled) {
    ImGui::TableNextColumn();
    ImGui::BeginDisabled(!enabled);
    // The "##" prefix keeps the label off the screen while ImGui still uses it as the id, so the
    // words reach the user only through the access node below.
    const bool changed = ImGui::Checkbox(fmt::format("##{}", spoken).c_str(), &value);
    ImGui::EndDisabled();
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::CheckBox;
    node.label = spoken;
    node.enabled = enabled;
    node.checked = value;
    // Attaches to the item drawn last, so no other item may come between the check box and this
    // call.
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return changed && enabled;
}

void header_cell(std::string_view text) {
    ImGui::TableNextColumn();
    parts::line_label(text, ImGui::GetFontSize(), parts::roles().strong);
}

}  // namespace

void mods_grid_rows(scripting::ModRunner& mods, bool workspace_mode, engine::world::World& world) {
    for (const char* title : {"Mod", "Here", "Always"}) header_cell(title);
    ImGui::TableNextRow();
    // Taken first: a switch below may load or unload mods.
    std::vector<ModRow> rows;
    for (const scripting::RunningMod& mod : mods.mods) {
        std::error_code ignored;
        // With the error code overload a failed lookup counts as "not a file" and leaves the mod
        // out instead of throwing.
        if (std::filesystem::is_regular_file(mod.entry_file, ignored)) rows.push_back({mod.name, mods.is_active(mod.name)});
    }
    for (const ModRow& row : rows) {
        const bool trusted = scripting::WorkspaceSettings::is_trusted(row.name);
        const bool own = row.name == world.experience_name;
        if (workspace_mode && !trusted && !row.active && !own) continue;
        ImGui::PushID(row.name.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.name.c_str());
        bool here = row.active;
        // The experience's own mod has this switch greyed out, so it can't be turned off here.
        if (switch_cell(fmt::format("Here: {}", row.name), here, !own)) mods.set_enabled(world, row.name, here);
        bool always = std::ranges::find(world.always_on_mods, row.name) != world.always_on_mods.end();
        if (switch_cell(fmt::format("Always: {}", row.name), always, !workspace_mode || trusted)) {
            // Holds the name with its new state, in the order of the clicks; the list below holds
            // just the current result.
            world.always_on_changes.emplace_back(row.name, always);
            if (always)
                world.always_on_mods.push_back(row.name);
            else
                std::erase(world.always_on_mods, row.name);
        }
        ImGui::PopID();
        ImGui::TableNextRow();
    }
}

}  // namespace modui
