#pragma once
// What the account window does with a join link: join at once when signed in, or keep the
// code for the next sign-in.
#include "cloud/cloud_state.h"
#include "cloud/join_link.h"

namespace cloud::ui {

inline constexpr std::uint8_t kAccountTab = 0;
inline constexpr std::uint8_t kGroupsTab = 3;

// Shows the link's code in the join form and opens the account window. The link's server is
// taken only while nobody is signed in (a kept session not yet confirmed counts as signed in)
// and no device lock holds, and then opens the server editor on it; otherwise a link for
// another server is refused with a sentence that names it, its code kept nowhere. A server
// that the server URL rules refuse refuses the whole link with their sentence, the server
// left as it was.
void join_group_prompt(CloudState& state, JoinLink link);

}  // namespace cloud::ui
