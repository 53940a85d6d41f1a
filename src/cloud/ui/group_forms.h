#pragma once
// The Groups page's two forms: joining a group with a typed code or a pasted join link, and
// making a group. Only a click acts; Enter in their fields does nothing.
namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// "Invite code or link" and "Join with code". The field keeps its text until a join succeeds
// (the join's event empties it), so a refused or failed code can be corrected.
void join_group_form(CloudState& state, bool busy);
// "New group's name" and "Make group". The field is emptied at the press, whatever becomes of
// the job.
void make_group_form(CloudState& state, bool busy);

}  // namespace cloud::ui
