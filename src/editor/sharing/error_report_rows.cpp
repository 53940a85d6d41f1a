/*
 * Draws the header of the open project page and the list of error reports, and builds the texts
 * they show. The header takes its title from the section number in the cloud state and closes the
 * page by writing to that same number. The list gives each report an ID scope, a summary row, its
 * message and, where one was sent, its saved state.
 */
#include "editor/sharing/error_report_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <string_view>

#include "cloud/cloud_state.h"
#include "cloud/ui/screen_text.h"
#include "editor/report_state_view.h"
#include "ui/gui/widgets.h"

namespace editor::sharing {
namespace {

constexpr ::ui::gui::Color32 kMessageColor{255, 120, 105, 255};
// Indexed by project_section, the number project_page casts to cloud::ProjectSection, so the order
// here has to follow that enum's values.
constexpr std::array<std::string_view, 6> kSectionTitles = {
    "Versions", "Problems players ran into", "People with access", "Online permissions", "Public releases",
    "Delete project"};

}  // namespace

void project_page_header(cloud::CloudState& cloud) {
    // Keeps the index inside the table: a number without a title gets no header and no "Close".
    if (cloud.project_section >= kSectionTitles.size()) return;
    cloud::ui::strong_text(kSectionTitles[cloud.project_section]);
    ImGui::SameLine();
    if (::ui::gui::button("Close")) cloud.project_section = cloud::kProjectPageClosed;
}

std::string report_age_text(std::int64_t last_at, std::int64_t now) {
    const std::int64_t age = now - last_at;
    // Each unit starts at two, so no singular is needed: 119 s is "just now", 120 s "2 min ago",
    // 7200 s "2 h ago". A time ahead of `now` gives a negative age, also "just now".
    if (age < 120) return "just now";
    if (age < 7200) return fmt::format("{} min ago", age / 60);
    if (age < 172800) return fmt::format("{} h ago", age / 3600);
    return fmt::format("{} days ago", age / 86400);
}

std::string report_copy_text(const protocol::ErrorReportView& report) {
    return fmt::format("{} {}\n{}\n\nstate: {}", report.version, report.platform, report.message,
                       report.state.value_or(""));
}

std::string report_state_title(const std::string& state) {
    // 1 and 1024 bytes both give 1 KB, 1025 give 2, an empty state 0.
    return fmt::format("State ({} KB)", (state.size() + 1023) / 1024);
}

void error_report_row(const protocol::ErrorReportView& report, std::int64_t now) {
    cloud::ui::strong_text(report.version);
    ImGui::SameLine();
    cloud::ui::weak_text(fmt::format("{}\u00d7 \u00b7 last {} \u00b7 {} \u00b7 engine {}", report.count,
                                     report_age_text(report.last_at, now), report.platform, report.engine));
    ImGui::SameLine();
    if (::ui::gui::button("Copy", {.accessible_label = fmt::format("Copy the {} report", report.version)}))
        ImGui::SetClipboardText(report_copy_text(report).c_str());
}

void error_report_list(std::span<const protocol::ErrorReportView> reports, std::int64_t now) {
    for (const protocol::ErrorReportView& report : reports) {
        // The rows repeat the same widget labels; the report's id keeps their ImGui IDs apart.
        ImGui::PushID(report.id.c_str());
        ImGui::Separator();
        error_report_row(report, now);
        cloud::ui::colored_text(report.message, kMessageColor);
        if (report.state && cloud::ui::section(report_state_title(*report.state)))
            editor::report_state_view(report.id, *report.state);
        ImGui::PopID();
    }
}

}  // namespace editor::sharing
