#pragma once
// Friends (the account's own and those of the children it looks after), the family of child
// accounts with their online play and content settings, and blocked players.
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/account.h"
#include "protocol/family.h"
#include "protocol/friends.h"

namespace cloud::endpoints {

// Asking a player to be friends, or ending the friendship: one body, two paths.
enum class FriendChange { Ask, Remove };
enum class BlockChange { Block, Unblock };

// GET "/friends".
base::Result<protocol::FriendsView> get_friends(const api::CloudClient& client);
// POST "/friends" or "/friends/remove".
base::Status post_friends(const api::CloudClient& client, FriendChange change, const protocol::AddFriendRequest& body);
// POST "/friends/answer".
base::Status post_friends_answer(const api::CloudClient& client, const protocol::FriendAnswerRequest& body);

// GET "/family".
base::Result<std::vector<protocol::FamilyMember>> get_family(const api::CloudClient& client);
// POST "/family": adds a child account.
base::Result<protocol::FamilyMember> post_family(const api::CloudClient& client, const protocol::AddChildRequest& body);
// The child goes by its user name (the `username` of its member's account) in these paths.
// POST "/family/{child}/online".
base::Result<protocol::FamilyMember> post_family_online(const api::CloudClient& client, std::string_view child,
                                                        const protocol::SetOnlineRequest& body);
// POST "/family/{child}/content" with the child's complete settings.
base::Result<protocol::FamilyMember> post_family_content(const api::CloudClient& client, std::string_view child,
                                                         const protocol::ContentSettings& body);
// POST "/family/{child}/release" with the body null: lifts the child's limits.
base::Status post_family_release(const api::CloudClient& client, std::string_view child);

// GET "/blocks".
base::Result<std::vector<protocol::Account>> get_blocks(const api::CloudClient& client);
// POST "/blocks" or "/blocks/remove"; answers the blocked accounts.
base::Result<std::vector<protocol::Account>> post_blocks(const api::CloudClient& client, BlockChange change,
                                                         const protocol::BlockRequest& body);

// The year of `now`: 1970 plus the whole mean Gregorian years (31,556,952 seconds) since
// 1970 began, and 1970 for a clock before that. The add-child form's years start there.
int32_t current_year(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Whether a child may have its limits lifted in `year`: its birth year is known and at
// least 14 years earlier.
bool may_lift_child_limits(const protocol::FamilyMember& child, int32_t year);

}  // namespace cloud::endpoints
