/*
 * Carves the tests and problems strips off the bottom of the code area and reports how much height
 * is left for the code. Each strip takes its bar from one shared region, so the order of the calls
 * decides the stacking. Clicks are only recorded while drawing: error actions are queued on the
 * Editor once the rows are done, and test runs and jumps wait in StripRequests for
 * apply_strip_requests.
 */
#include "editor/code_strips.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "editor/editor.h"
#include "editor/widgets.h"
#include "sys/log.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace editor::code_panel {
namespace {

constexpr ImGuiWindowFlags kStrip = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// A resizable strip taken from the bottom of `region`, its contents drawn in a window of its own.
template <typename Body>
void bottom_strip(const char* id, ui::gui::Box& region, float default_height, Body&& body) {
    // Computed before BeginChild, since the same name hashed inside the child window would give
    // another ID.
    const ui::gui::Id bar_id = ImGui::GetID(id);
    // The upper limit leaves 20 points of the region free but never drops below the lower one: a
    // region 400 high allows 380, one 30 high gives max(10, 20) = 20.
    const ui::gui::BarRange range{default_height, 20, std::max(region.max_y - region.min_y - 20, 20.0f)};
    const ui::gui::Box bar = ui::gui::take_bar(bar_id, region, ui::gui::BarSide::Bottom, range);
    ImGui::SetCursorScreenPos({bar.min_x, bar.min_y});
    // A child size of 0 or less means "fill what remains" to ImGui, so a collapsed bar is drawn at
    // least 1 point wide and high.
    if (ImGui::BeginChild(id, {std::max(bar.max_x - bar.min_x, 1.0f), std::max(bar.max_y - bar.min_y, 1.0f)},
                          ImGuiChildFlags_None, kStrip)) {
        ui::gui::bar_edge(bar_id, bar, ui::gui::BarSide::Bottom, range);
        ImGui::Dummy({0, 2});
        body();
    }
    ImGui::EndChild();
}

bool small_button(const std::string& label) {
    const bool clicked = ImGui::SmallButton(label.c_str());
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = label;
    // Describes the last item drawn, so nothing may be drawn between the button and this call.
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return clicked;
}

// The mod's problems, each with "Copy", a button per error action and the message.
void errors_strip(Editor& editor, const std::vector<sys::Problem>& problems) {
    std::vector<std::string> labels;
    for (const engine::world::ErrorAction& action : editor.error_actions) labels.push_back(action.label);
    std::optional<ErrorActionRun> chosen;
    if (ImGui::BeginChild("code_errors_list", {0, 0})) {
        for (std::size_t row = 0; row < problems.size(); ++row) {
            const sys::Problem& problem = problems[row];
            ImGui::PushID(int(row));
            if (small_button("Copy")) ImGui::SetClipboardText(problem.message.c_str());
            for (std::size_t i = 0; i < labels.size(); ++i) {
                ImGui::SameLine();
                // Row and action index together keep the IDs apart, even when two actions share a
                // label.
                ImGui::PushID(int(i));
                if (small_button(labels[i])) chosen = ErrorActionRun{problem.tag, problem.message, i};
                ImGui::PopID();
            }
            ImGui::SameLine();
            ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(kDestructiveRed));
            ImGui::PushTextWrapPos(0);
            ui::gui::label(problem.message);
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    // The run carries the action's index in `error_actions`, so it relies on that list keeping its
    // order until the run is handled.
    if (chosen) editor.error_action_runs.push_back(std::move(*chosen));
}

}  // namespace

float code_strips(Editor& editor, const std::optional<std::string>& mod, float top, float bottom,
                  StripRequests& requests) {
    if (!mod) return bottom;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Drawing the strips moves the layout cursor; it is put back at the end so that the caller
    // goes on where it was.
    const ImVec2 cursor = window->DC.CursorPos;
    ui::gui::Box region{window->WorkRect.Min.x, top, window->WorkRect.Max.x, bottom};
    if (editor.tests.open)
        bottom_strip("code_tests", region, 150,
                     [&] { tests_panel::tests_region(editor.tests, *mod, requests.run, requests.jump); });
    std::vector<sys::Problem> problems = sys::problems();
    const std::string tag = fmt::format("mod {}", *mod);
    // The whole tag must match, so problems of "mod ab" don't show for a file of "mod a".
    std::erase_if(problems, [&](const sys::Problem& problem) { return problem.tag != tag; });
    if (!problems.empty()) bottom_strip("code_errors", region, 90, [&] { errors_strip(editor, problems); });
    window->DC.CursorPos = cursor;
    // With `bottom` at 600 and both strips at their default heights, the tests take 450 to 600,
    // the errors 360 to 450, and 360 is returned.
    return region.max_y;
}

void apply_strip_requests(Editor& editor, const std::string& mod, StripRequests requests) {
    if (requests.run) editor.tests.run_tests(mod, *requests.run);
    if (requests.jump) {
        // The path is read before the next line moves the jump away.
        editor.open_file(requests.jump->path);
        editor.tests.goto_request = std::move(requests.jump);
    }
}

}  // namespace editor::code_panel
