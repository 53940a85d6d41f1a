#pragma once
// The jobs of the report dialog and the moderators' screens. Every change is followed by a
// reload of the queue, and only the reload is reported: a change the server applied before
// the reload failed still ends in Failed.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/cloud_state.h"
#include "protocol/moderation.h"

namespace cloud {

// The buttons that decide on one submitted version, report, claim or dispute over a claim.
enum class ModerationDecision {
    ApproveRelease,   // "Approve" on a submitted version
    SendBackRelease,  // "Send back"
    WithdrawReport,
    DismissReport,
    ApproveClaim,
    RejectClaim,
    SuspendClaim,  // "Suspend claim" on a dispute, for one of its claims
    RestoreClaim,
    RemoveClaim,
};

// The buttons that close an item with the body null: "Lift" on a hold, "Close" on a dispute,
// "Dismiss" on a refused-text flag (whose id is a number).
struct LiftHold {
    std::string id;
};
struct CloseDispute {
    std::string id;
};
struct DismissFlag {
    std::int64_t id = 0;
};
using ModerationClosing = std::variant<LiftHold, CloseDispute, DismissFlag>;

// "Thanks: a moderator will look at it" once the server took the report.
inline constexpr std::string_view kReportThanksText = "Thanks: a moderator will look at it";

// POST "/reports": Notice.
CloudJob job_report(protocol::CreateReportRequest body);
// The decision's POST on the item `id`, then GET "/moderation": Moderation.
CloudJob job_moderation_action(ModerationDecision decision, std::string id);
// The closing's POST with the body null, then GET "/moderation": Moderation.
CloudJob job_moderation_plain_action(ModerationClosing closing);
// POST "/moderation/trusted_namespaces"; its answer becomes the process's trusted list at
// once, so the change holds even when the following GET "/moderation" fails: Moderation.
CloudJob job_trusted_namespaces(protocol::TrustedNamespacesRequest body);
// GET "/moderation": Moderation.
CloudJob job_load_moderation();
// POST "/moderation/holds" (the new hold is checked and dropped), then GET "/moderation".
CloudJob job_hold(protocol::CreateHoldRequest body);

}  // namespace cloud
