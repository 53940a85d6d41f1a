#pragma once
// What the account window does with a join link: join at once when signed in, or keep the
// code for the next sign-in.
#include "cloud/cloud_state.h"
#include "cloud/join_link.h"

namespace cloud::ui {

inline constexpr std::uint8_t kAccountTab = 0;
inline constexpr std::uint8_t kGroupsTab = 3;

// Shows the link's code in the join form and opens the account window. The link's server is
// taken only while nobody is signed in and no device lock holds; switching drops the kept
// session, so no token of the old server goes to the link's host.
void join_group_prompt(CloudState& state, JoinLink link);

}  // namespace cloud::ui
