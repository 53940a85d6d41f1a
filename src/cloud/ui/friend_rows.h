#pragma once
// The rows of the Friends tab: the signed-in account's friends, a looked-after account's
// friends, the requests waiting on this account (or on a child of it) and the form that asks
// for a new friend. Every button starts one job; the lists change only with the refresh
// that follows the server's answer.
#include "cloud/cloud_state.h"
#include "protocol/friends.h"

namespace cloud::ui {

// "@name" and "Remove".
void friend_row(const protocol::Account& friend_account, bool busy, CloudState& state);
// "@child's friends:", "none yet" or each friend with its own "Remove", in one wrapping row.
void friends_list(const protocol::ChildFriends& child, bool busy, CloudState& state);
// "@requester asks to be friends with @target", "Approve" and "Decline".
void friend_requests(const protocol::FriendRequest& request, bool busy, CloudState& state);
// The username field, whom the request is for (only with a family), and "Ask".
void ask_friend_form(CloudState& state, bool busy);

}  // namespace cloud::ui
