#pragma once
// The rows of the moderation page that settle one item of the queue: a submitted release, a
// hold in force, a report, a refused-text flag, a namespace claim and a dispute. Each row is
// a wrapping row of the item's text and its buttons; every button hands one job to the cloud
// state (the item's POST, then the queue again) and is disabled while `busy`.
#include <filesystem>
#include <optional>

#include "protocol/moderation.h"
#include "protocol/release.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// "Try it" (with a project and a known mods folder), "Approve", "Send back" and "Hold…",
// which only fills the hold form with this version.
void moderation_submissions(const protocol::ModRelease& release, const std::optional<std::filesystem::path>& mods,
                            bool busy, CloudState& cloud);
// "Lift".
void moderation_holds(const protocol::HoldView& hold, bool busy, CloudState& cloud);
// "Withdraw" (experiences only) and "Dismiss".
void moderation_reports(const protocol::ReportView& report, bool busy, CloudState& cloud);
// "Dismiss".
void moderation_flags(const protocol::FlagView& flag, bool busy, CloudState& cloud);
// "Approve" and "Reject".
void moderation_claims(const protocol::NetworkClaimView& claim, bool busy, CloudState& cloud);
// "Suspend claim", "Restore claim" and "Remove claim" for each claim it names, then "Close".
void moderation_disputes(const protocol::NetworkDisputeView& dispute, bool busy, CloudState& cloud);

}  // namespace cloud::ui
