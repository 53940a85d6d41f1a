/*
 * Turns each kind of queue item into one line of text and a row of buttons, and each click into
 * work for the cloud state. The text builders at the top only format; the row functions call them
 * and then route clicks through two helpers, decide for a decision with an id and close_item for a
 * closing that carries its own id. "Try it" and "Hold…" go past both helpers: one asks the cloud
 * state for a download, the other writes the hold form's fields. Nothing is kept here between
 * frames, so a row shows whatever item the caller passes in.
 */
#include "cloud/ui/moderation_rows.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/moderation_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/screen_text.h"
#include "cloud/ui/controls.h"
#include "protocol/enums.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

using protocol::HoldScope;

// Takes the page's busy flag as it stands and negates it here, so the rows below can pass it on
// unchanged.
bool button(std::string_view label, bool busy) { return ::ui::gui::button(label, {.enabled = !busy}); }

// The decision fixes what kind of id belongs with it: a release id to approve or send back, a
// report id to withdraw or dismiss, a claim id for the claim decisions. All of them are plain
// strings, so the compiler can't catch a mix-up.
void decide(CloudState& cloud, ModerationDecision decision, const std::string& id) {
    cloud.start_job(job_moderation_action(decision, id));
}

// Here the type of the closing says what is settled: LiftHold, DismissFlag or CloseDispute, each
// built at the call with the item's id. It is taken by value so that it can be moved into the job.
void close_item(CloudState& cloud, ModerationClosing closing) {
    cloud.start_job(job_moderation_plain_action(std::move(closing)));
}

// Version 1.2 of "castle" from ann without tags reads "Submitted: castle 1.2 by @ann", followed by
// the two spaces that otherwise set off the ratings.
std::string submission_text(const protocol::ModRelease& release) {
    const protocol::ModAttribution& a = release.attribution;
    // The two ratings come as a pair: with tags both are shown, without them neither.
    const std::string tags = release.tags ? fmt::format("violence {} · scary {}",
                                                        protocol::display_name(release.tags->violence),
                                                        protocol::display_name(release.tags->fear))
                                          : std::string();
    return fmt::format("Submitted: {} {} by @{}  {}", a.mod_id, a.version, release.publisher.username, tags);
}

// Spells out how far a hold reaches, since the target alone doesn't tell a namespace "ann" from an
// account "ann": the first gives "@ann (everything)", the second starts with "account @ann".
std::string held_target(HoldScope scope, std::string_view target) {
    switch (scope) {
    case HoldScope::Release: return fmt::format("version {}", target);
    case HoldScope::Package: return std::string(target);
    case HoldScope::Namespace: return fmt::format("@{} (everything)", target);
    case HoldScope::Account: return fmt::format("account @{} (everything, no uploads or new namespaces)", target);
    }
    // Reached by a scope value that has no case above. Leaving out a default lets compilers with
    // switch warnings point at a scope added later.
    return std::string(target);
}

// The holder and the note bring their own punctuation, so a missing one leaves no stray comma or
// colon. A package "castle" held by bob with the note "see report" gives "On hold: castle (reason,
// by @bob): see report"; with neither it is "On hold: castle (reason)".
std::string queue_hold_text(const protocol::HoldView& hold) {
    const std::string by = hold.held_by ? fmt::format(", by @{}", hold.held_by->username) : std::string();
    const std::string note = hold.note ? fmt::format(": {}", *hold.note) : std::string();
    return fmt::format("On hold: {} ({}{}){}", held_target(hold.scope, hold.target), hold_reason_text(hold.reason), by,
                       note);
}

std::string report_text(const protocol::ReportView& report) {
    // The count shows from two reports on: 3 adds " (3×)" after the label, 1 adds nothing. The
    // line names one reporter whatever the count is.
    const std::string count = report.count >= 2 ? fmt::format(" ({}×)", report.count) : std::string();
    return fmt::format("{} {}{}: {}, from @{}", protocol::display_name(report.kind), report.label, count,
                       protocol::display_name(report.reason), report.reporter.username);
}

// A flag may lack an account or an excerpt. Both then become empty text, and the quotes are still
// drawn.
std::string flag_text(const protocol::FlagView& flag) {
    const std::string account = flag.account ? fmt::format("@{}", flag.account->username) : std::string();
    return fmt::format("Refused {} {}: {} “{}”", flag.what, account, flag.reason, flag.excerpt.value_or(""));
}

// The adults follow the closing bracket as "@ann @bob", or nothing if the claim lists none. ",
// checked" comes after the proof's name when the claim is verified.
std::string claim_text(const protocol::NetworkClaimView& claim) {
    std::vector<std::string> adults;
    adults.reserve(claim.adults.size());
    for (const protocol::Account& adult : claim.adults) adults.push_back("@" + adult.username);
    // fmt::join refers to the vector instead of copying it, so adults has to live until this call
    // has built the string.
    return fmt::format("Claim {} by @{} ({}{}, had {} mo, expects {} mo, contact {}) {}", claim.network,
                       claim.owner.username, protocol::display_name(claim.proof), claim.verified ? ", checked" : "",
                       claim.had_months, claim.expect_months, claim.contact, fmt::join(adults, " "));
}

