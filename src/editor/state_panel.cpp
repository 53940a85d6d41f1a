// The state panel's choice of mod, its control row, its body and the requests made in it; the
// rows themselves are drawn in state_tree.cpp.
#include "editor/state_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "editor/bar_controls.h"
#include "editor/palette.h"
#include "editor/widgets.h"
#include "rune/value_view.h"
#include "scripting/mods.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"

namespace editor::state_panel {
namespace {

std::optional<std::string> active_tab_mod(const Editor& editor) {
    // An index past the end stands for no active tab, which also covers an empty tab list.
    if (editor.active >= editor.tabs.size()) return std::nullopt;
    return mod_of_file(editor.mods_list, editor.tabs[editor.active].path);
}

// The pointer leads into runner.mods and holds only until that list changes. A mod that is listed
// but not loaded counts as absent.
const scripting::RunningMod* loaded_mod(const scripting::ModRunner& runner, const std::string& name) {
    for (const scripting::RunningMod& mod : runner.mods)
        if (mod.name == name && mod.loaded()) return &mod;
    return nullptr;
}

void hover_text(const char* text) {
    // Applies to the item drawn just before the call, so it must follow its button directly. The
    // flag lets the tooltip of Step appear while that button is disabled, and "%s" keeps a percent
    // sign in the text from being read as a format.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The "Mod" chooser: the shown mod's name closed, every running mod open.
void mod_chooser(Editor& editor, const std::optional<std::string>& shown, const std::vector<std::string>& running) {
    const std::string closed = shown.value_or("nothing running");
    // The text's width plus 32, held between 120 and 220: a name 60 wide gets 120, one 150 wide
    // gets 182, and one 300 wide is cut to 220.
    ImGui::SetNextItemWidth(std::clamp(ImGui::CalcTextSize(closed.c_str()).x + 32, 120.0f, 220.0f));
    const bool open = ImGui::BeginCombo("##state_mod", closed.c_str());
    // Stands before the early return so that the closed chooser is described as well, while it is
    // still the last item.
    modui::parts::describe_button(ImGui::GetItemID(), closed, true);
    if (!open) return;
    for (const std::string& name : running) {
        // The pick is only stored; `shown` was settled before this frame's drawing, so the panel
        // follows on the next one.
        if (ImGui::Selectable(name.c_str(), shown == name)) editor.state_pick = name;
        modui::parts::describe_button(ImGui::GetItemID(), name, true, std::nullopt, shown == name);
    }
    ImGui::EndCombo();
}

}  // namespace

std::vector<std::string> running_names(const scripting::ModRunner& runner) {
    std::vector<std::string> names;
    for (const scripting::RunningMod& mod : runner.mods)
        if (mod.loaded() && runner.is_active(mod.name)) names.push_back(mod.name);
    return names;
}

std::optional<std::string> shown_mod(const Editor& editor, const scripting::ModRunner& runner,
                                     const std::vector<std::string>& running) {
    // False for an empty optional as well as for a mod that is not running, so each candidate
    // below can be passed in unchecked.
    const auto runs = [&](const std::optional<std::string>& name) { return name && std::ranges::count(running, *name); };
    // The order is the priority: the user's pick, the experience in the settings, the mod of the
    // active tab, then the running list. A pick that stops running is passed over but not cleared,
    // so it is shown again once that mod runs.
    if (runs(editor.state_pick)) return editor.state_pick;
    if (runner.settings && runs(runner.settings->experience)) return runner.settings->experience;
    if (const std::optional<std::string> tab_mod = active_tab_mod(editor); runs(tab_mod)) return tab_mod;
    // Mods under "@morvic/" are a last resort: with "@morvic/base" and "lamp" running, "lamp" is
    // shown. Only when nothing else runs does the first of them appear.
    for (const std::string& name : running)
        if (!name.starts_with("@morvic/")) return name;
    if (!running.empty()) return running.front();
    return std::nullopt;
}

void apply_edits(Editor& editor, const rune::Value& state, std::vector<StateEdit> edits) {
    for (StateEdit& edit : edits) {
        if (Replace* replace = std::get_if<Replace>(&edit)) {
            // Each replacement sets or clears the message, so after several in one frame the last
            // one decides what is shown.
            if (const base::Status done = replace_value(state, replace->path, std::move(replace->value)); done)
                editor.state_message.reset();
            else
                editor.state_message = fmt::format("Couldn't change {}: {}", path_text(replace->path), done.error());
        } else if (const Watch* watch = std::get_if<Watch>(&edit)) {
            // A path is watched once at most; asking again leaves the list and its order as they
            // are.
            if (!std::ranges::count(editor.state_watches, watch->path)) editor.state_watches.push_back(watch->path);
        } else {
            std::erase(editor.state_watches, std::get<Unwatch>(edit).path);
        }
    }
}

PanelExtent panel_extent(bool along_bottom, float available) {
    const PanelExtent least = along_bottom ? PanelExtent{220, 20, 20} : PanelExtent{320, 96, 96};
    // Beside the code the panel takes at most half the width: the code view keeps the other half
    // instead of a few columns.
    const float room = along_bottom ? available : available / 2;
    // The upper bound is never below the lower one. Beside the code, 1000 available gives a
    // maximum of 500, while 150 would give 75 and is raised to the minimum of 96.
    return {least.initial, least.min, std::max(room, least.min)};
}

void run_controls(Editor& editor, const std::optional<std::string>& shown, const std::vector<std::string>& running) {
    ui::gui::label("Mod");
    ImGui::SameLine();
    mod_chooser(editor, shown, running);
    ImGui::SameLine();
    if (ui::gui::button(editor.paused ? "▶ Run" : "⏸ Pause")) {
        editor.paused = !editor.paused;
        // A step that was asked for but not yet run is dropped, so it cannot take effect after a
        // later pause.
        editor.single_step = false;
    }
    hover_text(editor.paused ? "Carry on" : "Stop the game here (everything waits, the state stays as it is)");
    ImGui::SameLine();
    if (ui::gui::button("Step", {.enabled = editor.paused, .accessible_label = std::nullopt})) editor.single_step = true;
    hover_text("Run one frame");
}

void state_panel_ui(Editor& editor, const scripting::ModRunner& runner, const std::vector<std::string>& running,
                    const std::optional<std::string>& shown) {
    run_controls(editor, shown, running);
    if (editor.state_message) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(kDestructiveRed));
        ui::gui::label(*editor.state_message);
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
    if (!shown) return ui::gui::label("Start an experience (or switch a mod on) to see its state.");
    const scripting::RunningMod* mod = loaded_mod(runner, *shown);
    // Guards the dereference below in case `shown` names a mod that is not loaded in the runner.
    if (!mod) return;
    // A handle of its own: the tree's edits reach the mod through it, and it outlives a reload.
    const rune::Value state = mod->state;
    // The rows only note their edits here, and apply_edits carries them out after EndChild.
    // Changing the state at once would alter the tree while it is being walked.
    std::vector<StateEdit> edits;
    TreeDraw draw{editor.state_recent, edits, *shown, Clock::now(), editor.state_long_text};
    if (ImGui::BeginChild("state_scroll", {0, 0}, ImGuiChildFlags_None)) {
        if (!editor.state_watches.empty()) {
            // The loop runs over a copy, so it does not depend on the editor's list staying
            // unchanged while the rows are drawn.
            const std::vector<std::string> watches = editor.state_watches;
            for (const std::string& watch : watches) watch_row(draw, watch, state);
            ImGui::Separator();
        }
        value_tree(draw, state);
    }
    ImGui::EndChild();
    apply_edits(editor, state, std::move(edits));
}

void state_panel(Editor& editor, const scripting::ModRunner& runner) {
    const std::vector<std::string> running = running_names(runner);
    state_panel_ui(editor, runner, running, shown_mod(editor, runner, running));
}

void state_tab(Editor& editor) {
    // The pause mark and its colour need the editor to be shown as well; `paused` alone does not
    // bring them up.
    const bool paused = editor.paused && editor.shown;
    modui::parts::ButtonLook look;
    look.selected = editor.state_open;
    look.stroke = false;
    // Both branches set a fill: the closed tab gets a default Color32, not an empty optional.
    look.fill = editor.state_open ? std::optional(ui::gui::GuiContext::current().style().selection_fill) : ui::gui::Color32{};
    if (paused) look.text_color = kAttentionAmber;
    const modui::parts::Pressed pressed =
        modui::parts::text_button(ImGui::GetID("state_tab"), paused ? "State ⏸" : "State", look, true);
    if (pressed.hovered) ImGui::SetTooltip("See and change the running experience's state; pause and step");
    if (pressed.clicked) editor.state_open = !editor.state_open;
    // Leaves the line open, so whatever the caller draws next lands beside the tab.
    ImGui::SameLine();
}

}  // namespace editor::state_panel
