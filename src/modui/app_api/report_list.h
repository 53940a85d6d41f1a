#pragma once
// The process-wide list of report and block requests that mods leave through `app`: filled
// by script calls, emptied once per GUI frame by the cloud side, which turns a report into
// the report dialog's pending report and a block into the block request to the server.
#include <string>
#include <variant>
#include <vector>

#include "protocol/enums.h"

namespace modui::app_api {

struct ReportRequest {
    // Opens the report dialog: `target` goes to the server as given, `label` names it in the dialog.
    struct Report {
        protocol::ReportKind kind = protocol::ReportKind::Player;
        std::string target;
        std::string label;
        bool operator==(const Report&) const = default;
    };
    struct Block {
        std::string name;
        bool operator==(const Block&) const = default;
    };
    std::variant<Report, Block> action;
    bool operator==(const ReportRequest&) const = default;
};

// Appends under the list's lock.
void queue_report_request(ReportRequest request);

// Every request queued so far, in call order, leaving the list empty; the lock is held only
// for the swap, so the caller acts on the requests after it is released.
std::vector<ReportRequest> take_report_requests();

}  // namespace modui::app_api
