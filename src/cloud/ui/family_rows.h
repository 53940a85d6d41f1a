#pragma once
// The Family page's rows: the unlock of a locked device, the guardian's line to the home
// network page, one row per looked-after account, the two rows that add a child account and
// a limited account's own release. Each is drawn once per frame from the cloud state; what
// reaches the server is a job, and every PIN is checked by the device lock's own step.
#include <cstdint>
#include <filesystem>

#include "cloud/api/client.h"
#include "cloud/cloud_state.h"
#include "protocol/family.h"

namespace cloud::ui {

// The "PIN" field and "Unlock this device" (open while busy: lifting the lock needs no
// server). Only the click unlocks.
void device_unlock_row(CloudState& cloud, const std::filesystem::path& saves);
// "Only your family's accounts on your home network:" and the link to the server's page.
void family_network_line(const api::CloudClient& client);
// "@{}", its "Online with family" switch, "Lift limits" once the birth year lies 14 years
// before `current_year`, and "Use this device for them" while the device has no lock.
void family_member_row(const protocol::FamilyMember& member, bool busy, CloudState& cloud, std::int32_t current_year);
// "Their username" and the masked "Their password".
void child_credentials_row(CloudState& cloud);
// "Born", the month and year drop-downs (years from `current_year` down to 1900) and "Add".
void add_child_form(CloudState& cloud, std::int32_t current_year, bool busy);
// A limited account's "Lift my limits (I'm 18 or over)": the server decides.
void lift_own_limits_button(CloudState& cloud, bool busy);

}  // namespace cloud::ui
