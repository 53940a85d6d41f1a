#pragma once
// The content of one group's box on the Groups page: its title, its members with the role and
// removal buttons this viewer may use, the invitations waiting on this account's answer and,
// for the owner and the leaders, the invited accounts, the invite field and the invite codes.
// Every button starts one job; the box shows the change only once the refresh brings it.
#include <cstdint>
#include <string_view>

#include "protocol/account.h"
#include "protocol/groups.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// Who looks at a group, by the signed-in account's id (never its username).
struct GroupViewer {
    std::string_view account_id;
    bool is_owner = false;
    bool is_leader = false;
    bool can_manage() const { return is_owner || is_leader; }
};
GroupViewer group_viewer(const protocol::GroupView& group, std::string_view account_id);

// `now_secs`: seconds since the Unix epoch, one reading for every box of the frame.
void group_block(CloudState& state, const protocol::GroupView& group, std::string_view account_id, bool busy,
                 std::int64_t now_secs);

// The name in bold, then "by @{}" with the owner's.
void group_title(const protocol::GroupView& group);
// Every member, "(Leader)" marked, with the owner's role switch and the removal button the
// viewer may use: "Leave" on its own entry, "Remove" where it may remove that member.
void group_members(CloudState& state, const protocol::GroupView& group, const GroupViewer& viewer, bool busy);
// "you invited to join" or "@{} invited to join", with "Accept" and "Decline".
void group_invite_answer(CloudState& state, const protocol::GroupView& group, const protocol::Account& invited,
                         std::string_view account_id, bool busy);
// The "Username to invite" field, this group's own, and "Invite".
void group_invite_user(CloudState& state, const protocol::GroupView& group, bool busy);

}  // namespace cloud::ui
