/*
 * Turns queued report and block requests into actions and runs the report dialog. report_actions
 * drains the queue; a report is parked in cloud.report_target, and the dialog is open while that
 * holds a value. The picked reason is kept in cloud.report_reason as a plain number so that it
 * survives between frames. Drawing only fills a ReportPress; the job, the block or the closing
 * follows once the dialog has been drawn.
 */
#include "cloud/dialogs/report.h"

#include <imgui.h>

#include <array>
#include <fmt/format.h>

#include "cloud/moderation_jobs.h"
#include "cloud/ui/dialog_body.h"
#include "cloud/ui/screen_text.h"
#include "sys/log.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"

namespace cloud::dialogs {
namespace {

using protocol::ReportKind;
using protocol::ReportReason;

// Indexed by the numeric value of ReportReason, so the order must follow that enum. The table's
// size also sets which reasons are offered and which stored numbers count as picked.
constexpr std::array<std::string_view, 7> kReasonLabels{
    "Adult, gory, hateful or shocking",
    "Links, contact details or ways to talk off Morvic",
    "Mean to people, or asking for personal things",
    "Its content tags are wrong",
    "Copied from someone else",
    "Cheating",
    "Something else",
};

// Must lie outside the label table: report_dialog tests the stored number against the table size,
// so 255 < 7 is false and "Send report" is not drawn.
constexpr std::uint8_t kNoReason = 255;

}  // namespace

std::vector<ReportReason> report_reasons(ReportKind kind) {
    std::vector<ReportReason> reasons;
    for (std::size_t i = 0; i < kReasonLabels.size(); ++i) {
        const auto reason = ReportReason(i);
        // The skipped reasons leave a gap, so a position in the returned list is not the reason's
        // value; callers must use the element itself.
        if (kind == ReportKind::Player && (reason == ReportReason::WrongTags || reason == ReportReason::Copied)) continue;
        reasons.push_back(reason);
    }
    return reasons;
}

std::string_view report_reason_label(ReportReason reason) { return kReasonLabels.at(std::size_t(reason)); }

void report_actions(CloudState& cloud) {
    for (modui::app_api::ReportRequest& request : modui::app_api::take_report_requests()) {
        if (auto* block = std::get_if<modui::app_api::ReportRequest::Block>(&request.action)) {
            cloud.block_player(std::move(block->name));
        } else {
            // std::get throws when the action holds another type, so a further kind of request
            // needs its own branch before this one.
            open_report(cloud, std::move(std::get<ReportSubject>(request.action)));
        }
    }
}

void open_report(CloudState& cloud, ReportSubject subject) {
    cloud.report_target = std::move(subject);
    // Clears the pick left from an earlier report, which would otherwise be preselected for the
    // new subject.
    cloud.report_reason = kNoReason;
}

void report_body(const ReportSubject& subject, bool signed_in, std::uint8_t& reason) {
    // A mod names what is reported: what would hide or turn text shows escaped, on screen and
    // to a screen reader alike.
    ui::heading_text(fmt::format("Report {}", sys::log_name(subject.label)));
    if (!signed_in) {
        ui::text("Sign in to report.");
        return;
    }
    for (const ReportReason each : report_reasons(subject.kind))
        if (::ui::gui::radio_button(report_reason_label(each), reason == std::uint8_t(each))) reason = std::uint8_t(each);
}

void report_buttons(const ReportSubject& subject, bool signed_in, bool reason_picked, bool busy, ReportPress& press) {
    if (signed_in && reason_picked) {
        // Assigned only when the button is drawn; otherwise the member keeps its initial false, so
        // a hidden button never counts as pressed.
        press.send = ::ui::gui::button("Send report", {!busy, std::nullopt});
        ImGui::SameLine();
    }
    if (signed_in && subject.kind == ReportKind::Player) {
        // The caption apart from the id, so that a name holding "##" is shown whole.
        press.block = modui::parts::text_button(ImGui::GetID("report_block"), fmt::format("Block @{}", sys::log_name(subject.target)),
                                                {}, !busy)
                          .clicked;
        ImGui::SameLine();
    }
    press.cancel = ::ui::gui::button("Cancel");
}

void report_dialog(CloudState& cloud) {
    const bool signed_in = cloud.account.has_value();
    ReportPress press;
    ui::cloud_dialog(kReportDialogId, cloud.report_target.has_value(), ui::kReportDialogMaxWidth, [&] {
        report_body(*cloud.report_target, signed_in, cloud.report_reason);
        ui::space(8);
        const bool picked = cloud.report_reason < kReasonLabels.size();
        report_buttons(*cloud.report_target, signed_in, picked, cloud.busy(), press);
    });
    if (press.send) {
        // A reference into report_target, so the job's arguments must be built from it before the
        // reset below.
        const ReportSubject& subject = *cloud.report_target;
        cloud.start_job(job_report({subject.kind, subject.target, ReportReason(cloud.report_reason)}));
        cloud.report_target.reset();
    } else if (press.block) {
        cloud.block_player(cloud.report_target->target);
    } else if (press.cancel) {
        cloud.report_target.reset();
    }
}

}  // namespace cloud::dialogs
