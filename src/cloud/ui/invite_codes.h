#pragma once
// A group's invite codes as its owner and leaders see them: one row per live code (its join
// link copied or shown as a QR code, rolled or revoked) and the row that makes a new code with
// the form's shared role, uses and lifetime.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/enums.h"
#include "protocol/groups.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// What a row shows of one code.
struct InviteTexts {
    std::string code;       // as displayed ("ABCD-EFGH")
    std::string role;       // "Leader" or "Member"
    std::string uses;       // "2/5", or "2/∞" without a limit
    std::string time_left;  // "{}d left", "{}h left", "{}m left" or "no expiry"
};

std::string_view invite_role_text(protocol::GroupRole role);
// Whole days from a day on, whole hours from an hour on (both rounded half up), else whole
// minutes, never under 1: a code that expired still reads "1m left".
std::string invite_time_left(std::optional<std::int64_t> expires_at, std::int64_t now_secs);
InviteTexts invite_texts(const protocol::GroupInvite& invite, std::int64_t now_secs);

// The link that joins with `display_code`: "morvic://join/{}" on the built-in server, else with
// "?server=" and `server` as a percent-encoded query value.
std::string join_link(std::string_view server, std::string_view display_code);

// Puts the link on the clipboard; the status says for which code.
void copy_join_link(std::string_view link, std::string_view display_code, std::string& status);

// One code's row: its texts, then "QR", "Copy link", "Roll" (not for a leader code unless the
// viewer owns the group) and "Revoke", all disabled while `busy`.
void group_invite_codes(const InviteTexts& texts, const protocol::GroupView& group, const protocol::GroupInvite& invite,
                        bool is_owner, bool busy, CloudState& state);
// The new-code row. Only the owner picks the role; anyone else makes member codes.
void new_invite_code_form(bool is_owner, bool busy, const protocol::GroupView& group, CloudState& state);

}  // namespace cloud::ui
