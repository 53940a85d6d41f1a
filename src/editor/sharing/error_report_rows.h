#pragma once
// The project page's section header, and the error reports players' games sent: a summary
// row per report with its copy button, its message and its saved state.
#include <cstdint>
#include <span>
#include <string>

#include "protocol/error_report.h"

namespace cloud {
struct CloudState;
}

namespace editor::sharing {

// The open section's title and "Close", which closes the page.
void project_page_header(cloud::CloudState& cloud);

// "just now", "{} min ago", "{} h ago" or "{} days ago" for the time from `last_at` to `now`.
std::string report_age_text(std::int64_t last_at, std::int64_t now);
// What "Copy" puts on the clipboard.
std::string report_copy_text(const protocol::ErrorReportView& report);
// "State ({} KB)", the state's bytes in KB rounded up.
std::string report_state_title(const std::string& state);

void error_report_row(const protocol::ErrorReportView& report, std::int64_t now);
// Every report in order, each after a separator, with its message and state.
void error_report_list(std::span<const protocol::ErrorReportView> reports, std::int64_t now);

}  // namespace editor::sharing
