#pragma once
// The publishing identity on the Account tab: the row that claims a namespace with the hint
// that says why a name is refused, the publisher contact that submitting needs, and one
// contact per namespace, which may reuse the publisher's. Saves and claims are one job each.
#include <string>

#include "cloud/cloud_state.h"

namespace cloud::ui {

// The trimmed name may be claimed: a valid name that is not reserved, except that a
// moderator may claim exactly "morvic". The screen's busy flag is not part of it.
bool claimable_namespace(std::string_view name, bool moderator);

// "Claim", the name field and its button (Enter in the field claims too), then the hint line.
void claim_namespace_row(CloudState& state, bool moderator);
// "Name", "Email" and "Save" over the publisher contact.
void publisher_contact_form(CloudState& state, bool busy);
// "Name", "Email" and "Save" over one namespace's buffers; "Save" sets `save`.
void namespace_contact_form(std::string& name, std::string& email, bool busy, bool& save);
// Under the namespace's heading: "Use my publisher contact", then the form while it is off.
void namespace_contact_section(const std::string& name_space, CloudState& state, bool busy);

}  // namespace cloud::ui
