#pragma once
// The rows of the Blocked tab: one blocked player with "Unblock", and the form that blocks a
// player by username. Both start one job; the list changes with the refresh that follows.
#include <string>

#include "cloud/cloud_state.h"

namespace cloud::ui {

// "@name" and "Unblock", which sends the name as the server listed it.
void blocked_list(const std::string& username, bool busy, CloudState& state);
// "Username to block" and "Block": the name trimmed, its leading "@"s dropped.
void block_form(CloudState& state, bool busy);

}  // namespace cloud::ui
