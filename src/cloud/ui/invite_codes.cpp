/*
 * Turns a group's invites into short texts and links, and draws the row of each code and the form
 * for a new one. `invite_texts` prepares the strings from an invite and the caller's clock
 * reading; `group_invite_codes` shows them and builds the join link that its QR and copy buttons
 * share. Making, rolling and revoking codes go out as jobs, while the QR button only fills
 * `state.group_qr`. The choices for a new code live in the cloud state, one set for all groups.
 */
#include "cloud/ui/invite_codes.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "base/url.h"
#include "cloud/account_jobs.h"
#include "cloud/cloud_state.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/screen_text.h"
#include "protocol/invite.h"
#include "ui/gui/context.h"

namespace cloud::ui {
namespace {

constexpr std::int64_t kMinute = 60, kHour = 3600, kDay = 86400;
constexpr float kRoleWidth = 78, kUsesWidth = 78, kExpiryWidth = 82;

// `a - b`, held at the ends of the range: the server's times may be anything.
std::int64_t saturating_difference(std::int64_t a, std::int64_t b) {
    std::int64_t d = 0;
    // On overflow the sign of `b` tells which end was passed: subtracting a negative can only
    // overflow upwards, a positive only downwards. The largest value minus -1 therefore gives the
    // largest value.
    if (!__builtin_sub_overflow(a, b, &d)) return d;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Three uses of ten read "3/10"; with no limit set, "3/∞".
std::string uses_text(const protocol::GroupInvite& invite) {
    return invite.max_uses ? fmt::format("{}/{}", invite.uses, *invite.max_uses) : fmt::format("{}/\u221e", invite.uses);
}

std::string uses_choice_text(const std::optional<std::uint32_t>& uses) {
    return uses ? fmt::format("{} uses", *uses) : std::string("\u221e uses");
}

// Matched by exact seconds: 604800 is 7 * 86400 and reads "7 days", while 604801 reads "Custom".
// No value at all means no expiry.
std::string_view expiry_choice_text(const std::optional<std::uint64_t>& seconds) {
    if (!seconds) return "Never";
    switch (*seconds) {
    case 3600: return "1 hour";
    case 86400: return "24 hours";
    case 604800: return "7 days";
    case 2592000: return "30 days";
    default: return "Custom";
    }
}

}  // namespace

void copy_join_link(std::string_view link, std::string_view display_code, std::string& status) {
    ::ui::gui::GuiContext::current().copy_text(std::string(link));
    status = fmt::format("Copied invite link for {}", display_code);
}

std::string_view invite_role_text(protocol::GroupRole role) {
    return role == protocol::GroupRole::Leader ? "Leader" : "Member";
}

// The unit is picked before rounding. 36 hours is past a day, so (129600 + 43200) / 86400 gives
// "2d left"; 23 hours 50 minutes is still under a day and rounds to "24h left".
std::string invite_time_left(std::optional<std::int64_t> expires_at, std::int64_t now_secs) {
    if (!expires_at) return "no expiry";
    const std::int64_t d = saturating_difference(*expires_at, now_secs);
    // Unsigned, so adding the half never overflows a time far ahead.
    const std::uint64_t r = d > 0 ? std::uint64_t(d) : 0;
    if (d >= kDay) return fmt::format("{}d left", (r + kDay / 2) / kDay);
    if (d >= kHour) return fmt::format("{}h left", (r + kHour / 2) / kHour);
    // Minutes are rounded down, 150 seconds to "2m left". The least shown is 1, so the last
    // seconds and a time already past both read "1m left".
    return fmt::format("{}m left", std::max<std::uint64_t>(r / kMinute, 1));
}

InviteTexts invite_texts(const protocol::GroupInvite& invite, std::int64_t now_secs) {
    return {protocol::format_invite_code(invite.code), std::string(invite_role_text(invite.role)), uses_text(invite),
            invite_time_left(invite.expires_at, now_secs)};
}

// The server is named only when it differs from the default one; otherwise the link ends at the
// code.
std::string join_link(std::string_view server, std::string_view display_code) {
    std::string link = fmt::format("morvic://join/{}", display_code);
    // Every byte but the unreserved ones escaped: safe inside a query value as well.
    if (server != default_server_url()) link += "?server=" + base::percent_encode_segment(server);
    return link;
}

void group_invite_codes(const InviteTexts& texts, const protocol::GroupView& group, const protocol::GroupInvite& invite,
                        bool is_owner, bool busy, CloudState& state) {
    ::ui::gui::Row row = wrapping_row("invite_code");
    row.item([&] { strong_text(texts.code); });
    row.item([&] { weak_text(fmt::format("{} \u00b7 {} \u00b7 {}", texts.role, texts.uses, texts.time_left)); });
    const std::string link = join_link(state.server, texts.code);
    row.item([&] {
        if (small_button("QR", !busy)) state.group_qr = GroupQr{group.name, texts.code, link};
    });
    row.item([&] {
        if (small_button("Copy link", !busy)) copy_join_link(link, texts.code, state.status);
    });
    // Only the owner hands out new leader codes, so only the owner rolls one.
    if (is_owner || invite.role != protocol::GroupRole::Leader)
        row.item([&] {
            if (small_button("Roll", !busy))
                state.start_job(job_invite_code_action(group.id, invite.id, endpoints::InviteCodeAction::Roll));
        });
    row.item([&] {
        if (small_button("Revoke", !busy))
            state.start_job(job_invite_code_action(group.id, invite.id, endpoints::InviteCodeAction::Revoke));
    });
}

void new_invite_code_form(bool is_owner, bool busy, const protocol::GroupView& group, CloudState& state) {
    ::ui::gui::Row row = wrapping_row("new_invite_code");
    if (is_owner)
        row.item([&] {
            // The group's id in each drop-down's name keeps the lists of several groups apart when
            // their forms share a page.
            drop_down(fmt::format("##inv_role{}", group.id), std::string(invite_role_text(state.invite_role)), true,
                      [&] { invite_role_choices(state.invite_role); }, kRoleWidth);
        });
    else
        state.invite_role = protocol::GroupRole::Member;
    row.item([&] {
        drop_down(fmt::format("##inv_uses{}", group.id), uses_choice_text(state.invite_max_uses), true,
                  [&] { invite_uses_choices(state.invite_max_uses); }, kUsesWidth);
    });
    row.item([&] {
        drop_down(fmt::format("##inv_exp{}", group.id), std::string(expiry_choice_text(state.invite_expiry)), true,
                  [&] { invite_expiry_choices(state.invite_expiry); }, kExpiryWidth);
    });
    row.item([&] {
        if (!small_button("New code", !busy)) return;
        protocol::CreateInviteRequest body;
        // Decided again from `is_owner`, so a non-owner's request asks for Member whatever the
        // state holds.
        body.role = is_owner ? state.invite_role : protocol::GroupRole::Member;
        body.max_uses = state.invite_max_uses;
        // With "Never" chosen the field is not written. The cap comes before the cast, because a
        // larger unsigned value would turn negative in the signed field.
        if (state.invite_expiry)
            body.expires_in_secs = std::int64_t(
                std::min<std::uint64_t>(*state.invite_expiry, std::numeric_limits<std::int64_t>::max()));
        state.start_job(job_create_invite_code(group.id, std::move(body)));
    });
}

}  // namespace cloud::ui
