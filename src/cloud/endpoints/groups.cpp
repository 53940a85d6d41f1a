/*
 * Carries the group calls and prepares the body for joining by code. The changes to groups,
 * members and invite codes return a fresh GroupList, so a caller can replace its copy without a
 * second read. An enum picks the path where several actions share one body or shape. For joining,
 * join_group_request turns typed text into the body that post_groups_join then sends.
 */
#include "cloud/endpoints/groups.h"

#include "cloud/endpoints/call.h"
#include "protocol/invite.h"

namespace cloud::endpoints {

using endpoints::path_with;

namespace {

// These patterns have one placeholder, for the group id, which post_group_user fills through
// path_with. Give each new action its own case, because a value that matches none goes to the
// remove path.
std::string_view user_action_pattern(GroupUserAction action) {
    switch (action) {
        case GroupUserAction::Answer: return "/groups/{}/answer";
        case GroupUserAction::Invite: return "/groups/{}/invite";
        case GroupUserAction::Remove: return "/groups/{}/remove";
    }
    return "/groups/{}/remove";
}

}  // namespace

base::Result<GroupList> get_groups(const api::CloudClient& client) { return api::api_get<GroupList>(client, "/groups"); }

base::Result<GroupList> post_groups(const api::CloudClient& client, const protocol::NameRequest& body) {
    return api::api_post<GroupList>(client, "/groups", body);
}

base::Result<GroupList> post_group_user(const api::CloudClient& client, std::string_view group_id, GroupUserAction action,
                                        const protocol::GroupAnswerRequest& body) {
    return api::api_post<GroupList>(client, path_with(user_action_pattern(action), group_id), body);
}

base::Result<GroupList> post_group_role(const api::CloudClient& client, std::string_view group_id,
                                        const protocol::GroupMemberRequest& body) {
    return api::api_post<GroupList>(client, path_with("/groups/{}/role", group_id), body);
}

base::Result<GroupList> post_group_invite_code(const api::CloudClient& client, std::string_view group_id,
                                               const protocol::CreateInviteRequest& body) {
    return api::api_post<GroupList>(client, path_with("/groups/{}/invites", group_id), body);
}

base::Result<GroupList> post_invite_code_action(const api::CloudClient& client, std::string_view group_id,
                                                std::string_view invite_id, InviteCodeAction action) {
    // Both patterns take the group id first and the invite id second. The two ids have the same
    // type, so a swapped pair would still compile and address the wrong thing.
    const std::string_view pattern =
        action == InviteCodeAction::Roll ? "/groups/{}/invites/{}/roll" : "/groups/{}/invites/{}/revoke";
    return api::api_post<GroupList>(client, path_with(pattern, group_id, invite_id), protocol::EmptyObject{});
}

base::Result<protocol::JoinGroupResult> post_groups_join(const api::CloudClient& client,
                                                         const protocol::JoinGroupRequest& body) {
    return api::api_post<protocol::JoinGroupResult>(client, "/groups/join", body);
}

base::Result<protocol::JoinGroupRequest> join_group_request(std::string_view typed) {
    std::string code = protocol::parse_invite_code(typed);
    // The length is measured on the parsed code, not on what was typed: "ab-1" has four characters
    // but leaves "AB1" and is refused, while "ab-12" leaves "AB12" and passes. Text without usable
    // characters ends up empty and fails here too.
    if (code.size() < 4) return base::fail("Enter a valid invite code");
    return protocol::JoinGroupRequest{std::move(code)};
}

}  // namespace cloud::endpoints
