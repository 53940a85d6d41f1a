#include "editor/report_state_view.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <unordered_map>

#include "ui/gui/context.h"
#include "ui/gui/selectable_label.h"
#include "ui/gui/text_layout.h"

namespace editor {
namespace {

constexpr float kSmallTextSize = 12;
constexpr std::size_t kKeptReports = 64;
constexpr double kForgetAfterSeconds = 2;

// Whether brackets outside strings nest deeper than `limit` anywhere in the text.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// What the view shows of one report, made when the report is first drawn.
struct ShownState {
    std::size_t state_size = 0;
    std::string ends;  // the state's first and last bytes, to notice a changed state
    ui::gui::LayoutJob job;
    double last_drawn = 0;
};

struct ShownStates {
    std::unordered_map<std::string, ShownState> by_report;
};

const char kShownStatesKey = 0;

std::string state_ends(std::string_view state) {
    constexpr std::size_t kEnd = 64;
    if (state.size() <= 2 * kEnd) return std::string(state);
    return std::string(state.substr(0, kEnd)) + std::string(state.substr(state.size() - kEnd));
}

ShownStates& shown_states(ui::GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kShownStatesKey);
    if (!slot) slot = std::make_shared<ShownStates>();
    return *static_cast<ShownStates*>(slot.get());
}

void forget_old(ShownStates& states, double now) {
    if (states.by_report.size() <= kKeptReports) return;
    std::erase_if(states.by_report, [&](const auto& entry) { return now - entry.second.last_drawn > kForgetAfterSeconds; });
}

}  // namespace

std::string report_state_text(std::string_view state) {
    if (state.size() > kReportStateMaxBytes || nests_deeper_than(state, kReportStateMaxDepth)) return std::string(state);
    // The parser refuses text after the value and strings that are not UTF-8.
    const nlohmann::json value = nlohmann::json::parse(state, nullptr, false);
    if (value.is_discarded()) return std::string(state);
    return value.dump(2);
}

void report_state_view(std::string_view report, std::string_view state) {
    ui::GuiContext& gui = ui::GuiContext::current();
    ShownStates& states = shown_states(gui);
    const double now = gui.frame_time();
    forget_old(states, now);
    ShownState& shown = states.by_report[std::string(report)];
    if (shown.job.text.empty() || shown.state_size != state.size() || shown.ends != state_ends(state)) {
        shown.state_size = state.size();
        shown.ends = state_ends(state);
        shown.job = {};
        ui::gui::TextFormat format;
        format.size = kSmallTextSize;
        shown.job.append(report_state_text(state), format);
    }
    shown.last_drawn = now;
    for (ui::gui::TextSection& section : shown.job.sections) section.format.color = gui.style().text_color();
    shown.job.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushID(report.data(), report.data() + report.size());
    ui::gui::selectable_job_label(shown.job, "report_state");
    ImGui::PopID();
}

}  // namespace editor
