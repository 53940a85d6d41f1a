/*
 * Carries out the moderate verb once a client is at hand. run_moderate picks the subcommand by its
 * name and its exact number of positionals; list fetches and prints the queue, hold builds a
 * request and posts it, lift posts a hold's id. The three return the first failure they meet and
 * print to standard output only after their requests have succeeded. Text from the server goes
 * through sys::log_name before it reaches the terminal.
 */
#include "cloud/cli/moderate_verb.h"

#include <fmt/format.h>

#include <cstdio>

#include "cloud/cli/usage.h"
#include "cloud/endpoints/moderation.h"
#include "sys/log.h"

namespace cloud::cli {
namespace {

using protocol::HoldReason;
using protocol::HoldScope;

// The target alone doesn't tell what is held, so the scope supplies the noun: an account hold on
// "ann" reads "account @ann".
std::string scope_text(const protocol::HoldView& hold) {
    switch (hold.scope) {
        case HoldScope::Release: return fmt::format("version {}", hold.target);
        case HoldScope::Package: return fmt::format("package {}", hold.target);
        case HoldScope::Namespace: return fmt::format("namespace @{}", hold.target);
        case HoldScope::Account: return fmt::format("account @{}", hold.target);
    }
    // Reached only by a scope value outside the four enumerators; the bare target is still worth
    // showing.
    return hold.target;
}

base::Status list(const api::CloudClient& client) {
    const protocol::ModerationQueue queue = TRY(endpoints::get_moderation(client));
    fmt::print("Submitted, not yet approved ({}):\n", queue.pending.size());
    for (const protocol::ModRelease& release : queue.pending)
        fmt::print("  {} {} by @{}  [{}]\n", sys::log_name(release.attribution.mod_id),
                   sys::log_name(release.attribution.version), sys::log_name(release.publisher.username),
                   sys::log_name(release.attribution.release_id));
    fmt::print("On hold ({}):\n", queue.holds.size());
    for (const protocol::HoldView& hold : queue.holds) {
        // Each optional part carries its own lead-in, so an absent holder or note leaves no stray
        // "by @" or colon in the line.
        const std::string by = hold.held_by ? fmt::format(" by @{}", hold.held_by->username) : "";
        const std::string note = hold.note ? fmt::format(": {}", *hold.note) : "";
        fmt::print("  {} — {}{}{}  [{}]\n", sys::log_name(scope_text(hold)), hold_reason_label(hold.reason),
                   sys::log_name(by), sys::log_name(note), sys::log_name(hold.id));
    }
    return {};
}

// Reads two positionals without a check of its own: run_moderate must have counted them first.
base::Status hold(const api::CloudClient& client, const ModerateCommand& command) {
    const auto body = TRY(endpoints::moderate_hold_request(command.positionals[0], command.positionals[1], command.reason, command.note));
    const protocol::HoldView held = TRY(endpoints::post_moderation_hold(client, body));
    fmt::print("On hold: {} ({}) [{}]\n", sys::log_name(held.target), hold_reason_label(held.reason),
               sys::log_name(held.id));
    return {};
}

base::Status lift(const api::CloudClient& client, const std::string& hold_id) {
    TRY_VOID(endpoints::post_moderation_hold_lift(client, hold_id));
    fmt::print("Lifted {}\n", hold_id);
    return {};
}

}  // namespace

std::string_view hold_reason_label(HoldReason reason) {
    switch (reason) {
        case HoldReason::ServerIssue: return "Server issue";
        case HoldReason::NeedsContact: return "Needs to hear from the developer";
        case HoldReason::Other: return "Other";
    }
    // A reason outside the enumerators reads as Other, so callers get a label for whatever value
    // they hold.
    return "Other";
}

// The count is tested before a helper indexes the positionals. A known subcommand with the wrong
// count, such as "lift" with none, ends in the same usage error as an unknown one.
base::Status run_moderate(const api::CloudClient& client, const ModerateCommand& command) {
    const std::size_t count = command.positionals.size();
    if (command.subcommand == "list" && count == 0) return list(client);
    if (command.subcommand == "hold" && count == 2) return hold(client, command);
    if (command.subcommand == "lift" && count == 1) return lift(client, command.positionals[0]);
    return base::fail(fmt::format("unexpected arguments\n\n{}", kModerateUsage));
}

}  // namespace cloud::cli
