/*
 * Turns a report's state into indented JSON and draws it as a selectable label. The work is kept
 * per report in a table attached to the GUI context, in two stages: the text is made again when
 * the state changes, the layout also when the width, pixel density or zoom does. Each draw stamps
 * its entry with the frame time, by which old entries are later dropped.
 */
#include "editor/report_state_view.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <unordered_map>

#include "base/json_depth.h"
#include "base/text.h"
#include "ui/gui/context.h"
#include "ui/gui/selectable_label.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/fonts.h"

namespace editor {
namespace {

constexpr std::size_t kKeptReports = 64;
constexpr double kForgetAfterSeconds = 2;

// What the view shows of one report, made when the report is first drawn.
struct ShownState {
    std::size_t state_size = 0;
    std::string ends;  // the state's first and last bytes, to notice a changed state
    ui::gui::LayoutJob job;
    // The layout, for the width and fonts it was made with.
    std::optional<ui::gui::Galley> galley;
    float wrap = 0, pixels_per_point = 0, zoom = 0;
    double last_drawn = 0;
};

// The text cut to the shown limit at the start of a character, marked as cut.
std::string shown_text(std::string text) {
    if (text.size() <= kReportStateShownBytes) return text;
    // If the limit falls on the second byte of a character, the cut moves back one byte and the
    // whole character is left out.
    std::size_t cut = kReportStateShownBytes;
    while (cut > 0 && base::is_utf8_continuation(text[cut])) --cut;
    text.resize(cut);
    text += "\n…";
    return text;
}

struct ShownStates {
    std::unordered_map<std::string, ShownState> by_report;
};

const char kShownStatesKey = 0;

std::string state_ends(std::string_view state) {
    constexpr std::size_t kEnd = 64;
    // Up to 128 bytes the whole state is kept; of 200 bytes, the first 64 and the last 64 are.
    if (state.size() <= 2 * kEnd) return std::string(state);
    return std::string(state.substr(0, kEnd)) + std::string(state.substr(state.size() - kEnd));
}

ShownStates& shown_states(ui::gui::GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kShownStatesKey);
    if (!slot) slot = std::make_shared<ShownStates>();
    return *static_cast<ShownStates*>(slot.get());
}

void forget_old(ShownStates& states, double now) {
    // Up to 64 entries stay however old they are. Above that, only those not drawn for more than
    // two seconds go, so the table can stay larger while more are in use.
    if (states.by_report.size() <= kKeptReports) return;
    std::erase_if(states.by_report, [&](const auto& entry) { return now - entry.second.last_drawn > kForgetAfterSeconds; });
}

}  // namespace

std::string report_state_text(std::string_view state) {
    // Both limits are checked before parsing, because writing the value out again recurses once
    // per level of nesting.
    if (state.size() > kReportStateMaxBytes || base::json_nesting_depth(state) > kReportStateMaxDepth) return std::string(state);
    // The parser refuses text after the value and strings that are not UTF-8.
    const nlohmann::json value = nlohmann::json::parse(state, nullptr, false);
    if (value.is_discarded()) return std::string(state);
    return value.dump(2);
}

void report_state_view(std::string_view report, std::string_view state) {
    ui::gui::GuiContext& gui = ui::gui::GuiContext::current();
    ShownStates& states = shown_states(gui);
    const double now = gui.frame_time();
    // Old entries go before the reference below is taken, so the erasing can't leave it dangling.
    forget_old(states, now);
    ShownState& shown = states.by_report[std::string(report)];
    if (shown.job.sections.empty() || shown.state_size != state.size() || shown.ends != state_ends(state)) {
        // The reset also drops the old layout, which forces a new one further down.
        shown = {};
        shown.state_size = state.size();
        shown.ends = state_ends(state);
        ui::gui::TextFormat format;
        format.size = ui::gui::kSmallTextSize;
        shown.job.append(shown_text(report_state_text(state)), format);
    }
    shown.last_drawn = now;
    const float wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Set on each draw and not among the reasons for a new layout, so a change of theme alone
    // doesn't cause one.
    shown.job.sections.front().format.color = gui.style().text_color();
    if (!shown.galley || shown.wrap != wrap || shown.pixels_per_point != gui.pixels_per_point() ||
        shown.zoom != gui.zoom_factor()) {
        shown.job.wrap_width = shown.wrap = wrap;
        shown.pixels_per_point = gui.pixels_per_point();
        shown.zoom = gui.zoom_factor();
        shown.galley = ui::gui::layout(shown.job);
    }
    // The label's own id is the same for each report; the report's name around it keeps several on
    // one page apart.
    ImGui::PushID(report.data(), report.data() + report.size());
    ui::gui::selectable_galley_label(shown.job, *shown.galley, "report_state");
    ImGui::PopID();
}

}  // namespace editor
