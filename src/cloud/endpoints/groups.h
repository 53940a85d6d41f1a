#pragma once
// Groups: the signed-in user's list, making one, the member actions, invite codes and
// joining by code. Every call but the join answers the user's groups afresh.
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/group_requests.h"
#include "protocol/groups.h"
#include "protocol/requests.h"

namespace cloud::endpoints {

using GroupList = std::vector<protocol::GroupView>;

// The three calls that carry a GroupAnswerRequest: "answer" an invitation that waits on the
// user, "invite" someone, "remove" a member (or leave).
enum class GroupUserAction { Answer, Invite, Remove };
// Roll gives an invite code a new text; revoke ends it.
enum class InviteCodeAction { Roll, Revoke };

// GET "/groups".
base::Result<GroupList> get_groups(const api::CloudClient& client);
// POST "/groups".
base::Result<GroupList> post_groups(const api::CloudClient& client, const protocol::NameRequest& body);
// POST "/groups/{group}/answer", ".../invite" or ".../remove".
base::Result<GroupList> post_group_user(const api::CloudClient& client, std::string_view group_id, GroupUserAction action,
                                        const protocol::GroupAnswerRequest& body);
// POST "/groups/{group}/role".
base::Result<GroupList> post_group_role(const api::CloudClient& client, std::string_view group_id,
                                        const protocol::GroupMemberRequest& body);
// POST "/groups/{group}/invites".
base::Result<GroupList> post_group_invite_code(const api::CloudClient& client, std::string_view group_id,
                                               const protocol::CreateInviteRequest& body);
// POST "/groups/{group}/invites/{invite}/roll" or ".../revoke" with the body {}; the invite
// is its id, not the code people type.
base::Result<GroupList> post_invite_code_action(const api::CloudClient& client, std::string_view group_id,
                                                std::string_view invite_id, InviteCodeAction action);
// POST "/groups/join".
base::Result<protocol::JoinGroupResult> post_groups_join(const api::CloudClient& client,
                                                         const protocol::JoinGroupRequest& body);

// The join body for a typed code or join link: its ASCII letters and digits, upper-cased.
// A code shorter than four characters is refused with "Enter a valid invite code".
base::Result<protocol::JoinGroupRequest> join_group_request(std::string_view typed);

}  // namespace cloud::endpoints
