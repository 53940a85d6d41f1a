#pragma once
// The guardian's form that hands this device to a looked-after account: the account's
// password and a new PIN twice, then the device's lock is prepared and the device signs in
// as that account. The lock is kept once the sign-in is confirmed.
#include <string_view>

#include "cloud/cloud_state.h"

namespace cloud::ui {

// The explanation, the three masked fields and the action row, for `username`.
void device_setup_form(std::string_view username, CloudState& cloud, bool busy);
// "Set up and sign in" (once the PINs and the password are there) and "Cancel", which closes
// the form and keeps what was typed.
void device_setup_actions(CloudState& cloud, bool busy);

}  // namespace cloud::ui
