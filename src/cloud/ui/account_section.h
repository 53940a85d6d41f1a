#pragma once
// The top of the Account & Sharing window and of the Account window: who is signed in, on
// which server, and what fits that state. Exactly one of four states shows, recomputed every
// frame from the cloud state: signed in; a kept session the server has not confirmed; a
// device locked to one account; signed out, with the forms and the choice of server.
#include <filesystem>

#include "cloud/cloud_state.h"

namespace cloud::ui {

void account_section(CloudState& cloud, const std::filesystem::path& saves);

// Whether the section shows the status itself: the sign-in and create-account forms put a
// failure under their password field, so the window around them does not repeat it.
bool section_shows_status(const CloudState& cloud);

}  // namespace cloud::ui