std::string dispute_text(const protocol::NetworkDisputeView& dispute) {
    return fmt::format("Dispute over {} from @{} ({}): {}", dispute.network, dispute.reporter.username,
                       dispute.contact, dispute.why);
}

}  // namespace

void moderation_submissions(const protocol::ModRelease& release, const std::optional<std::filesystem::path>& mods,
                            bool busy, CloudState& cloud) {
    // A reference into the caller's release, not a copy. moderation_tab passes items of its own
    // copy of the queue, so a job that replaces cloud.moderation doesn't take this id away in the
    // middle of the row.
    const std::string& id = release.attribution.release_id;
    wrapping_row("submission", [&](::ui::gui::Row& row) {
        row.item([&] { text(submission_text(release)); });
        // The download needs both a project id and a folder; the two dereferences in the click
        // handler rest on this test.
        if (release.project_id && mods)
            row.item([&] {
                if (button("Try it", busy)) cloud.download_release(*release.project_id, id, *mods);
            });
        row.item([&] {
            if (button("Approve", busy)) decide(cloud, ModerationDecision::ApproveRelease, id);
        });
        row.item([&] {
            if (button("Send back", busy)) decide(cloud, ModerationDecision::SendBackRelease, id);
        });
        row.item([&] {
            // The click is stored first because the tooltip belongs to the last item drawn. It has
            // to come right after the button and before the early return, or it would be set only
            // in the frame of a click.
            const bool fill = button("Hold…", busy);
            ImGui::SetItemTooltip("Fill in the hold form below with this version");
            if (!fill) return;
            // Scope and target are set together, because a release id means something only under
            // the Release scope. moderation_tab draws the form after these rows, so it shows both
            // in the same frame.
            cloud.hold_form_scope = HoldScope::Release;
            cloud.hold_form_target = id;
        });
    });
}

void moderation_holds(const protocol::HoldView& hold, bool busy, CloudState& cloud) {
    wrapping_row("hold", [&](::ui::gui::Row& row) {
        row.item([&] { text(queue_hold_text(hold)); });
        row.item([&] {
            // The hold is named by its own id; its scope and target serve just the text.
            if (button("Lift", busy)) close_item(cloud, LiftHold{hold.id});
        });
    });
}

void moderation_reports(const protocol::ReportView& report, bool busy, CloudState& cloud) {
    wrapping_row("report", [&](::ui::gui::Row& row) {
        row.item([&] { text(report_text(report)); });
        if (report.kind == protocol::ReportKind::Experience)
            row.item([&] {
                if (button("Withdraw", busy)) decide(cloud, ModerationDecision::WithdrawReport, report.id);
            });
        row.item([&] {
            // As with "Withdraw", the id is the report's own, not that of the thing reported.
            if (button("Dismiss", busy)) decide(cloud, ModerationDecision::DismissReport, report.id);
        });
    });
}

void moderation_flags(const protocol::FlagView& flag, bool busy, CloudState& cloud) {
    wrapping_row("flag", [&](::ui::gui::Row& row) {
        row.item([&] { text(flag_text(flag)); });
        row.item([&] {
            if (button("Dismiss", busy)) close_item(cloud, DismissFlag{flag.id});
        });
    });
}

void moderation_claims(const protocol::NetworkClaimView& claim, bool busy, CloudState& cloud) {
    wrapping_row("claim", [&](::ui::gui::Row& row) {
        row.item([&] { text(claim_text(claim)); });
        row.item([&] {
            if (button("Approve", busy)) decide(cloud, ModerationDecision::ApproveClaim, claim.id);
        });
        row.item([&] {
            if (button("Reject", busy)) decide(cloud, ModerationDecision::RejectClaim, claim.id);
        });
    });
}

void moderation_disputes(const protocol::NetworkDisputeView& dispute, bool busy, CloudState& cloud) {
    // The order here is the order on screen, and each label sits beside its decision, so another
    // claim action takes one more entry and no change to the loop.
    static constexpr std::pair<const char*, ModerationDecision> kClaimButtons[] = {
        {"Suspend claim", ModerationDecision::SuspendClaim},
        {"Restore claim", ModerationDecision::RestoreClaim},
        {"Remove claim", ModerationDecision::RemoveClaim}};
    wrapping_row("dispute", [&](::ui::gui::Row& row) {
        row.item([&] { text(dispute_text(dispute)); });
        for (std::size_t n = 0; n < dispute.claims.size(); ++n) {
            // The three labels repeat for each claim, and ImGui tells widgets apart by label and
            // id scope. With two claims, the index keeps "Suspend claim" of claim 0 apart from
            // that of claim 1.
            ImGui::PushID(int(n));
            for (const auto& [label, decision] : kClaimButtons)
                row.item([&] {
                    if (button(label, busy)) decide(cloud, decision, dispute.claims[n]);
                });
            ImGui::PopID();
        }
        row.item([&] {
            if (button("Close", busy)) close_item(cloud, CloseDispute{dispute.id});
        });
    });
}

}  // namespace cloud::ui
