#pragma once
// Reports of an experience, a player or a room to the moderators, and blocks of players: the
// requests mods queue through `app`, and the dialog for the report target, which the project
// page may also set.
#include <cstdint>

#include "cloud/cloud_state.h"

namespace cloud::dialogs {

inline constexpr std::string_view kReportDialogId = "report_dialog";

using ReportSubject = modui::app_api::ReportRequest::Report;

// Once per frame: takes every queued request; a block is sent at once, a report becomes the
// report target (the last one wins) with no reason picked.
void report_actions(CloudState& cloud);
// Makes `subject` the report target with no reason picked, which opens the dialog.
void open_report(CloudState& cloud, ReportSubject subject);
// Once per frame: draws the dialog while there is a report target and acts on it.
void report_dialog(CloudState& cloud);

// The reasons offered for a kind, as their values; a player has no content tags and copies
// nothing.
std::vector<protocol::ReportReason> report_reasons(protocol::ReportKind kind);
// The label a reason is offered under.
std::string_view report_reason_label(protocol::ReportReason reason);

// The heading and the reasons (or, signed out, "Sign in to report."); a click stores its
// reason's value in `reason`.
void report_body(const ReportSubject& subject, bool signed_in, std::uint8_t& reason);

struct ReportPress {
    bool send = false, block = false, cancel = false;
};
// "Send report" (signed in, a reason picked), "Block @{}" (signed in, a player), "Cancel";
// the first two wait while `busy`.
void report_buttons(const ReportSubject& subject, bool signed_in, bool reason_picked, bool busy, ReportPress& press);

}  // namespace cloud::dialogs
